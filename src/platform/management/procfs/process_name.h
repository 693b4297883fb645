#pragma once

// Process names are bytes: the kernel keeps whatever a program put there, valid UTF-8 or not.
// A name is decoded losslessly, so that two names that differ in any byte never become the same
// text: valid UTF-8 is decoded as text, and each byte that is not part of a valid UTF-8 sequence
// becomes the lone surrogate U+DC80..U+DCFF that stands for it (U+DC00 + the byte; only bytes
// 0x80..0xFF can be invalid). Valid UTF-8 never yields a lone surrogate, so the text converts
// back to exactly the original bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace zarvik::wmi {

// The first and last code point that stand for a byte that is not valid UTF-8.
inline constexpr char16_t firstByteEscape = 0xDC80;
inline constexpr char16_t lastByteEscape = 0xDCFF;

QString decodeProcessName(QByteArrayView bytes);

// The bytes a decoded name stands for; nothing for text that no sequence of bytes decodes to
// (a lone surrogate outside U+DC80..U+DCFF, or escapes of bytes that together are valid UTF-8).
std::optional<QByteArray> encodeProcessName(QStringView name);

}  // namespace zarvik::wmi
