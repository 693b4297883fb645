#pragma once

// The classes the local provider serves and how each one is enumerated.

#include "platform/management/service/wbem.h"

#include <functional>

namespace zarvik::wmi {

// Takes one instance; returns false to stop the enumeration.
using InstanceVisitor = std::function<bool(const SWbemObject&)>;

struct LocalClass {
    QString name;
    // Visits every instance, reading the machine afresh. Throws WbemError when the class's
    // source cannot be read at all.
    std::function<void(const InstanceVisitor&)> enumerate;
    // Where set: visits the instances whose Name is exactly name, the same objects enumerate
    // gives, without reading for the others what only a listed instance needs.
    std::function<void(const QString& name, const InstanceVisitor&)> enumerateNamed;
};

// The class of that name, matched without regard to case, or nullptr.
const LocalClass* findLocalClass(const QString& name);

}  // namespace zarvik::wmi
