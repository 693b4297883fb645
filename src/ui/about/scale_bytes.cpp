#include "ui/about/scale_bytes.h"

#include <QStringList>
#include <cmath>
#include <cstdint>

namespace zarvik::ui {
namespace {

const QStringList UnitNames = {QStringLiteral("Bytes"), QStringLiteral("KB"), QStringLiteral("MB"),
                               QStringLiteral("GB"), QStringLiteral("TB")};

}  // namespace

double roundToFourDecimals(double value) {
    const double magnitude = std::fabs(value);
    // From 2^48 up a double is a multiple of 1/16, hence of 0.0001, already; below 0.00005 it
    // rounds to zero (no dyadic value is exactly 0.00005, so there is no tie).
    if (!std::isfinite(value) || magnitude >= 0x1p48)
        return value;
    if (magnitude < 0.00005)
        return std::copysign(0.0, value);

    // magnitude = mantissa / 2^(53 - exponent) exactly, so magnitude * 10000 = mantissa * 625 /
    // 2^shift with shift = 53 - exponent - 4 (10000 is 625 * 2^4). The product fits 64 bits: the
    // mantissa has 53 bits and 625 fewer than 10.
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent - 4;  // 1 to 63 within the bounds above
    const std::uint64_t product = mantissa * 625;
    std::uint64_t units = product >> shift;
    const std::uint64_t remainder = product & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (remainder > half || (remainder == half && (units & 1) != 0))
        ++units;

    // The decimal text converts to the double nearest to it, without a second rounding.
    const QString text =
        QStringLiteral("%1.%2").arg(units / 10000).arg(units % 10000, 4, 10, QLatin1Char('0'));
    return std::copysign(text.toDouble(), value);
}

float ScaleBytes(double value, QString& unit) {
    double working = value;
    qsizetype divisions = 0;
    while (working > 1024 && divisions < UnitNames.size() - 1) {
        working = roundToFourDecimals(working / 1024.0);
        ++divisions;
    }
    unit = UnitNames[divisions];
    return static_cast<float>(working);
}

}  // namespace zarvik::ui
