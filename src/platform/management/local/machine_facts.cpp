#include "platform/management/local/machine_facts.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <sys/utsname.h>

namespace zarvik::wmi {
namespace {

const QString cpuRoot = QStringLiteral("/sys/devices/system/cpu/");

// Shell-style quoting of os-release: "...", '...' or bare, with \ escapes inside "...".
QString unquote(QByteArrayView value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return QString::fromUtf8(value.sliced(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return QString::fromUtf8(value);
    QByteArray text;
    value = value.sliced(1, value.size() - 2);
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    return QString::fromUtf8(text);
}

std::optional<qint64> readNumber(const QString& path) {
    const auto text = readSystemFile(path);
    bool ok = false;
    const qint64 value = text ? text->trimmed().toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QList<int> onlineCpus() {
    if (const auto list = readSystemFile(cpuRoot + QStringLiteral("online")))
        return parseCpuList(*list);
    QList<int> cpus;
    for (const QString& entry : QDir(cpuRoot).entryList({QStringLiteral("cpu*")}, QDir::Dirs)) {
        bool ok = false;
        const int cpu = entry.mid(3).toInt(&ok);
        if (ok)
            cpus.append(cpu);
    }
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

}  // namespace

std::optional<QByteArray> readSystemFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    if (content.endsWith('\n'))
        content.chop(1);
    return content;
}

std::optional<QString> prettyName(const QByteArray& osRelease) {
    for (const QByteArray& line : osRelease.split('\n')) {
        if (line.startsWith("PRETTY_NAME="))
            return unquote(QByteArrayView(line).sliced(12).trimmed());
    }
    return std::nullopt;
}

QList<QHash<QByteArray, QByteArray>> parseCpuInfo(const QByteArray& cpuinfo) {
    QList<QHash<QByteArray, QByteArray>> blocks;
    QHash<QByteArray, QByteArray> block;
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (line.trimmed().isEmpty() || colon < 0) {
            if (!block.isEmpty())
                blocks.append(std::exchange(block, {}));
            continue;
        }
        block.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    if (!block.isEmpty())
        blocks.append(block);
    return blocks;
}

QList<int> parseCpuList(const QByteArray& list) {
    QList<int> cpus;
    for (const QByteArray& part : list.trimmed().split(',')) {
        const QList<QByteArray> bounds = part.split('-');
        bool okFirst = false;
        bool okLast = false;
        const int first = bounds.value(0).toInt(&okFirst);
        const int last = bounds.size() == 2 ? bounds[1].toInt(&okLast) : first;
        if (!okFirst || (bounds.size() == 2 && !okLast) || bounds.size() > 2 || first < 0 ||
            last < first || last - first > 65536)
            continue;
        for (int cpu = first; cpu <= last; ++cpu)
            cpus.append(cpu);
    }
    return cpus;
}

QString machineName() {
    utsname names{};
    return ::uname(&names) == 0 ? QString::fromUtf8(names.machine) : QString();
}

bool is64BitMachine(const QString& machine) {
    return machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x");
}

std::optional<quint64> architectureCode(const QString& machine) {
    if (machine == QLatin1String("x86_64"))
        return 9;
    if (machine.size() == 4 && machine.startsWith(u'i') && machine.endsWith(QLatin1String("86")))
        return 0;
    if (machine == QLatin1String("aarch64") || machine == QLatin1String("arm64"))
        return 12;
    if (machine.startsWith(QLatin1String("arm")))
        return 5;
    return std::nullopt;
}

QString systemType(const QString& machine) {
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

QList<CpuPackage> readCpuPackages() {
    QList<CpuPackage> packages;
    QHash<qint64, QSet<QByteArray>> coresOf;
    for (int cpu : onlineCpus()) {
        const QString dir = cpuRoot + QStringLiteral("cpu%1/").arg(cpu);
        const qint64 id =
            readNumber(dir + QStringLiteral("topology/physical_package_id")).value_or(0);
        auto package = std::find_if(packages.begin(), packages.end(),
                                    [id](const CpuPackage& p) { return p.id == id; });
        if (package == packages.end()) {
            packages.append(CpuPackage{id, {}, 0, std::nullopt});
            package = packages.end() - 1;
        }
        package->cpus.append(cpu);
        // The threads of one core share their sibling list.
        auto siblings = readSystemFile(dir + QStringLiteral("topology/core_cpus_list"));
        if (!siblings)
            siblings = readSystemFile(dir + QStringLiteral("topology/thread_siblings_list"));
        coresOf[id].insert(siblings.value_or(QByteArray::number(cpu)));
        if (const auto kHz = readNumber(dir + QStringLiteral("cpufreq/cpuinfo_max_freq"));
            kHz && *kHz > 0)
            package->maxClockMHz = qMax(package->maxClockMHz.value_or(0), quint64(*kHz / 1000));
    }
    for (CpuPackage& package : packages)
        package.cores = int(coresOf.value(package.id).size());
    return packages;
}

}  // namespace zarvik::wmi
