#include "platform/settings/ini_format.h"

#include "platform/text/byte_text.h"

#include <map>
#include <optional>

namespace zarvik::settings {
namespace {

constexpr char upperHex[] = "0123456789ABCDEF";
constexpr QChar byteOrderMark(0xFEFF);

bool isHexDigit(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The units at text[i] that stand for bytes that are not UTF-8 (U+DC80..U+DCFF) and are
// written back as those bytes, because they read back as the same units: how many, and the
// bytes. Nothing when there are none there, or when those bytes together would read as other
// text.
struct RawByteRun {
    qsizetype units = 0;
    QByteArray bytes;
};
std::optional<RawByteRun> rawByteRun(const QString& text, qsizetype i) {
    qsizetype end = i;
    while (end < text.size() && text[end].unicode() >= text::firstByteEscape &&
           text[end].unicode() <= text::lastByteEscape)
        ++end;
    if (end == i)
        return std::nullopt;
    std::optional<QByteArray> bytes = text::encodeBytes(QStringView(text).sliced(i, end - i));
    if (!bytes)
        return std::nullopt;
    return RawByteRun{end - i, std::move(*bytes)};
}

// A key or section name as QSettings writes it: letters, digits, "_", "-" and "." as they are,
// "/" as "\", other characters as %XX or %UXXXX.
QByteArray escapedKey(const QString& key) {
    QByteArray result;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t ch = key[i].unicode();
        if (const std::optional<RawByteRun> run = rawByteRun(key, i)) {
            result += run->bytes;
            i += run->units - 1;
        } else if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                   (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += upperHex[ch / 16];
            result += upperHex[ch % 16];
        } else {
            result += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += upperHex[(ch >> shift) & 0xF];
        }
    }
    return result;
}

QString unescapedKey(QByteArrayView key) {
    QString result;
    QByteArray run;  // raw bytes, decoded together
    const auto flush = [&] {
        result += text::decodeBytes(run);
        run.clear();
    };
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '\\') {
            flush();
            result += u'/';
            continue;
        }
        if (c == '%') {
            int digits = 2;
            qsizetype start = i + 1;
            if (start < key.size() && key[start] == 'U') {
                digits = 4;
                ++start;
            }
            int value = 0;
            bool ok = start + digits <= key.size();
            for (int d = 0; ok && d < digits; ++d) {
                const int digit = hexValue(key[start + d]);
                ok = digit >= 0;
                value = value * 16 + digit;
            }
            if (ok) {
                flush();
                result += QChar(char16_t(value));
                i = start + digits - 1;
                continue;
            }
        }
        run += c;
    }
    flush();
    return result;
}

// The text QSettings makes of bytes before escaping them.
QString storedBytes(const QByteArray& bytes) {
    return QStringLiteral("@ByteArray(") + QLatin1String(bytes) + u')';
}

// The text QSettings makes of a value before escaping it.
QString storedText(const QString& text) {
    // QSettings takes a U+FEFF at the start of a value, or right after a quoted part of it, for a
    // byte-order mark and drops it; text holding one has always been stored as its UTF-8 bytes.
    if (text.contains(byteOrderMark)) {
        if (const std::optional<QByteArray> bytes = text::encodeBytes(text))
            return storedBytes(*bytes);
    }
    if (text.contains(QChar(0)))
        return QStringLiteral("@String(") + text + u')';
    if (text.startsWith(u'@'))
        return u'@' + text;
    return text;
}

// Appends the UTF-8 form of the code point.
void appendUtf8(QByteArray& result, char32_t value) {
    if (value < 0x80) {
        result += char(value);
    } else if (value < 0x800) {
        result += char(0xC0 | (value >> 6));
        result += char(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        result += char(0xE0 | (value >> 12));
        result += char(0x80 | ((value >> 6) & 0x3F));
        result += char(0x80 | (value & 0x3F));
    } else {
        result += char(0xF0 | (value >> 18));
        result += char(0x80 | ((value >> 12) & 0x3F));
        result += char(0x80 | ((value >> 6) & 0x3F));
        result += char(0x80 | (value & 0x3F));
    }
}

// Escapes as QSettings does: C escapes, \xN for other control characters (and, in byte arrays,
// for everything above 0x7E), a hex digit right after a numeric escape escaped too; quoted when
// the text holds ";", "," or "=" or starts or ends with a blank.
QByteArray escapedText(const QString& text) {
    QByteArray result;
    result.reserve(text.size() + 2);
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const bool utf8 = !text.startsWith(QLatin1String("@ByteArray(")) &&
                      !text.startsWith(QLatin1String("@Variant("));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        if (utf8 && QChar::isSurrogate(ch) &&
            !(QChar::isHighSurrogate(ch) && i + 1 < text.size() &&
              QChar::isLowSurrogate(text[i + 1].unicode()))) {
            // A byte that is not UTF-8 goes back into the file as that byte; any other lone
            // surrogate, which no byte stands for, as an escape.
            if (const std::optional<RawByteRun> run = rawByteRun(text, i)) {
                result += run->bytes;
                i += run->units - 1;
            } else {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            }
            continue;
        }
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && !utf8)) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (utf8 && QChar::isHighSurrogate(ch) && i + 1 < text.size() &&
                       QChar::isLowSurrogate(text[i + 1].unicode())) {
                appendUtf8(result, QChar::surrogateToUcs4(ch, text[i + 1].unicode()));
                ++i;
            } else if (utf8) {
                appendUtf8(result, ch);
            } else {
                result += char(ch);
            }
        }
    }
    if (needsQuotes || (!result.isEmpty() && (result.front() == ' ' || result.back() == ' '))) {
        result.prepend('"');
        result += '"';
    }
    return result;
}

// Undoes escapedText on what it makes; anything that it cannot have made may come out as
// anything, which the caller's check finds.
std::optional<QString> unescapedText(QByteArrayView text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.sliced(1, text.size() - 2);
    QString result;
    QByteArray run;
    const auto flush = [&] {
        result += text::decodeBytes(run);
        run.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            return std::nullopt;
        if (c != '\\') {
            run += c;
            continue;
        }
        flush();
        if (++i == text.size())
            return std::nullopt;
        const char escape = text[i];
        switch (escape) {
        case 'a':
            result += u'\a';
            break;
        case 'b':
            result += u'\b';
            break;
        case 'f':
            result += u'\f';
            break;
        case 'n':
            result += u'\n';
            break;
        case 'r':
            result += u'\r';
            break;
        case 't':
            result += u'\t';
            break;
        case 'v':
            result += u'\v';
            break;
        case '"':
        case '\\':
            result += QLatin1Char(escape);
            break;
        case 'x':
        case '0': {
            const int base = escape == 'x' ? 16 : 8;
            qsizetype end = i + 1;
            uint value = 0;
            while (end < text.size() && end - i <= 6) {
                const int digit = hexValue(text[end]);
                if (digit < 0 || digit >= base)
                    break;
                value = value * uint(base) + uint(digit);
                ++end;
            }
            if ((escape == 'x' && end == i + 1) || value > 0xFFFF)
                return std::nullopt;
            result += QChar(char16_t(value));
            i = end - 1;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    flush();
    return result;
}

// The text storedText was given, or nothing for a form it does not make.
std::optional<QString> fromStoredText(const QString& text) {
    if (!text.startsWith(u'@'))
        return text;
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    if (!text.endsWith(u')'))
        return std::nullopt;
    if (text.startsWith(QLatin1String("@String(")))
        return text.sliced(8, text.size() - 9);
    if (text.startsWith(QLatin1String("@ByteArray("))) {
        const QString inner = text.sliced(11, text.size() - 12);
        for (const QChar c : inner) {
            if (c.unicode() > 0xFF)
                return std::nullopt;
        }
        return text::decodeBytes(inner.toLatin1());
    }
    return std::nullopt;
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

}  // namespace

QByteArray valueText(const QString& value) {
    return escapedText(storedText(value));
}

// What the writer makes of some text reads back as that text; everything else is the text that
// stands there.
QString readValue(QByteArrayView text) {
    // Without a quote, an escape or a leading "@" the writer's form is the text itself.
    if (!text.startsWith('@') && !text.contains('"') && !text.contains('\\'))
        return text::decodeBytes(text);
    if (const std::optional<QString> unescaped = unescapedText(text)) {
        if (const std::optional<QString> value = fromStoredText(*unescaped);
            value && valueText(*value) == text)
            return *value;
    }
    // Bytes that are not UTF-8 stay those bytes, and a U+FEFF at the start is part of the text.
    return text::decodeBytes(text);
}

std::optional<SettingsContent> readSettings(QByteArrayView data) {
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    SettingsContent content;
    Section* section = &content[QString()];
    qsizetype start = 0;
    while (start < data.size()) {
        // LF, CR LF and a lone CR each end a line (a CR LF reads as a line and an empty one).
        qsizetype end = start;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        const QByteArrayView line = data.sliced(start, end - start);
        start = end + 1;
        const QByteArrayView text = trimmed(line);
        if (text.isEmpty() || text.front() == ';' || text.front() == '#')
            continue;
        if (text.front() == '[') {
            const qsizetype close = text.indexOf(']');
            if (close < 0)
                return std::nullopt;
            const QByteArrayView name = trimmed(text.sliced(1, close - 1));
            QString sectionName;
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                sectionName.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                sectionName = QStringLiteral("General");
            else
                sectionName = unescapedKey(name);
            section = &content[sectionName];
            continue;
        }
        // Leading blanks are indentation; what follows "=" is the value as it stands.
        const QByteArrayView entry = line.sliced(line.indexOf(text.front()));
        const qsizetype equals = entry.indexOf('=');
        const QByteArrayView key = equals < 0 ? QByteArrayView() : trimmed(entry.first(equals));
        if (key.isEmpty())
            return std::nullopt;
        (*section)[unescapedKey(key)] = readValue(entry.sliced(equals + 1));
    }
    // A section without keys is not written, so it is not part of what was read either.
    for (auto it = content.begin(); it != content.end();)
        it = it->second.empty() ? content.erase(it) : std::next(it);
    return content;
}

namespace {

// A section's name as it stands between the brackets. The names that read as General (any
// case of "general" and "%general") are written so that they read back as they were.
QByteArray sectionText(const QString& section) {
    QByteArray name = escapedKey(section);
    if (name.isEmpty())
        return "General";
    if (name.compare("general", Qt::CaseInsensitive) != 0)
        return name;
    if (name == "General")
        return "%General";
    // Another case of the word: its first letter as an escape, which no reader takes for General.
    return '%' + QByteArray(1, upperHex[name[0] / 16]) + upperHex[name[0] % 16] + name.sliced(1);
}

}  // namespace

QByteArray writeSettings(const SettingsContent& content) {
    // Sections in order of their names, the keys of no section first as [General], and the keys
    // of each in order: as QSettings writes its own INI files.
    QByteArray text;
    for (const auto& [section, entries] : content) {
        if (entries.empty())
            continue;
        if (!text.isEmpty())
            text += '\n';
        text += '[' + sectionText(section) + "]\n";
        for (const auto& [key, value] : entries) {
            text += escapedKey(key);
            text += '=';
            text += valueText(value);
            text += '\n';
        }
    }
    return text;
}

}  // namespace zarvik::settings
