/*
 * Turns a stored byte count into readable text by parsing it strictly, scaling it with ScaleBytes
 * and formatting the result for the locale. "8589934592" is divided three times and gives "8 GB",
 * while "1024" stays "1024 Bytes".
 */
#include "ui/about/memory_size.h"

#include "platform/text/decimal_text.h"
#include "state/module1.h"
#include "ui/about/scale_bytes.h"

#include <cmath>
#include <optional>

namespace zarvik::ui {
namespace {

// The stored count is the service's decimal digits, so it is read in the C locale.
std::optional<double> byteCount(const QString& capacity) {
    QLocale c = QLocale::c();
    // Without this option "1,024" would be read as 1024.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(Module1::trim(capacity), &ok);
    // The parser accepts "inf" and "nan" as numbers, so ok alone does not prove a usable size.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

QString singleText(float value, const QLocale& locale) {
    return text::decimalText(double(value), 7, locale);
}

QString memorySizeText(const QString& capacity, const QLocale& locale) {
    const std::optional<double> bytes = byteCount(capacity);
    if (!bytes)
        return QStringLiteral("unknown");
    QString unit;
    const float scaled = ScaleBytes(*bytes, unit);
    return singleText(scaled, locale) + QLatin1Char(' ') + unit;
}

}  // namespace zarvik::ui
