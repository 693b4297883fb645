/*
 * Formats in the C locale, which fixes the digits and the point, then puts the given locale's
 * separator in place of that point.
 */
#include "platform/text/decimal_text.h"

namespace zarvik::text {

QString decimalText(double value, int significantDigits, const QLocale& locale) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = c.toString(value, 'g', significantDigits);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.replace(point, 1, locale.decimalPoint());
    return text;
}

}  // namespace zarvik::text
