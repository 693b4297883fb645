#pragma once

class QColor;

namespace zarvik::toolkit {

// The contrast ratio of two colours as the accessibility guidelines define it, from 1 (the
// same) to 21 (black on white): normal text is readable from 4.5 on.
double contrastRatio(const QColor& first, const QColor& second);

}  // namespace zarvik::toolkit
