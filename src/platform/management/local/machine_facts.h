#pragma once

// Facts of the local machine from /proc, /sys and /etc, and the pure rules that turn their
// text into property values (kept apart so that tests can feed them any text).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zarvik::wmi {

// The content of a small system file, trailing line break removed; nothing when unreadable.
std::optional<QByteArray> readSystemFile(const QString& path);

// PRETTY_NAME of an os-release file, unquoted.
std::optional<QString> prettyName(const QByteArray& osRelease);

// The blocks of /proc/cpuinfo, one a logical processor: key to value, both trimmed.
QList<QHash<QByteArray, QByteArray>> parseCpuInfo(const QByteArray& cpuinfo);

// A CPU list as in /sys/devices/system/cpu/online ("0-3,8,10-11").
QList<int> parseCpuList(const QByteArray& list);

// The kernel's machine name (uname -m), for example "x86_64" or "aarch64".
QString machineName();
bool is64BitMachine(const QString& machine);
// The standard's processor architecture code: 0 x86, 5 ARM, 9 x64, 12 ARM64.
std::optional<quint64> architectureCode(const QString& machine);
// "x64-based PC", "X86-based PC", "ARM64-based PC", ...
QString systemType(const QString& machine);
// The standard's PCSystemType from an SMBIOS chassis type: 1 desktop, 2 mobile, 4 server, 0
// unspecified.
quint64 pcSystemType(int chassisType);

// A logical processor's place in the machine.
struct CpuPackage {
    qint64 id = 0;
    QList<int> cpus;
    int cores = 0;
    std::optional<quint64> maxClockMHz;
};

// The physical packages of the online processors, in the order of their first processor.
QList<CpuPackage> readCpuPackages();

}  // namespace zarvik::wmi
