#include "platform/management/local/machine_classes.h"
#include "platform/management/local/machine_facts.h"
#include "platform/management/service/property_object.h"

#include <QHostInfo>

namespace zarvik::wmi {
namespace {

QVariant chassisSystemType() {
    const auto chassis = readSystemFile(QStringLiteral("/sys/class/dmi/id/chassis_type"));
    bool ok = false;
    const int type = chassis ? chassis->trimmed().toInt(&ok) : 0;
    return ok ? QVariant(pcSystemType(type)) : QVariant();
}

}  // namespace

std::vector<SWbemObject> computerSystemObjects() {
    const QList<CpuPackage> packages = readCpuPackages();
    quint64 logical = 0;
    for (const CpuPackage& package : packages)
        logical += quint64(package.cpus.size());
    return {makePropertyObject(
        QStringLiteral("Win32_ComputerSystem"),
        {
            {QStringLiteral("Name"), QHostInfo::localHostName()},
            {QStringLiteral("NumberOfProcessors"),
             packages.isEmpty() ? QVariant() : QVariant(quint64(packages.size()))},
            {QStringLiteral("NumberOfLogicalProcessors"),
             logical == 0 ? QVariant() : QVariant(logical)},
            {QStringLiteral("PCSystemType"), chassisSystemType()},
            {QStringLiteral("SystemType"), systemType(machineName())},
        })};
}

}  // namespace zarvik::wmi
