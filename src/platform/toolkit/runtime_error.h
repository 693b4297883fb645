#pragma once

// The toolkit's own run-time errors: what a statement of a handler can meet by design when it
// asks a control for something the control cannot do (a key taken already, a sub-item beyond
// the columns). ResumeNext skips them; a fault of the program is not one of them.

#include <QString>
#include <stdexcept>

namespace zarvik::toolkit {

class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const QString& description)
        : std::runtime_error(description.toStdString()) {}
};

// Adding a row whose key is taken already.
class DuplicateKeyError : public RuntimeError {
public:
    explicit DuplicateKeyError(const QString& key)
        : RuntimeError(QStringLiteral("Key is not unique in collection: ") + key) {}
};

// A sub-item index outside the list's columns.
class IndexOutOfBoundsError : public RuntimeError {
public:
    explicit IndexOutOfBoundsError(int index)
        : RuntimeError(QStringLiteral("Index out of bounds: %1").arg(index)) {}
};

}  // namespace zarvik::toolkit
