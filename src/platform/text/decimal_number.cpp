#include "platform/text/decimal_number.h"

namespace zarvik::text {

std::optional<qint64> parseSignedDecimal(QByteArrayView text) {
    if (!text.startsWith('-'))
        return parseDecimal<qint64>(text);
    // The magnitude of the lowest value is one more than the highest.
    const auto most = quint64(std::numeric_limits<qint64>::max());
    const std::optional<quint64> magnitude = parseDecimal<quint64>(text.sliced(1), most + 1);
    if (!magnitude || *magnitude == 0)
        return std::nullopt;
    return qint64(0 - *magnitude);
}

}  // namespace zarvik::text
