#pragma once

// A property value that may be missing: Null (a null QVariant) when it is.

#include <QVariant>
#include <optional>

namespace zarvik::wmi {

template <typename T> QVariant orNull(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

}  // namespace zarvik::wmi
