#pragma once

#include <QRect>
#include <QSize>
#include <cmath>

// Window geometry is given in twips: 1440 to the inch, so 15 to one device-independent pixel
// at 96 dpi. Qt's high-DPI scaling maps those pixels to the screen.
namespace zarvik::toolkit {

inline constexpr int twipsPerPixel = 15;

constexpr int twips(int twips) {
    // Round half away from zero, as a twip count never lands between pixels on purpose.
    return twips >= 0 ? (twips + twipsPerPixel / 2) / twipsPerPixel
                      : -((-twips + twipsPerPixel / 2) / twipsPerPixel);
}

constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

constexpr QSize twipsSize(int width, int height) {
    return QSize(twips(width), twips(height));
}

}  // namespace zarvik::toolkit
