/*
 * Feeds each input to both the stat and statm checks.
 */
#include "fuzz_checks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Not copied; the bytes need not end in a zero.
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    zarvik::test::checkProcStat(bytes);
    zarvik::test::checkStatm(bytes);
    return 0;
}
