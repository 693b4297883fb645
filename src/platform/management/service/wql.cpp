/*
 * Parses query text into a WqlQuery and, in the other direction, writes text as a literal that the
 * same parser reads back unchanged. One reader makes a single left-to-right pass: each step skips
 * blanks, consumes one token and moves the shared position, so the calls must follow the order of
 * the grammar. Every mismatch throws, so a caller never gets a half-filled query.
 */
#include "platform/management/service/provider.h"

#include <QStringView>
#include <optional>

namespace zarvik::wmi {
namespace {

// Reads the WQL query shapes the service answers, token by token, and fails with Invalid query
// on anything else.
class WqlReader {
public:
    // Both members refer to the caller's string without copying it, so that string must outlive
    // the reader.
    explicit WqlReader(const QString& query) : query_(query), text_(query) {}

    WqlQuery read() {
        keyword("select");
        symbol(u'*');
        keyword("from");
        WqlQuery result;
        result.className = identifier();
        // Without a WHERE clause whereProperty stays empty, which matchesWhere takes as "matches
        // every object".
        if (atEnd())
            return result;
        keyword("where");
        result.whereProperty = identifier();
        symbol(u'=');
        result.whereValue = literal();
        // Catches leftovers, such as the "abc" of 12abc, where number() stops after 12.
        if (!atEnd())
            fail();
        return result;
    }

private:
    [[noreturn]] void fail() const { throw WbemError::fromCode(WbemCode::InvalidQuery, query_); }

    void skipSpace() {
        while (pos_ < text_.size() && text_[pos_].isSpace())
            ++pos_;
    }

    bool atEnd() {
        skipSpace();
        return pos_ == text_.size();
    }

    static bool isNameStart(QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    }

    static bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9'); }

    // Takes the longest name at the position, so "selected" is not read as "select". Returns an
    // empty view, consuming no more than blanks, when no name starts here; the callers turn that
    // into a failure.
    QStringView word() {
        skipSpace();
        const qsizetype start = pos_;
        if (pos_ < text_.size() && isNameStart(text_[pos_])) {
            while (pos_ < text_.size() && isNameChar(text_[pos_]))
                ++pos_;
        }
        return text_.mid(start, pos_ - start);
    }

    void keyword(const char* expected) {
        if (word().compare(QLatin1String(expected), Qt::CaseInsensitive) != 0)
            fail();
    }

    QString identifier() {
        const QStringView name = word();
        if (name.isEmpty())
            fail();
        return name.toString();
    }

    void symbol(QChar expected) {
        skipSpace();
        if (pos_ == text_.size() || text_[pos_] != expected)
            fail();
        ++pos_;
    }

    // The type of the result matters later: qint64 for a number, QString for quoted text, and
    // matchesWhere picks its comparison by it.
    QVariant literal() {
        skipSpace();
        if (pos_ == text_.size())
            fail();
        const QChar first = text_[pos_];
        if (first == u'\'' || first == u'"')
            return quoted(first);
        return number();
    }

    // A quoted literal with the escapes \\, \' and \"; any other backslash is an error.
    QString quoted(QChar quote) {
        ++pos_;
        QString value;
        while (pos_ < text_.size()) {
            const QChar c = text_[pos_++];
            // A doubled quote is no escape: 'a''b' ends after a, and read() then fails on the
            // rest.
            if (c == quote)
                return value;
            if (c == u'\\') {
                if (pos_ == text_.size())
                    fail();
                const QChar escaped = text_[pos_++];
                if (escaped != u'\\' && escaped != u'\'' && escaped != u'"')
                    fail();
                value += escaped;
            } else {
                value += c;
            }
        }
        fail();
    }

    qint64 number() {
        const qsizetype start = pos_;
        if (text_[pos_] == u'-' || text_[pos_] == u'+')
            ++pos_;
        const qsizetype digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9')
            ++pos_;
        if (pos_ == digits)
            fail();
        bool ok = false;
        // The sign is converted together with the digits, so -9223372036854775808 is accepted,
        // while 9223372036854775808 overflows and fails.
        const qint64 value = text_.mid(start, pos_ - start).toLongLong(&ok);
        if (!ok)
            fail();
        return value;
    }

    const QString& query_;
    QStringView text_;
    qsizetype pos_ = 0;
};

}  // namespace

WqlQuery parseWql(const QString& query) {
    return WqlReader(query).read();
}

QString wqlStringLiteral(const QString& text) {
    QString literal;
    literal.reserve(text.size() + 2);
    literal += u'\'';
    // Escapes just what quoted() would misread inside single quotes: it's becomes 'it\'s', and a
    // double quote stays bare.
    for (QChar c : text) {
        if (c == u'\\' || c == u'\'')
            literal += u'\\';
        literal += c;
    }
    literal += u'\'';
    return literal;
}

}  // namespace zarvik::wmi
