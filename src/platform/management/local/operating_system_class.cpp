#include "platform/management/local/machine_classes.h"
#include "platform/management/local/machine_facts.h"
#include "platform/management/service/null_value.h"
#include "platform/management/service/property_object.h"

#include <QHostInfo>
#include <sys/utsname.h>

namespace zarvik::wmi {
namespace {

std::optional<QString> osCaption() {
    auto osRelease = readSystemFile(QStringLiteral("/etc/os-release"));
    if (!osRelease)
        osRelease = readSystemFile(QStringLiteral("/usr/lib/os-release"));
    return osRelease ? prettyName(*osRelease) : std::nullopt;
}

}  // namespace

std::vector<SWbemObject> operatingSystemObjects() {
    utsname names{};
    const bool haveNames = ::uname(&names) == 0;
    const QVariant release = haveNames ? QVariant(QString::fromUtf8(names.release)) : QVariant();
    const QVariant build = haveNames ? QVariant(QString::fromUtf8(names.version)) : QVariant();
    const QString machine = haveNames ? QString::fromUtf8(names.machine) : QString();
    const QVariant architecture =
        machine.isEmpty() ? QVariant()
                          : QVariant(is64BitMachine(machine) ? QStringLiteral("64-bit")
                                                             : QStringLiteral("32-bit"));
    return {makePropertyObject(QStringLiteral("Win32_OperatingSystem"),
                               {
                                   {QStringLiteral("CSName"), QHostInfo::localHostName()},
                                   {QStringLiteral("Caption"), orNull(osCaption())},
                                   {QStringLiteral("BuildNumber"), build},
                                   {QStringLiteral("Version"), release},
                                   {QStringLiteral("BuildType"), QVariant()},
                                   {QStringLiteral("OSProductSuite"), QVariant()},
                                   {QStringLiteral("OSArchitecture"), architecture},
                                   {QStringLiteral("OSType"), quint64(36)},  // LINUX
                                   {QStringLiteral("ServicePackMajorVersion"), quint64(0)},
                                   {QStringLiteral("ServicePackMinorVersion"), quint64(0)},
                               })};
}

}  // namespace zarvik::wmi
