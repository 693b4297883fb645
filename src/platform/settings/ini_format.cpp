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

// The text QSettings makes of a value before escaping it.
QString storedText(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return QStringLiteral("@ByteArray(") + QLatin1String(bytes) + u')';
    }
    QString text = value.toString();
    // QSettings takes a U+FEFF at the start of a value, or right after a quoted part of it, for a
    // byte-order mark and drops it; text holding one has always been stored as its UTF-8 bytes.
    if (text.contains(byteOrderMark)) {
        if (const std::optional<QByteArray> bytes = text::encodeBytes(text))
            return storedText(*bytes);
    }
    if (text.contains(QChar(0)))
        return QStringLiteral("@String(") + text + u')';
    if (text.startsWith(u'@'))
        return u'@' + text;
    return text;
}

// Escapes as QSettings does: C escapes, \xN for other control characters (and, in byte arrays,
// for everything above 0x7E), a hex digit right after a numeric escape escaped too; quoted when
// the text holds ";", "," or "=" or starts or ends with a blank.
QByteArray escapedText(const QString& text) {
    QByteArray result;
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
                result += text.sliced(i, 2).toUtf8();
                ++i;
            } else if (utf8) {
                result += text.sliced(i, 1).toUtf8();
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

QByteArray valueText(const QVariant& value) {
    return escapedText(storedText(value));
}

// What the writer makes of some text reads back as that text; everything else is the text that
// stands there.
QString readValue(QByteArrayView text) {
    if (const std::optional<QString> unescaped = unescapedText(text)) {
        if (const std::optional<QString> value = fromStoredText(*unescaped);
            value && valueText(*value) == text)
            return *value;
    }
    // Bytes that are not UTF-8 stay those bytes, and a U+FEFF at the start is part of the text.
    return text::decodeBytes(text);
}

bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map) {
    QByteArray data = device.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QString section;
    bool ok = true;
    qsizetype start = 0;
    while (start < data.size()) {
        // LF, CR LF and a lone CR each end a line (a CR LF reads as a line and an empty one).
        qsizetype end = start;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        const QByteArrayView line = QByteArrayView(data).sliced(start, end - start);
        start = end + 1;
        const QByteArrayView content = trimmed(line);
        if (content.isEmpty() || content.front() == ';' || content.front() == '#')
            continue;
        if (content.front() == '[') {
            const qsizetype close = content.indexOf(']');
            if (close < 0) {
                ok = false;
                section = unescapedKey(trimmed(content.sliced(1)));
                continue;
            }
            const QByteArrayView name = trimmed(content.sliced(1, close - 1));
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QStringLiteral("General");
            else
                section = unescapedKey(name);
            continue;
        }
        // Leading blanks are indentation; what follows "=" is the value as it stands.
        const QByteArrayView entry = line.sliced(line.indexOf(content.front()));
        const qsizetype equals = entry.indexOf('=');
        const QByteArrayView key = equals < 0 ? QByteArrayView() : trimmed(entry.first(equals));
        if (key.isEmpty()) {
            ok = false;
            continue;
        }
        const QString name = unescapedKey(key);
        map.insert(section.isEmpty() ? name : section + u'/' + name,
                   readValue(entry.sliced(equals + 1)));
    }
    return ok;
}

bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map) {
    // Sections in order of their names, the keys of no section first as [General], and the keys
    // of each in order: as QSettings writes its own INI files.
    std::map<QString, std::map<QString, QVariant>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            sections[QString()][it.key()] = it.value();
        else
            sections[it.key().first(slash)][it.key().sliced(slash + 1)] = it.value();
    }
    QByteArray text;
    for (const auto& [section, entries] : sections) {
        if (!text.isEmpty())
            text += '\n';
        const QByteArray name = escapedKey(section);
        if (name.isEmpty())
            text += "[General]\n";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            text += "[%General]\n";
        else
            text += '[' + name + "]\n";
        for (const auto& [key, value] : entries)
            text += escapedKey(key) + '=' + valueText(value) + '\n';
    }
    return device.write(text) == text.size();
}

QSettings::Format settingsFormat() {
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("ini"), readSettingsFile, writeSettingsFile, Qt::CaseSensitive);
    return format;
}

}  // namespace zarvik::settings
