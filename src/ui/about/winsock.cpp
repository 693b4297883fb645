/*
 * Asks QSysInfo for the host name on each call, without opening a socket.
 */
#include "ui/about/winsock.h"

#include <QSysInfo>

namespace zarvik::ui {

Winsock::Winsock(QObject* parent, const QString& name) : QObject(parent) {
    setObjectName(name);
}

QString Winsock::LocalHostName() const {
    return QSysInfo::machineHostName();
}

}  // namespace zarvik::ui
