/*
 * Turns one line of settings text into separate words in a single pass from left to right. The
 * loop in split() looks at the character at pos_ and hands it to a helper, which appends to word_
 * and moves pos_ past what it consumed. Helpers that can fail return an error text, empty on
 * success, and the first error ends the loop. A failed split returns no words, only the error.
 */
#include "platform/management/remote/shell_words.h"

namespace zarvik::wmi::remote {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Characters that would make a shell do more than split words: substitutions, pipes, lists,
// redirections, subshells.
bool needsShell(QChar c) {
    return QStringView(u"$`|&;<>()").contains(c);
}

bool isDoubleQuoteEscapable(QChar c) {
    return c == u'"' || c == u'\\' || c == u'$' || c == u'`';
}

class Splitter {
public:
    Splitter(const QString& text, const QString& home) : text_(text), home_(home) {}

    ShellWords split() {
        ShellWords result;
        while (pos_ < text_.size() && result.error.isEmpty()) {
            const QChar c = text_[pos_];
            if (isBlank(c)) {
                endWord(result);
                ++pos_;
            } else if (c == u'#' && !inWord_) {
                // Only a '#' outside a word gets here, so "a#b" stays one word.
                skipComment();
            } else if (c == u'~' && !inWord_) {
                tilde();
            } else {
                result.error = wordCharacter(c);
            }
        }
        // The last word has no blank after it to end it, so it is added here.
        if (result.error.isEmpty())
            endWord(result);
        else
            result.words.clear();
        return result;
    }

private:
    void endWord(ShellWords& result) {
        // Testing inWord_ rather than word_ keeps an empty argument: '' yields an empty word,
        // while a run of blanks yields none.
        if (inWord_)
            result.words << word_;
        word_.clear();
        inWord_ = false;
    }

    void skipComment() {
        while (pos_ < text_.size() && text_[pos_] != u'\n')
            ++pos_;
    }

    // "~" alone or before "/" is home; "~user" is kept as written.
    void tilde() {
        inWord_ = true;
        const bool alone =
            pos_ + 1 == text_.size() || isBlank(text_[pos_ + 1]) || text_[pos_ + 1] == u'/';
        // home goes in as it is, so blanks in it don't split the word. For "~/x" the loop then
        // appends "/x" to the same word.
        word_ += alone ? home_ : QStringLiteral("~");
        ++pos_;
    }

    QString wordCharacter(QChar c) {
        inWord_ = true;
        if (c == u'\'')
            return singleQuoted();
        if (c == u'"')
            return doubleQuoted();
        if (c == u'\\') {
            ++pos_;
            if (pos_ == text_.size())
                return QStringLiteral("a backslash ends the text");
            if (text_[pos_] != u'\n')  // backslash-newline joins lines
                word_ += text_[pos_];
            ++pos_;
            return {};
        }
        if (needsShell(c))
            return QStringLiteral("'%1' needs a shell; quote it to pass it as it is").arg(c);
        word_ += c;
        ++pos_;
        return {};
    }

    QString singleQuoted() {
        const qsizetype close = text_.indexOf(u'\'', pos_ + 1);
        if (close < 0)
            return QStringLiteral("a single quote is not closed");
        // For 'a b' with pos_ at 0, close is 4, so three characters from index 1 are taken.
        word_ += QStringView(text_).sliced(pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
        return {};
    }

    QString doubleQuoted() {
        for (++pos_; pos_ < text_.size(); ++pos_) {
            const QChar c = text_[pos_];
            if (c == u'"') {
                ++pos_;
                return {};
            }
            if (c == u'$' || c == u'`')
                return QStringLiteral("'%1' needs a shell; quote it with ' to pass it").arg(c);
            if (c == u'\\' && pos_ + 1 < text_.size()) {
                const QChar next = text_[pos_ + 1];
                if (isDoubleQuoteEscapable(next)) {
                    word_ += next;
                    // Steps onto the escaped character; the loop's own ++pos_ then passes it, so
                    // an escaped quote can't close the string.
                    ++pos_;
                    continue;
                }
                if (next == u'\n') {
                    ++pos_;
                    continue;
                }
            }
            word_ += c;
        }
        return QStringLiteral("a double quote is not closed");
    }

    // References, not copies: both strings must outlive the Splitter.
    const QString& text_;
    const QString& home_;
    qsizetype pos_ = 0;
    QString word_;
    bool inWord_ = false;
};

}  // namespace

ShellWords splitShellWords(const QString& text, const QString& home) {
    return Splitter(text, home).split();
}

}  // namespace zarvik::wmi::remote
