#pragma once

// Facts of a machine from /proc, /sys and /etc below a root directory, with what the kernel and
// the processor tell through calls rather than files; and the pure rules that turn their text
// into property values (kept apart so that tests can feed them any text).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zarvik::wmi {

// PRETTY_NAME of an os-release file, unquoted.
std::optional<QString> prettyName(const QByteArray& osRelease);

// The kernel's build counter: the number after "#" at the start of uname -v ("#1 SMP ..." gives
// "1"); nothing when the text does not start so.
std::optional<QString> kernelBuildNumber(const QString& kernelVersion);

// The blocks of /proc/cpuinfo, one a logical processor: key to value, both trimmed.
QList<QHash<QByteArray, QByteArray>> parseCpuInfo(const QByteArray& cpuinfo);

// A CPU list as in /sys/devices/system/cpu/online ("0-3,8,10-11").
QList<int> parseCpuList(const QByteArray& list);

bool is64BitMachine(const QString& machine);
// The standard's processor architecture code: 0 x86, 5 ARM, 9 x64, 12 ARM64.
std::optional<quint64> architectureCode(const QString& machine);
// "x64-based PC", "X86-based PC", "ARM64-based PC", ...
QString systemType(const QString& machine);
// The standard's PCSystemType from an SMBIOS chassis type: 1 desktop, 2 mobile, 4 server, 0
// unspecified.
quint64 pcSystemType(int chassisType);

// What the machine tells through calls: uname(), the host name and CPUID.
struct KernelNames {
    std::optional<QString> release;  // uname -r
    std::optional<QString> version;  // uname -v, the whole text: "#1 SMP PREEMPT_DYNAMIC ..."
    QString machine;                 // uname -m, for example "x86_64"; empty when unknown
    QString hostName;
    std::optional<QString> processorId;  // x86 CPUID leaf 1, EDX then EAX, 16 hex digits
};

// The running machine's names, asked now.
KernelNames liveKernelNames();

// A logical processor's place in the machine.
struct CpuPackage {
    qint64 id = 0;
    QList<int> cpus;
    int cores = 0;
    std::optional<quint64> maxClockMHz;
};

// Where a machine's facts are read: the files below a root directory ("/" for the running
// machine; tests give a fixture tree) and the kernel's names.
class MachineFacts {
public:
    MachineFacts(const QString& root, KernelNames names);
    // The running machine, its names asked now.
    static MachineFacts live();

    const KernelNames& names() const { return names_; }

    // PRETTY_NAME of /etc/os-release, or of /usr/lib/os-release when the first is missing.
    std::optional<QString> osCaption() const;
    // The physical packages of the online processors, in the order of their first processor.
    QList<CpuPackage> cpuPackages() const;
    // /proc/cpuinfo, one block a logical processor.
    QList<QHash<QByteArray, QByteArray>> cpuInfo() const;
    // The DMI chassis type, nothing without DMI.
    std::optional<int> chassisType() const;
    // The raw SMBIOS table; readable by root only.
    std::optional<QByteArray> smbiosTable() const;
    // The memory blocks the kernel knows times their size, else MemTotal (which leaves out what
    // the kernel reserved).
    std::optional<quint64> installedMemory() const;

private:
    QString pathOf(const QString& path) const { return root_ + path; }
    // A file named by its path on the machine ("/proc/cpuinfo"), byte for byte; nothing when
    // it cannot be read.
    std::optional<QByteArray> bytes(const QString& path) const;
    // The same, trailing line break removed.
    std::optional<QByteArray> text(const QString& path) const;
    std::optional<qint64> number(const QString& path) const;
    QStringList directories(const QString& path, const QString& pattern) const;
    QList<int> onlineCpus() const;

    QString root_;  // without its trailing slash: "" for "/"
    KernelNames names_;
};

}  // namespace zarvik::wmi
