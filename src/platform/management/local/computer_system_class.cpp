/*
 * Builds the one Win32_ComputerSystem object from the machine's facts, with an empty QVariant for
 * a count or chassis kind that is not known.
 */
#include "platform/management/local/machine_classes.h"
#include "platform/management/service/property_object.h"

namespace zarvik::wmi {

std::vector<SWbemObject> computerSystemObjects(const MachineFacts& machine) {
    const QList<CpuPackage> packages = machine.cpuPackages();
    // Summed over the packages: two with 8 CPUs each give 2 processors and 16 logical ones; a sum
    // of 0 is reported as unknown.
    quint64 logical = 0;
    for (const CpuPackage& package : packages)
        logical += quint64(package.cpus.size());
    const auto chassis = machine.chassisType();
    return {makePropertyObject(
        QStringLiteral("Win32_ComputerSystem"),
        {
            {QStringLiteral("Name"), machine.names().hostName},
            {QStringLiteral("NumberOfProcessors"),
             packages.isEmpty() ? QVariant() : QVariant(quint64(packages.size()))},
            {QStringLiteral("NumberOfLogicalProcessors"),
             logical == 0 ? QVariant() : QVariant(logical)},
            {QStringLiteral("PCSystemType"),
             chassis ? QVariant(pcSystemType(*chassis)) : QVariant()},
            {QStringLiteral("SystemType"), systemType(machine.names().machine)},
        })};
}

}  // namespace zarvik::wmi
