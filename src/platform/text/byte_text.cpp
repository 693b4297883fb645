/*
 * Turns any byte string into text and back without loss. decodeBytes walks the input and asks
 * sequenceLength at each non-ASCII byte whether a well-formed sequence starts there; codePoint
 * then unpacks it, and a byte that starts none becomes one lone low surrogate. encodeBytes
 * rebuilds the bytes through appendUtf8 and, when it met such an escape, decodes its own result to
 * check that the same text comes back.
 */
#include "platform/text/byte_text.h"

namespace zarvik::text {
namespace {

bool isContinuation(uchar byte, uchar low = 0x80, uchar high = 0xBF) {
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at the start of bytes (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it does not start with one.
qsizetype sequenceLength(const uchar* bytes, qsizetype size) {
    const uchar lead = bytes[0];
    // The allowed range of the second byte depends on the lead; the others are 80..BF.
    uchar low = 0x80;
    uchar high = 0xBF;
    qsizetype length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would spell a value that fits in two bytes; after ED,
        // one above 9F would give a surrogate (ED A0 80 is U+D800), which could be confused with
        // an escaped byte.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, so that a sequence cut off at the end of the input is never read
    // past it.
    if (size < length || !isContinuation(bytes[1], low, high))
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
    }
    return length;
}

// Expects a length of 2 to 4 from sequenceLength; the first two masks only fill the table. C3 A9
// gives 0x03 << 6 | 0x29 = 0xE9.
char32_t codePoint(const uchar* bytes, qsizetype length) {
    static constexpr uchar leadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t value = bytes[0] & leadMask[length];
    for (qsizetype i = 1; i < length; ++i)
        value = (value << 6) | (bytes[i] & 0x3F);
    return value;
}

void appendUtf8(QByteArray& bytes, char32_t value) {
    if (value < 0x80) {
        bytes += char(value);
    } else if (value < 0x800) {
        bytes += char(0xC0 | (value >> 6));
        bytes += char(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        bytes += char(0xE0 | (value >> 12));
        bytes += char(0x80 | ((value >> 6) & 0x3F));
        bytes += char(0x80 | (value & 0x3F));
    } else {
        bytes += char(0xF0 | (value >> 18));
        bytes += char(0x80 | ((value >> 12) & 0x3F));
        bytes += char(0x80 | ((value >> 6) & 0x3F));
        bytes += char(0x80 | (value & 0x3F));
    }
}

}  // namespace

QString decodeBytes(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype ascii = 0;
    while (ascii < size && data[ascii] < 0x80)
        ++ascii;
    if (ascii == size)
        return QString::fromLatin1(bytes);

    QString text;
    text.reserve(size);
    text += QLatin1String(bytes.first(ascii));
    for (qsizetype i = ascii; i < size;) {
        if (data[i] < 0x80) {
            text += QChar(data[i]);
            ++i;
            continue;
        }
        const qsizetype length = sequenceLength(data + i, size - i);
        if (length == 0) {
            // Only this one byte is consumed, and the next is examined afresh: a final E2 82
            // becomes U+DCE2 U+DC82.
            text += QChar(char16_t(0xDC00 + data[i]));
            ++i;
            continue;
        }
        const char32_t value = codePoint(data + i, length);
        if (QChar::requiresSurrogates(value)) {
            text += QChar(QChar::highSurrogate(value));
            text += QChar(QChar::lowSurrogate(value));
        } else {
            text += QChar(char16_t(value));
        }
        i += length;
    }
    return text;
}

std::optional<QByteArray> encodeBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit)) {
            // A high surrogate without its partner never comes out of decodeBytes, so no bytes
            // stand for it.
            if (i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return std::nullopt;
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            if (unit < firstByteEscape || unit > lastByteEscape)
                return std::nullopt;
            bytes += char(unit - 0xDC00);
            escaped = true;
        } else {
            appendUtf8(bytes, unit);
        }
    }
    // Escapes of bytes that are valid UTF-8 together (U+DCC3 U+DCA9 for "é") are no decoded
    // text: the decoder would have read those bytes as text.
    if (escaped && decodeBytes(bytes) != text)
        return std::nullopt;
    return bytes;
}

}  // namespace zarvik::text
