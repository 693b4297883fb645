#include "fuzz_checks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    zarvik::fuzz::checkProcStat(bytes);
    zarvik::fuzz::checkStatm(bytes);
    return 0;
}
