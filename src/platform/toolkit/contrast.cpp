/*
 * Weighs the linear channels of each colour into a luminance and divides the lighter by the
 * darker, so the order of the arguments does not matter.
 */
#include "platform/toolkit/contrast.h"

#include <QColor>
#include <QtMath>
#include <algorithm>

namespace zarvik::toolkit {
namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    // Black and white give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace zarvik::toolkit
