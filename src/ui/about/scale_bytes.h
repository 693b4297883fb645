#pragma once

#include <QString>

namespace zarvik::ui {

// Scales a byte count down by steps of 1024 while it is above 1024, rounding each quotient to
// four decimal places (ties to the even digit). unit receives "Bytes", "KB", "MB", "GB" or
// "TB". Division stops at TB, so larger counts are shown as that many TB.
float ScaleBytes(double value, QString& unit);

// value rounded to the nearest multiple of 0.0001, a tie going to the even last digit, decided
// on the exact binary value rather than on an inexact product.
double roundToFourDecimals(double value);

}  // namespace zarvik::ui
