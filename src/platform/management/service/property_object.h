#pragma once

// An object whose properties are fixed when it is made: the machine classes of the local
// provider.

#include "platform/management/service/provider.h"

#include <QList>
#include <QPair>

namespace zarvik::wmi {

using PropertyList = QList<QPair<QString, QVariant>>;

class PropertyObject : public WbemObjectImpl {
public:
    PropertyObject(QString className, PropertyList properties);

    QString className() const override { return className_; }
    QVariant property(const QString& name) const override;

private:
    QString className_;
    PropertyList properties_;
};

SWbemObject makePropertyObject(const QString& className, PropertyList properties);

}  // namespace zarvik::wmi
