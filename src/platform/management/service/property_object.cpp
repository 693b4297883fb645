/*
 * Answers property reads from a fixed list of name and value pairs, searched from the front.
 */
#include "platform/management/service/property_object.h"

namespace zarvik::wmi {

PropertyObject::PropertyObject(QString className, PropertyList properties)
    : className_(std::move(className)), properties_(std::move(properties)) {}

// Case is ignored, and of several matching names the first wins. A missing name throws NotFound,
// whereas a listed property whose value is null is returned as a null QVariant.
QVariant PropertyObject::property(const QString& name) const {
    for (const auto& [key, value] : properties_) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    throw WbemError::fromCode(WbemCode::NotFound, className_ + u'.' + name);
}

SWbemObject makePropertyObject(const QString& className, PropertyList properties) {
    return SWbemObject(std::make_shared<PropertyObject>(className, std::move(properties)));
}

}  // namespace zarvik::wmi
