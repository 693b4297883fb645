#pragma once

// Text that is really bytes: process names, settings files and the like hold whatever bytes
// someone put there, valid UTF-8 or not. They are decoded losslessly, so that two byte strings
// that differ in any byte never become the same text: valid UTF-8 is decoded as text, and each
// byte that is not part of a valid UTF-8 sequence becomes the lone surrogate U+DC80..U+DCFF that
// stands for it (U+DC00 + the byte; only bytes 0x80..0xFF can be invalid). Valid UTF-8 never
// yields a lone surrogate, so the text converts back to exactly the original bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace zarvik::text {

// The first and last code point that stand for a byte that is not valid UTF-8.
inline constexpr char16_t firstByteEscape = 0xDC80;
inline constexpr char16_t lastByteEscape = 0xDCFF;

QString decodeBytes(QByteArrayView bytes);

// The bytes a decoded text stands for; nothing for text that no sequence of bytes decodes to
// (a lone surrogate outside U+DC80..U+DCFF, or escapes of bytes that together are valid UTF-8).
std::optional<QByteArray> encodeBytes(QStringView text);

}  // namespace zarvik::text
