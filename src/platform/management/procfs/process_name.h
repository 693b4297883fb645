#pragma once

// Process names are bytes: the kernel keeps whatever a program put there, valid UTF-8 or not.
// A name is decoded losslessly (platform/text/byte_text.h): valid UTF-8 as text, each byte that
// is not part of valid UTF-8 as the lone surrogate U+DC80..U+DCFF that stands for it, so that two
// names that differ in any byte never become the same text and the text converts back to
// exactly the original bytes.

#include "platform/text/byte_text.h"

namespace zarvik::wmi {

using text::firstByteEscape;
using text::lastByteEscape;

inline QString decodeProcessName(QByteArrayView bytes) {
    return text::decodeBytes(bytes);
}

// The bytes a decoded name stands for; nothing for text that no sequence of bytes decodes to.
inline std::optional<QByteArray> encodeProcessName(QStringView name) {
    return text::encodeBytes(name);
}

}  // namespace zarvik::wmi
