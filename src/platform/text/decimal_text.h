#pragma once

#include <QLocale>
#include <QString>

namespace zarvik::text {

// A number as every number the windows show is written: in general format with at most
// significantDigits significant digits, no digit grouping, the decimal digits 0 to 9 whatever
// digits the locale writes, and the locale's decimal separator (1.5 in German gives "1,5", in
// Egyptian Arabic "1٫5"). One rule for the fractional sizes and the whole counts beside them.
QString decimalText(double value, int significantDigits, const QLocale& locale = QLocale());

}  // namespace zarvik::text
