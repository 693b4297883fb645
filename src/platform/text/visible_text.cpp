/*
 * Rewrites text so that whatever would not show is spelled out as an escape. Both public functions
 * share one walk over the code points and differ only in what a line feed becomes. The branches go
 * from the specific to the general, so lone surrogates and common controls are settled before the
 * category lookup.
 */
#include "platform/text/visible_text.h"

#include "platform/text/byte_text.h"

namespace zarvik::text {
namespace {

void appendHex(QString& text, char32_t value, int digits) {
    text += QString::number(quint32(value), 16).rightJustified(digits, u'0');
}

// Characters that draw as nothing, or move or reorder what follows them.
bool isInvisible(char32_t value) {
    switch (QChar::category(value)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString visible(const QString& source, bool keepLineBreaks) {
    QString text;
    text.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char16_t unit = source[i].unicode();
        char32_t value = unit;
        qsizetype units = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < source.size() &&
            QChar::isLowSurrogate(source[i + 1].unicode())) {
            value = QChar::surrogateToUcs4(unit, source[i + 1].unicode());
            units = 2;
        }
        // A low surrogate seen here has no partner, since a valid pair is consumed whole from its
        // high half. U+DCFF is written as \xff.
        if (unit >= firstByteEscape && unit <= lastByteEscape) {
            text += QLatin1String("\\x");  // a byte that is not valid UTF-8
            appendHex(text, unit - 0xDC00, 2);
        } else if (QChar::isSurrogate(unit) && units == 1) {
            text += QLatin1String("\\u");
            appendHex(text, unit, 4);
        } else if (value == u'\\') {
            // Doubling keeps a backslash followed by n in the source apart from the escape of a
            // real line break.
            text += QLatin1String("\\\\");
        } else if (value == u'\n') {
            text += keepLineBreaks ? QStringLiteral("\n") : QStringLiteral("\\n");
        } else if (value == u'\r') {
            text += QLatin1String("\\r");
        } else if (value == u'\t') {
            text += QLatin1String("\\t");
        } else if (value < 0x20 || value == 0x7F) {
            text += QLatin1String("\\x");
            appendHex(text, value, 2);
        } else if (isInvisible(value)) {
            text += value > 0xFFFF ? QLatin1String("\\U") : QLatin1String("\\u");
            appendHex(text, value, value > 0xFFFF ? 8 : 4);
        } else {
            text += source.mid(i, units);
        }
        i += units - 1;
    }
    return text;
}

}  // namespace

QString visibleText(const QString& text) {
    return visible(text, false);
}

QString visibleLines(const QString& text) {
    return visible(text, true);
}

}  // namespace zarvik::text
