#pragma once

// Numbers in the text that the kernel, the agent and the helper's caller write: decimal digits
// as a program prints them, so that one value has one spelling and anything else is refused.

#include <QByteArrayView>
#include <QtGlobal>
#include <limits>
#include <optional>
#include <type_traits>

namespace zarvik::text {

// The value of text when it is one or more digits without sign, blank or leading zero ("0" is
// zero), nothing before or after them, and at most max (which is not below zero); nothing
// otherwise.
template <typename T>
std::optional<T> parseDecimal(QByteArrayView text, T max = std::numeric_limits<T>::max()) {
    static_assert(std::is_integral_v<T>);
    if (text.isEmpty() || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    T value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const T digit = T(c - '0');
        if (digit > max || value > (max - digit) / 10)
            return std::nullopt;
        value = T(value * 10 + digit);
    }
    return value;
}

// The same with a '-' before the digits for a value below zero ("-0" is refused), within qint64.
std::optional<qint64> parseSignedDecimal(QByteArrayView text);

}  // namespace zarvik::text
