#pragma once

#include <QLocale>
#include <QString>

namespace zarvik::ui {

// The size piece of the memory line from a stored byte count: the scaled size and its unit,
// as in "8 GB", or "unknown" when the text (blanks around it removed) is no finite number, so
// that a size is never made up.
QString memorySizeText(const QString& capacity, const QLocale& locale = QLocale());

// A single-precision value as text: at most seven significant digits, no trailing zeros, the
// digits 0 to 9, the locale's decimal separator and no group separator (text::decimalText).
QString singleText(float value, const QLocale& locale = QLocale());

}  // namespace zarvik::ui
