/*
 * Hands each input that libFuzzer makes to the settings check, without copying.
 */
#include "settings_checks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zarvik::test::checkSettingsFile(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
