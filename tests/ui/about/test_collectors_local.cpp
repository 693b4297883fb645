// The collectors against this computer's own management service: what they store must be what
// the system files say.

#include "about_fixture.h"
#include "ui/about/frm_about.h"

#include <QDir>
#include <QHostInfo>
#include <QLabel>
#include <QSet>
#include <QSysInfo>

using namespace about_test;

namespace {

QString fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString prettyName() {
    QString text = fileText(QStringLiteral("/etc/os-release"));
    if (text.isEmpty())
        text = fileText(QStringLiteral("/usr/lib/os-release"));
    for (const QString& line : text.split(u'\n')) {
        if (!line.startsWith(QLatin1String("PRETTY_NAME=")))
            continue;
        QString value = line.mid(12).trimmed();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\''))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// The first processor's value of a /proc/cpuinfo key; null when it has none.
QString cpuInfo(const QString& key) {
    for (const QString& line : fileText(QStringLiteral("/proc/cpuinfo")).split(u'\n')) {
        if (line.trimmed().isEmpty())
            break;
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

QList<int> onlineCpus() {
    QList<int> cpus;
    const QString online = fileText(QStringLiteral("/sys/devices/system/cpu/online"));
    for (const QString& range : online.split(u',', Qt::SkipEmptyParts)) {
        const QStringList bounds = range.split(u'-');
        for (int cpu = bounds.first().toInt(); cpu <= bounds.last().toInt(); ++cpu)
            cpus << cpu;
    }
    return cpus;
}

QString cpuFile(int cpu, const char* name) {
    return fileText(QStringLiteral("/sys/devices/system/cpu/cpu%1/%2").arg(cpu).arg(name));
}

// The online processors grouped by their package, in the order of their first processor.
QList<QList<int>> packages() {
    QList<QString> ids;
    QList<QList<int>> grouped;
    for (int cpu : onlineCpus()) {
        const QString id = cpuFile(cpu, "topology/physical_package_id");
        qsizetype index = ids.indexOf(id);
        if (index < 0) {
            ids << id;
            grouped << QList<int>();
            index = ids.size() - 1;
        }
        grouped[index] << cpu;
    }
    return grouped;
}

quint64 memoryOfTheKernel() {
    for (const QString& line : fileText(QStringLiteral("/proc/meminfo")).split(u'\n')) {
        if (line.startsWith(QLatin1String("MemTotal:")))
            return line.mid(9).trimmed().split(u' ').first().toULongLong() * 1024;
    }
    return 0;
}

}  // namespace

class TestCollectorsLocal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { settings_.reset(); }

    void operatingSystem();
    void processors();
    void computerSystem();
    void memoryModules();
    void windowShowsTheStoredFacts();

private:
    std::unique_ptr<TemporarySettings> settings_;
    QStringList lines_;
};

// One showing's deferred step, as the window runs it, against the real service.
void TestCollectorsLocal::initTestCase() {
    settings_ = std::make_unique<TemporarySettings>();
    frmAbout form;
    form.Timer1_Timer();
    for (const char* name : {"lblWinName", "lblCPU", "lblMemory"})
        lines_ << form.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

void TestCollectorsLocal::operatingSystem() {
    const QMap<QString, QString> stored = settings_->section(QStringLiteral("WINinfo"));
    QCOMPARE(stored.value(QStringLiteral("Counter")), QStringLiteral("1"));
    QCOMPARE(stored.value(QStringLiteral("ComputerName1")), QHostInfo::localHostName());
    QCOMPARE(stored.value(QStringLiteral("Caption1")), prettyName());
    QCOMPARE(stored.value(QStringLiteral("Version1")),
             fileText(QStringLiteral("/proc/sys/kernel/osrelease")));
    QCOMPARE(stored.value(QStringLiteral("BuildNumber1")),
             fileText(QStringLiteral("/proc/sys/kernel/version")));
    QCOMPARE(stored.value(QStringLiteral("OSArchitecture1")),
             QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"))
                 ? QStringLiteral("64-bit")
                 : QStringLiteral("32-bit"));
    QVERIFY(stored.contains(QStringLiteral("OSType")));
    QVERIFY(!stored.contains(QStringLiteral("OSType1")));
    QVERIFY(stored.value(QStringLiteral("ServicePackMajorVersion1"))
                .contains(QRegularExpression(QStringLiteral(R"(^\d*\.\d*$)"))));
}

void TestCollectorsLocal::processors() {
    const QMap<QString, QString> stored = settings_->section(QStringLiteral("CPUinfo"));
    const QList<QList<int>> grouped = packages();
    QVERIFY(!grouped.isEmpty());
    QCOMPARE(stored.value(QStringLiteral("Counter")), QString::number(grouped.size()));
    QVERIFY(stored.contains(QStringLiteral("Name%1").arg(grouped.size())));
    QVERIFY(!stored.contains(QStringLiteral("Name%1").arg(grouped.size() + 1)));

    if (!cpuInfo(QStringLiteral("model name")).isNull())
        QCOMPARE(stored.value(QStringLiteral("Name1")), cpuInfo(QStringLiteral("model name")));
    if (!cpuInfo(QStringLiteral("vendor_id")).isNull())
        QCOMPARE(stored.value(QStringLiteral("Manufacturer1")),
                 cpuInfo(QStringLiteral("vendor_id")));

    QSet<QString> cores;
    qint64 maxKHz = 0;
    for (int cpu : grouped.first()) {
        QString core = cpuFile(cpu, "topology/core_cpus_list");
        cores << (core.isEmpty() ? cpuFile(cpu, "topology/thread_siblings_list") : core);
        maxKHz = qMax(maxKHz, cpuFile(cpu, "cpufreq/cpuinfo_max_freq").toLongLong());
    }
    QCOMPARE(stored.value(QStringLiteral("NumberOfCores1")), QString::number(cores.size()));
    // Without a frequency driver the speed is Null, and Null is not stored.
    QCOMPARE(stored.value(QStringLiteral("MaximumClockSpeed1"), QStringLiteral("absent")),
             maxKHz > 0 ? QString::number(maxKHz / 1000) : QStringLiteral("absent"));
}

void TestCollectorsLocal::computerSystem() {
    const QMap<QString, QString> stored = settings_->section(QStringLiteral("PROCESSORSinfo"));
    QCOMPARE(stored.value(QStringLiteral("Counter")), QStringLiteral("1"));
    QCOMPARE(stored.value(QStringLiteral("NumberOfProcessors1")),
             QString::number(packages().size()));
    QCOMPARE(stored.value(QStringLiteral("NumberOfLogicalProcessors1")),
             QString::number(onlineCpus().size()));
    if (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64"))
        QCOMPARE(stored.value(QStringLiteral("SystemType1")), QStringLiteral("x64-based PC"));
}

// The modules come from the firmware's table where it can be read (root), else the machine
// reports its installed memory as one module.
void TestCollectorsLocal::memoryModules() {
    const QMap<QString, QString> stored = settings_->section(QStringLiteral("MEMORYinfo"));
    const int count = stored.value(QStringLiteral("Counter")).toInt();
    QVERIFY2(count >= 1, qPrintable(stored.value(QStringLiteral("Counter"))));

    const quint64 usable = memoryOfTheKernel();
    QVERIFY(usable > 0);
    QFile table(QStringLiteral("/sys/firmware/dmi/tables/DMI"));
    if (!table.open(QIODevice::ReadOnly)) {
        QCOMPARE(count, 1);
        const QString root = QStringLiteral("/sys/devices/system/memory/");
        bool ok = false;
        const quint64 blockSize =
            fileText(root + QStringLiteral("block_size_bytes")).toULongLong(&ok, 16);
        const qsizetype blocks =
            QDir(root).entryList({QStringLiteral("memory*")}, QDir::Dirs).size();
        const quint64 installed = ok && blocks > 0 ? blockSize * quint64(blocks) : usable;
        QCOMPARE(stored.value(QStringLiteral("Capacity1")), QString::number(installed));
        return;
    }
    quint64 total = 0;
    for (int i = 1; i <= count; ++i) {
        bool ok = false;
        total += stored.value(QStringLiteral("Capacity%1").arg(i)).toULongLong(&ok);
        QVERIFY2(ok, qPrintable(QStringLiteral("Capacity%1").arg(i)));
    }
    QVERIFY2(total >= usable, qPrintable(QString::number(total)));
}

void TestCollectorsLocal::windowShowsTheStoredFacts() {
    QCOMPARE(lines_.value(0), prettyName() + QStringLiteral(" [") +
                                  fileText(QStringLiteral("/proc/sys/kernel/osrelease")) +
                                  QStringLiteral("] ServicePack ") +
                                  settings_->section(QStringLiteral("WINinfo"))
                                      .value(QStringLiteral("ServicePackMajorVersion1")) +
                                  QStringLiteral("  Build: ") +
                                  fileText(QStringLiteral("/proc/sys/kernel/version")));
    QVERIFY2(lines_.value(1).contains(QStringLiteral(" Logical Processor(s), Manufacturer: ")),
             qPrintable(lines_.value(1)));
    QVERIFY2(lines_.value(2).startsWith(QStringLiteral("Memory type: ")),
             qPrintable(lines_.value(2)));
    QVERIFY2(!lines_.value(2).contains(QStringLiteral("unknown")), qPrintable(lines_.value(2)));
}

QTEST_MAIN(TestCollectorsLocal)
#include "test_collectors_local.moc"
