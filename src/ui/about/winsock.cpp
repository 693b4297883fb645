#include "ui/about/winsock.h"

#include <QHostInfo>

namespace zarvik::ui {

Winsock::Winsock(QObject* parent, const QString& name) : QObject(parent) {
    setObjectName(name);
}

QString Winsock::LocalHostName() const {
    return QHostInfo::localHostName();
}

}  // namespace zarvik::ui
