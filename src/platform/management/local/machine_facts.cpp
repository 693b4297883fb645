/*
 * Gathers facts about the computer from files under a root directory, with uname and, on x86,
 * cpuid for the rest. The MachineFacts methods read files through text, bytes, number and
 * directories, and pass what needs parsing to the free functions, which take text and open no
 * files. A fact that cannot be had comes back as nullopt or an empty list, not as an exception.
 * The root and the kernel's names are given at construction; live() supplies those of the running
 * machine.
 */
#include "platform/management/local/machine_facts.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSysInfo>
#include <sys/utsname.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zarvik::wmi {
namespace {

const QString cpuRoot = QStringLiteral("/sys/devices/system/cpu/");

// Shell-style quoting of os-release: "...", '...' or bare, with \ escapes inside "...".
QString unquote(QByteArrayView value) {
    // Nothing is escaped between single quotes, so the inside is taken as it stands. The size
    // check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return QString::fromUtf8(value.sliced(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return QString::fromUtf8(value);
    QByteArray text;
    value = value.sliced(1, value.size() - 2);
    for (qsizetype i = 0; i < value.size(); ++i) {
        // The backslash is dropped and the character after it is kept, whatever it is: \$ gives $.
        // A backslash in last place has nothing to escape and stays.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    // Decoded after the loop, because single bytes of a multi-byte UTF-8 character could not be
    // decoded one by one.
    return QString::fromUtf8(text);
}

}  // namespace

std::optional<QString> prettyName(const QByteArray& osRelease) {
    for (const QByteArray& line : osRelease.split('\n')) {
        if (line.startsWith("PRETTY_NAME="))
            return unquote(QByteArrayView(line).sliced(12).trimmed());
    }
    return std::nullopt;
}

std::optional<QString> kernelBuildNumber(const QString& kernelVersion) {
    if (!kernelVersion.startsWith(u'#'))
        return std::nullopt;
    // For "#45-Ubuntu SMP" end stops at 3, and mid(1, 2) gives "45". With no digit after the # it
    // stays at 1 and there is no number.
    qsizetype end = 1;
    while (end < kernelVersion.size() && kernelVersion[end] >= u'0' && kernelVersion[end] <= u'9')
        ++end;
    if (end == 1)
        return std::nullopt;
    return kernelVersion.mid(1, end - 1);
}

QList<QHash<QByteArray, QByteArray>> parseCpuInfo(const QByteArray& cpuinfo) {
    QList<QHash<QByteArray, QByteArray>> blocks;
    QHash<QByteArray, QByteArray> block;
    for (const QByteArray& line : cpuinfo.split('\n')) {
        // The first colon splits the line, so a value may hold colons itself. A key repeated
        // within a block keeps its last value.
        const qsizetype colon = line.indexOf(':');
        if (line.trimmed().isEmpty() || colon < 0) {
            if (!block.isEmpty())
                blocks.append(std::exchange(block, {}));
            continue;
        }
        block.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // The last block may end with the text instead of a blank line.
    if (!block.isEmpty())
        blocks.append(block);
    return blocks;
}

// "0-3,8" gives 0, 1, 2, 3, 8. A malformed part is skipped and the others still count; an empty
// list gives no CPUs.
QList<int> parseCpuList(const QByteArray& list) {
    QList<int> cpus;
    for (const QByteArray& part : list.trimmed().split(',')) {
        const QList<QByteArray> bounds = part.split('-');
        bool okFirst = false;
        bool okLast = false;
        const int first = bounds.value(0).toInt(&okFirst);
        const int last = bounds.size() == 2 ? bounds[1].toInt(&okLast) : first;
        // The limit on the span keeps a garbled range from filling memory. The subtraction comes
        // after the checks that first is not negative and last is not below it, so it cannot
        // overflow.
        if (!okFirst || (bounds.size() == 2 && !okLast) || bounds.size() > 2 || first < 0 ||
            last < first || last - first > 65536)
            continue;
        for (int cpu = first; cpu <= last; ++cpu)
            cpus.append(cpu);
    }
    return cpus;
}

bool is64BitMachine(const QString& machine) {
    // s390x is 64-bit without having 64 in its name, unlike x86_64, aarch64 or ppc64le.
    return machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x");
}

std::optional<quint64> architectureCode(const QString& machine) {
    if (machine == QLatin1String("x86_64"))
        return 9;
    if (machine.size() == 4 && machine.startsWith(u'i') && machine.endsWith(QLatin1String("86")))
        return 0;
    if (machine == QLatin1String("aarch64") || machine == QLatin1String("arm64"))
        return 12;
    // arm64 begins with "arm" too, so it has to be matched above; what arrives here is the likes
    // of armv7l.
    if (machine.startsWith(QLatin1String("arm")))
        return 5;
    return std::nullopt;
}

QString systemType(const QString& machine) {
    // An empty code equals none of the numbers below, so an unknown machine falls through to its
    // own name: "riscv64-based PC".
    const auto code = architectureCode(machine);
    if (code == 9u)
        return QStringLiteral("x64-based PC");
    if (code == 0u)
        return QStringLiteral("X86-based PC");
    if (code == 12u)
        return QStringLiteral("ARM64-based PC");
    if (code == 5u)
        return QStringLiteral("ARM-based PC");
    return machine + QStringLiteral("-based PC");
}

quint64 pcSystemType(int chassisType) {
    switch (chassisType) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 13:
    case 15:
    case 16:
    case 24:
    case 35:
    case 36:
        return 1;  // desktop, tower, all-in-one, mini PC ...
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 30:
    case 31:
    case 32:
        return 2;  // portable, laptop, notebook, tablet ...
    case 17:
    case 23:
    case 25:
    case 28:
    case 29:
        return 4;  // server chassis, rack mount, blade
    default:
        return 0;
    }
}

// If uname fails, release, version and machine keep their defaults; the host name is asked for
// separately.
KernelNames liveKernelNames() {
    KernelNames names;
    utsname uts{};
    if (::uname(&uts) == 0) {
        names.release = QString::fromUtf8(uts.release);
        names.version = QString::fromUtf8(uts.version);
        names.machine = QString::fromUtf8(uts.machine);
    }
    names.hostName = QSysInfo::machineHostName();
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Zero means the processor lacks this leaf, and processorId is left as it was. Otherwise edx
    // comes first, each register padded to eight digits: edx 0x1F and eax 0xA0 give
    // "0000001F000000A0".
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        names.processorId = QStringLiteral("%1%2")
                                .arg(edx, 8, 16, QLatin1Char('0'))
                                .arg(eax, 8, 16, QLatin1Char('0'))
                                .toUpper();
#endif
    return names;
}

// The paths used here begin with a slash, so the root gives up its own: "/" becomes empty.
MachineFacts::MachineFacts(const QString& root, KernelNames names)
    : root_(root.endsWith(u'/') ? root.chopped(1) : root), names_(std::move(names)) {}

MachineFacts MachineFacts::live() {
    return MachineFacts(QStringLiteral("/"), liveKernelNames());
}

// Removes one final newline at most; other white space stays, which is why number trims again.
std::optional<QByteArray> MachineFacts::text(const QString& path) const {
    auto content = bytes(path);
    if (content && content->endsWith('\n'))
        content->chop(1);
    return content;
}

// An empty file gives an empty array; nullopt means that the file could not be opened.
std::optional<QByteArray> MachineFacts::bytes(const QString& path) const {
    QFile file(pathOf(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<qint64> MachineFacts::number(const QString& path) const {
    const auto content = text(path);
    bool ok = false;
    // ok stays false without content, so a missing file and text that is no number both end as
    // nullopt, while a real 0 is kept.
    const qint64 value = content ? content->trimmed().toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QStringList MachineFacts::directories(const QString& path, const QString& pattern) const {
    return QDir(pathOf(path)).entryList({pattern}, QDir::Dirs);
}

std::optional<QString> MachineFacts::osCaption() const {
    auto osRelease = text(QStringLiteral("/etc/os-release"));
    // The second file is tried when the first cannot be read, not when it merely lacks a
    // PRETTY_NAME.
    if (!osRelease)
        osRelease = text(QStringLiteral("/usr/lib/os-release"));
    return osRelease ? prettyName(*osRelease) : std::nullopt;
}

QList<int> MachineFacts::onlineCpus() const {
    if (const auto list = text(cpuRoot + QStringLiteral("online")))
        return parseCpuList(*list);
    QList<int> cpus;
    for (const QString& entry : directories(cpuRoot, QStringLiteral("cpu*"))) {
        bool ok = false;
        // The pattern also matches directories such as cpufreq and cpuidle; what follows "cpu"
        // there is no number, so they drop out.
        const int cpu = entry.mid(3).toInt(&ok);
        if (ok)
            cpus.append(cpu);
    }
    // The entries come in name order, where cpu10 precedes cpu2.
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

QList<CpuPackage> MachineFacts::cpuPackages() const {
    QList<CpuPackage> packages;
    QHash<qint64, QSet<QByteArray>> coresOf;
    for (int cpu : onlineCpus()) {
        const QString dir = cpuRoot + QStringLiteral("cpu%1/").arg(cpu);
        // A CPU without a readable package id counts towards package 0.
        const qint64 id = number(dir + QStringLiteral("topology/physical_package_id")).value_or(0);
        auto package = std::find_if(packages.begin(), packages.end(),
                                    [id](const CpuPackage& p) { return p.id == id; });
        if (package == packages.end()) {
            // Appending can move the list's storage and so invalidate the iterator, which is
            // therefore taken anew.
            packages.append(CpuPackage{id, {}, 0, std::nullopt});
            package = packages.end() - 1;
        }
        package->cpus.append(cpu);
        // The threads of one core share their sibling list.
        auto siblings = text(dir + QStringLiteral("topology/core_cpus_list"));
        if (!siblings)
            siblings = text(dir + QStringLiteral("topology/thread_siblings_list"));
        // A package's cores are its distinct sibling lists: four CPUs with "0,2", "1,3", "0,2",
        // "1,3" make two cores. Without a list the CPU's own number stands in, so it counts as a
        // core of its own.
        coresOf[id].insert(siblings.value_or(QByteArray::number(cpu)));
        // The package gets the highest clock among its CPUs, in whole MHz: 4800000 kHz gives 4800.
        // If no CPU reports one, it stays nullopt.
        if (const auto kHz = number(dir + QStringLiteral("cpufreq/cpuinfo_max_freq"));
            kHz && *kHz > 0)
            package->maxClockMHz = qMax(package->maxClockMHz.value_or(0), quint64(*kHz / 1000));
    }
    for (CpuPackage& package : packages)
        package.cores = int(coresOf.value(package.id).size());
    return packages;
}

QList<QHash<QByteArray, QByteArray>> MachineFacts::cpuInfo() const {
    return parseCpuInfo(text(QStringLiteral("/proc/cpuinfo")).value_or(QByteArray()));
}

std::optional<int> MachineFacts::chassisType() const {
    const auto chassis = text(QStringLiteral("/sys/class/dmi/id/chassis_type"));
    bool ok = false;
    const int type = chassis ? chassis->trimmed().toInt(&ok) : 0;
    return ok ? std::optional<int>(type) : std::nullopt;
}

std::optional<QByteArray> MachineFacts::smbiosTable() const {
    // Read as bytes, since text would cut off a final byte of the binary table that happened to
    // equal a newline.
    return bytes(QStringLiteral("/sys/firmware/dmi/tables/DMI"));
}

std::optional<quint64> MachineFacts::installedMemory() const {
    const QString root = QStringLiteral("/sys/devices/system/memory/");
    bool ok = false;
    // The size is in hexadecimal: "8000000" is 134217728 bytes, 128 MiB, so 64 memory block
    // directories make 8 GiB.
    const quint64 blockSize =
        text(root + QStringLiteral("block_size_bytes")).value_or("").toULongLong(&ok, 16);
    const qsizetype blocks = directories(root, QStringLiteral("memory*")).size();
    if (ok && blockSize > 0 && blocks > 0)
        return blockSize * quint64(blocks);
    // Fallback where the memory blocks are not listed. MemTotal leaves out what the kernel
    // reserved at boot, so it comes out somewhat below the installed amount.
    const auto meminfo = text(QStringLiteral("/proc/meminfo"));
    for (const QByteArray& line : meminfo.value_or(QByteArray()).split('\n')) {
        if (line.startsWith("MemTotal:")) {
            // "MemTotal:  16000000 kB" is cut after the colon, trimmed and split at the blank,
            // leaving 16000000, which times 1024 gives 16384000000 bytes.
            const quint64 kB = line.mid(9).trimmed().split(' ').value(0).toULongLong(&ok);
            if (ok)
                return kB * 1024;
        }
    }
    return std::nullopt;
}

}  // namespace zarvik::wmi
