/*
 * Builds the one Win32_OperatingSystem object from the kernel names held by the machine facts and
 * the caption read from os-release. A fact that could not be found becomes a null property, so the
 * object is returned even when little is known.
 */
#include "platform/management/local/machine_classes.h"
#include "platform/management/service/null_value.h"
#include "platform/management/service/property_object.h"

namespace zarvik::wmi {

std::vector<SWbemObject> operatingSystemObjects(const MachineFacts& machine) {
    const KernelNames& names = machine.names();
    // An unknown machine name gives null here; without this test it would be reported as one of
    // the two widths.
    const QVariant architecture =
        names.machine.isEmpty()
            ? QVariant()
            : QVariant(is64BitMachine(names.machine) ? QStringLiteral("64-bit")
                                                     : QStringLiteral("32-bit"));
    // A version of "#1 SMP PREEMPT_DYNAMIC ..." gives "1"; a missing version and one without the
    // leading number both end as null.
    const auto build = names.version ? kernelBuildNumber(*names.version) : std::nullopt;
    // CSName does not go through orNull, so an empty host name stays an empty string.
    return {makePropertyObject(QStringLiteral("Win32_OperatingSystem"),
                               {
                                   {QStringLiteral("CSName"), names.hostName},
                                   {QStringLiteral("Caption"), orNull(machine.osCaption())},
                                   {QStringLiteral("BuildNumber"), orNull(build)},
                                   {QStringLiteral("Version"), orNull(names.release)},
                                   {QStringLiteral("BuildType"), QVariant()},
                                   {QStringLiteral("OSProductSuite"), QVariant()},
                                   {QStringLiteral("OSArchitecture"), architecture},
                                   {QStringLiteral("OSType"), quint64(36)},  // LINUX
                                   {QStringLiteral("ServicePackMajorVersion"), quint64(0)},
                                   {QStringLiteral("ServicePackMinorVersion"), quint64(0)},
                               })};
}

}  // namespace zarvik::wmi
