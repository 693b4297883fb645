/*
 * Answers assistive tools about a line edit by asking the box afresh on each call; no copy of the
 * text is kept in between. Text is read through shown(), so a password box gives its mask, while
 * edits work on the box's real text. textAtOffset, textBeforeOffset and textAfterOffset check the
 * offset first and then let spanAt find the piece. characterRect and offsetAtPoint both build on
 * textArea and lineStart, so a character's place and the offset under a point are measured alike.
 */
#include "platform/toolkit/text_box_view.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zarvik::toolkit {
namespace {

// Half-open, in UTF-16 units: start belongs to the piece and end is one past it, so end - start is
// its length.
struct Span {
    int start = 0;
    int end = 0;
};

// Marks count, so a letter and the combining accent after it stay in one word.
bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

// The span of the given kind that holds offset (0 <= offset < length).
Span spanAt(const QString& text, int offset, QAccessible::TextBoundaryType kind) {
    const int length = int(text.size());
    switch (kind) {
    // Both halves of a surrogate pair give the whole pair: with a pair at 1 and 2, offset 1 and
    // offset 2 both give {1, 3}.
    case QAccessible::CharBoundary: {
        int start = offset;
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
        int end = start + 1;
        if (end < length && text.at(start).isHighSurrogate() && text.at(end).isLowSurrogate())
            ++end;
        return {start, end};
    }
    case QAccessible::WordBoundary: {
        // Whether neighbours a and b = a + 1 belong together. A low surrogate joins whatever
        // stands before it, so a word boundary does not cut a pair. Other characters stay single:
        // "ab, cd" splits into "ab", ",", " " and "cd".
        const auto sameRun = [&text](int a, int b) {
            const QChar x = text.at(a);
            const QChar y = text.at(b);
            return (isWordCharacter(x) && isWordCharacter(y)) || (x.isSpace() && y.isSpace()) ||
                   y.isLowSurrogate();
        };
        int start = offset;
        while (start > 0 && sameRun(start - 1, start))
            --start;
        // Starting one past offset keeps the span from being empty, which the callers need in
        // order to step to a neighbour.
        int end = offset + 1;
        while (end < length && sameRun(end - 1, end))
            ++end;
        return {start, end};
    }
    case QAccessible::SentenceBoundary: {
        const auto isMark = [](QChar c) {
            return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
        };
        // A sentence ends after its marks and the blanks that follow them.
        const auto endFrom = [&](int from) {
            int end = from;
            while (end < length && !isMark(text.at(end)))
                ++end;
            while (end < length && isMark(text.at(end)))
                ++end;
            while (end < length && text.at(end).isSpace())
                ++end;
            return end;
        };
        int start = 0;
        // Walks the sentences from the start of the text. In "Hi. Yo", endFrom(0) is 4, so offsets
        // 0 to 3 give {0, 4} and offset 4 gives {4, 6}. Each round moves on by at least one
        // character, mark or not, so the loop ends.
        for (;;) {
            const int end = endFrom(start);
            if (offset < end || end >= length)
                return {start, end};
            start = end;
        }
    }
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::NoBoundary:
        break;
    }
    // The box has a single line, so line, paragraph and no boundary all mean the whole text.
    return {0, length};
}

class TextBoxView : public QAccessibleWidget,
                    public QAccessibleTextInterface,
                    public QAccessibleEditableTextInterface {
public:
    explicit TextBoxView(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    // Each cast moves the pointer to the right base within the object. The result travels as
    // void*, so a plain this would be read as the wrong interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return shown();
        QString text = QAccessibleWidget::text(kind);
        // A box without a name of its own is announced by its placeholder text.
        if (kind == QAccessible::Name && text.isEmpty())
            text = box()->placeholderText();
        return text;
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        // QLineEdit's read-only flag stops the user's typing but not setText, so it has to be
        // checked here.
        if (!box()->isReadOnly())
            box()->setText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !box()->isReadOnly();
        state.readOnly = box()->isReadOnly();
        state.selectableText = true;
        state.passwordEdit = box()->echoMode() != QLineEdit::Normal;
        if (box()->hasSelectedText())
            state.selected = true;
        return state;
    }

    // --- the text -------------------------------------------------------------------------

    QString text(int startOffset, int endOffset) const override {
        const QString all = shown();
        // A start at the very end is allowed and gives an empty text; an end beyond the text is
        // cut off by mid.
        if (startOffset < 0 || endOffset < startOffset || startOffset > all.size())
            return {};
        return all.mid(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return int(shown().size()); }

    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // A line edit has one selection at most, so index 0 is the only one that exists.
        if (selectionIndex != 0 || !box()->hasSelectedText())
            return;
        *startOffset = box()->selectionStart();
        *endOffset = box()->selectionEnd();
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            box()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        // Offsets come as start and end, while QLineEdit wants start and length: 2 to 5 becomes 2
        // and 3.
        if (selectionIndex == 0 && startOffset >= 0 && endOffset >= startOffset)
            box()->setSelection(startOffset, endOffset - startOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                         int* endOffset) const override {
        const QString all = shown();
        const int length = int(all.size());
        *startOffset = *endOffset = -1;
        // An offset outside the text leaves both results at -1, which tells it apart from an empty
        // answer at a valid place. The end itself is valid, as the cursor can stand there.
        if (offset < 0 || offset > length)
            return {};
        // Past the last one, at the end, there is none; the one before is the last.
        if (offset == length) {
            *startOffset = *endOffset = length;
            return {};
        }
        const Span span = spanAt(all, offset, kind);
        *startOffset = span.start;
        *endOffset = span.end;
        return all.mid(span.start, span.end - span.start);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                             int* endOffset) const override {
        const QString all = shown();
        const int length = int(all.size());
        *startOffset = *endOffset = -1;
        if (offset < 0 || offset > length)
            return {};
        // Takes the start of the piece at offset, then the piece holding the character before it.
        // In "ab cd" by words, offset 4 lies in {3, 5}, so the answer is the blank {2, 3}; at the
        // end, offset 5, it is "cd".
        const int at = offset < length ? spanAt(all, offset, kind).start : length;
        if (at == 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        const Span span = spanAt(all, at - 1, kind);
        *startOffset = span.start;
        *endOffset = span.end;
        return all.mid(span.start, span.end - span.start);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                            int* endOffset) const override {
        const QString all = shown();
        const int length = int(all.size());
        *startOffset = *endOffset = -1;
        if (offset < 0 || offset > length)
            return {};
        // The next piece begins where the one at offset ends: in "ab cd" by words, offset 0 gives
        // the blank {2, 3}. From the last piece there is no next, and spanAt must not be called
        // with the length.
        const int after = offset < length ? spanAt(all, offset, kind).end : length;
        if (after >= length) {
            *startOffset = *endOffset = length;
            return {};
        }
        const Span span = spanAt(all, after, kind);
        *startOffset = span.start;
        *endOffset = span.end;
        return all.mid(span.start, span.end - span.start);
    }

    QRect characterRect(int offset) const override {
        const QString all = shown();
        if (offset < 0 || offset >= all.size())
            return {};
        const QRect area = textArea();
        const QFontMetrics metrics(box()->font());
        // The width of all the text before the character gives its left edge, counted from where
        // the line starts.
        const int left =
            area.left() + lineStart(area, metrics) + metrics.horizontalAdvance(all.left(offset));
        const QRect rect(left, area.top(), metrics.horizontalAdvance(all.mid(offset, 1)),
                         area.height());
        // Worked out in the box's own coordinates, but the accessibility interface speaks in
        // screen coordinates.
        return QRect(box()->mapToGlobal(rect.topLeft()), rect.size());
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QString all = shown();
        const QPoint local = box()->mapFromGlobal(point);
        const QRect area = textArea();
        if (!area.contains(local))
            return -1;
        const QFontMetrics metrics(box()->font());
        const int x = local.x() - area.left() - lineStart(area, metrics);
        // Finds the first character whose right edge lies beyond x. A point in the free space
        // before the text gives 0, one after it the text's length.
        for (int offset = 0; offset < all.size(); ++offset) {
            if (x < metrics.horizontalAdvance(all.left(offset + 1)))
                return offset;
        }
        return int(all.size());
    }

    void scrollToSubstring(int startIndex, int endIndex) override {
        Q_UNUSED(endIndex);
        // QLineEdit scrolls to keep its cursor in view, so moving the cursor is what brings the
        // start into sight.
        box()->setCursorPosition(startIndex);
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // The text has no formatting of its own, so one run without attributes covers it all.
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // --- editing ---------------------------------------------------------------------------

    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }

    // An empty range at offset removes nothing, so the replacement is a pure insertion.
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

    void replaceText(int startOffset, int endOffset, const QString& text) override {
        // Takes the real text, not shown(): writing back an edited mask would destroy a password.
        const QString all = box()->text();
        if (box()->isReadOnly() || startOffset < 0 || endOffset < startOffset ||
            endOffset > all.size())
            return;
        // Replacing 1 to 3 of "abcd" with "X" gives "aXd". The whole text is set anew, which moves
        // the cursor to the end and drops the undo history.
        box()->setText(QString(all).replace(startOffset, endOffset - startOffset, text));
    }

private:
    // The constructor accepts only a QLineEdit, which is what makes this cast valid.
    QLineEdit* box() const { return static_cast<QLineEdit*>(widget()); }

    // What the box shows: its text, or the masked text of a password box.
    QString shown() const {
        switch (box()->echoMode()) {
        case QLineEdit::Normal:
            return box()->text();
        case QLineEdit::NoEcho:
            // With an empty text here, characterCount is 0 as well, so the length is not told
            // either.
            return {};
        default:
            return box()->displayText();
        }
    }

    // The part of the box that holds text, in the box's coordinates: the style's contents
    // rectangle less the text margins and 2 pixels on either side.
    QRect textArea() const {
        QStyleOptionFrame option;
        option.initFrom(box());
        option.lineWidth =
            box()->hasFrame()
                ? box()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box())
                : 0;
        const QRect area =
            box()->style()->subElementRect(QStyle::SE_LineEditContents, &option, box());
        const QMargins margins = box()->textMargins();
        return area.marginsRemoved(margins).adjusted(2, 0, -2, 0);
    }

    // Where the text starts in its area, by the box's alignment (a text that fits).
    int lineStart(const QRect& area, const QFontMetrics& metrics) const {
        // With an area 100 wide and a text of 40, 60 are free: the text starts at 60 when
        // right-aligned, 30 when centred, else 0.
        const int free = area.width() - metrics.horizontalAdvance(shown());
        if (free <= 0)
            return 0;
        // Resolves the alignment for the layout direction first, as a leading alignment means
        // right in a right-to-left box.
        const Qt::Alignment alignment =
            QStyle::visualAlignment(box()->layoutDirection(), box()->alignment());
        if (alignment & Qt::AlignRight)
            return free;
        if (alignment & Qt::AlignHCenter)
            return free / 2;
        return 0;
    }
};

}  // namespace

// The caller takes over the new object; nothing here keeps or deletes it.
QAccessibleInterface* textBoxView(QLineEdit* box) {
    return new TextBoxView(box);
}

}  // namespace zarvik::toolkit
