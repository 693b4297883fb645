#include "platform/management/local/machine_facts.h"
#include "platform/management/local/smbios.h"
#include "platform/management/service/provider.h"

#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTest>
#include <unistd.h>

using namespace zarvik::wmi;

namespace {

std::vector<SWbemObject> instancesOf(const QString& className) {
    SWbemServices services = GetObject("winmgmts:{impersonationLevel=impersonate}!\\\\" +
                                       QHostInfo::localHostName() + "\\root\\cimv2");
    SWbemObjectSet set = services.ExecQuery("Select * from " + className, "WQL", 16);
    std::vector<SWbemObject> objects;
    const int count = set.Count();
    while (auto object = set.Next())
        objects.push_back(*object);
    if (int(objects.size()) != count)
        qFatal("Count and objects differ");
    return objects;
}

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

QByteArray fixture() {
    QFile file(QFINDTESTDATA("data/smbios_memory.bin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first value of a key in /proc/cpuinfo.
QString cpuInfoValue(const QByteArray& key) {
    for (const QByteArray& line : fileText("/proc/cpuinfo").split('\n')) {
        if (line.startsWith(key) && line.mid(key.size()).trimmed().startsWith(':'))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return {};
}

QVariant u64(quint64 value) {
    return QVariant(value);
}

}  // namespace

class TestMachine : public QObject {
    Q_OBJECT
private slots:
    void smbiosFixture();
    void smbiosRejects_data();
    void smbiosRejects();
    void smbiosEveryPrefixIsSafe();
    void prettyName_data();
    void prettyName();
    void cpuList_data();
    void cpuList();
    void architecture_data();
    void architecture();
    void chassis_data();
    void chassis();
    void operatingSystem();
    void processors();
    void computerSystem();
    void physicalMemory();
    void unknownPropertyRaises_data();
    void unknownPropertyRaises();
};

void TestMachine::smbiosFixture() {
    const QByteArray table = fixture();
    QVERIFY(!table.isEmpty());
    const auto devices = parseMemoryDevices(table);
    QVERIFY(devices);
    QCOMPARE(devices->size(), 3u);

    const MemoryDevice& ddr4 = devices->at(0);
    QCOMPARE(ddr4.capacity, 16ull << 30);
    QCOMPARE(ddr4.manufacturer, QStringLiteral("Samsung"));
    QCOMPARE(ddr4.serialNumber, QStringLiteral("  12345678 "));
    QCOMPARE(ddr4.speed, 3200u);
    QCOMPARE(ddr4.memoryType, 0x1Au);
    QCOMPARE(ddr4.totalWidth, 72u);

    const MemoryDevice& ddr5 = devices->at(1);
    QCOMPARE(ddr5.capacity, 64ull << 30);
    QCOMPARE(ddr5.manufacturer, std::nullopt);
    QCOMPARE(ddr5.serialNumber, QStringLiteral("S2"));
    QCOMPARE(ddr5.speed, 8000u);
    QCOMPARE(ddr5.memoryType, 0x22u);
    QCOMPARE(ddr5.totalWidth, std::nullopt);

    const MemoryDevice& old = devices->at(2);
    QCOMPARE(old.capacity, 512u << 10);
    QCOMPARE(old.speed, std::nullopt);
    QCOMPARE(old.manufacturer, std::nullopt);
    QCOMPARE(old.memoryType, std::nullopt);
}

void TestMachine::smbiosRejects_data() {
    QTest::addColumn<QByteArray>("table");
    const QByteArray table = fixture();
    QTest::newRow("cut in a formatted area") << table.left(10);
    QTest::newRow("cut in a string set") << table.left(0x60);
    QTest::newRow("length below header") << QByteArray("\x11\x02\x00\x00\x00\x00", 6);
    QTest::newRow("length past end") << QByteArray("\x11\x40\x00\x00\x00\x00", 6);
    QTest::newRow("no closing NULs") << QByteArray("\x11\x04\x00\x00"
                                                   "abc",
                                                   7);
}

void TestMachine::smbiosRejects() {
    QFETCH(QByteArray, table);
    QVERIFY(!parseMemoryDevices(table));
}

void TestMachine::smbiosEveryPrefixIsSafe() {
    const QByteArray table = fixture();
    QCOMPARE(parseMemoryDevices(QByteArray())->size(), 0u);
    for (qsizetype size = 0; size <= table.size(); ++size) {
        // Copies, so that a read past the end is caught by the sanitizer build.
        const QByteArray prefix = table.left(size);
        const auto devices = parseMemoryDevices(prefix);
        if (devices)
            QVERIFY(devices->size() <= 3);
    }
}

void TestMachine::prettyName_data() {
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("name");
    QTest::newRow("double quoted")
        << QByteArray("NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n") << "Debian GNU/Linux 12";
    QTest::newRow("single quoted") << QByteArray("PRETTY_NAME='Arch Linux'") << "Arch Linux";
    QTest::newRow("bare") << QByteArray("PRETTY_NAME=Gentoo") << "Gentoo";
    QTest::newRow("escapes") << QByteArray(R"(PRETTY_NAME="a \"b\" \\ \$c")") << R"(a "b" \ $c)";
    QTest::newRow("missing") << QByteArray("NAME=x\n") << QString();
}

void TestMachine::prettyName() {
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, name);
    QCOMPARE(zarvik::wmi::prettyName(osRelease).value_or(QString()), name);
}

void TestMachine::cpuList_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QList<int>>("cpus");
    QTest::newRow("range") << QByteArray("0-3\n") << QList<int>{0, 1, 2, 3};
    QTest::newRow("mixed") << QByteArray("0,2-3,7") << QList<int>{0, 2, 3, 7};
    QTest::newRow("single") << QByteArray("0") << QList<int>{0};
    QTest::newRow("garbage") << QByteArray("x,3-1,-4,5") << QList<int>{5};
}

void TestMachine::cpuList() {
    QFETCH(QByteArray, list);
    QFETCH(QList<int>, cpus);
    QCOMPARE(parseCpuList(list), cpus);
}

void TestMachine::architecture_data() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("is64");
    QTest::newRow("x86_64") << "x86_64" << u64(9) << "x64-based PC" << true;
    QTest::newRow("i686") << "i686" << u64(0) << "X86-based PC" << false;
    QTest::newRow("aarch64") << "aarch64" << u64(12) << "ARM64-based PC" << true;
    QTest::newRow("armv7l") << "armv7l" << u64(5) << "ARM-based PC" << false;
    QTest::newRow("riscv64") << "riscv64" << QVariant() << "riscv64-based PC" << true;
}

void TestMachine::architecture() {
    QFETCH(QString, machine);
    QFETCH(QVariant, code);
    QFETCH(QString, type);
    QFETCH(bool, is64);
    const auto actual = architectureCode(machine);
    QCOMPARE(actual ? u64(*actual) : QVariant(), code);
    QCOMPARE(systemType(machine), type);
    QCOMPARE(is64BitMachine(machine), is64);
}

void TestMachine::chassis_data() {
    QTest::addColumn<int>("chassis");
    QTest::addColumn<quint64>("pcSystemType");
    QTest::newRow("desktop") << 3 << quint64(1);
    QTest::newRow("tower") << 7 << quint64(1);
    QTest::newRow("laptop") << 9 << quint64(2);
    QTest::newRow("notebook") << 10 << quint64(2);
    QTest::newRow("rack mount") << 23 << quint64(4);
    QTest::newRow("other") << 1 << quint64(0);
    QTest::newRow("unknown") << 2 << quint64(0);
}

void TestMachine::chassis() {
    QFETCH(int, chassis);
    QFETCH(quint64, pcSystemType);
    QCOMPARE(zarvik::wmi::pcSystemType(chassis), pcSystemType);
}

void TestMachine::operatingSystem() {
    const std::vector<SWbemObject> objects = instancesOf("Win32_OperatingSystem");
    QCOMPARE(objects.size(), 1u);
    const SWbemObject& os = objects.front();
    QByteArray osRelease = fileText("/etc/os-release");
    if (osRelease.isEmpty())
        osRelease = fileText("/usr/lib/os-release");
    const auto pretty = zarvik::wmi::prettyName(osRelease);
    QCOMPARE(os.Get("Caption"), pretty ? QVariant(*pretty) : QVariant());
    QCOMPARE(os.Get("Version").toString(), QSysInfo::kernelVersion());
    QCOMPARE(os.Get("Version").toString(),
             QString::fromUtf8(fileText("/proc/sys/kernel/osrelease")));
    QCOMPARE(os.Get("BuildNumber").toString(),
             QString::fromUtf8(fileText("/proc/sys/kernel/version")));
    QCOMPARE(os.Get("CSName").toString(), QHostInfo::localHostName());
    QCOMPARE(os.Get("OSArchitecture").toString(), sizeof(void*) == 8 ? "64-bit" : "32-bit");
    QCOMPARE(os.Get("OSType"), u64(36));
    QCOMPARE(os.Get("ServicePackMajorVersion"), u64(0));
    QCOMPARE(os.Get("ServicePackMinorVersion"), u64(0));
    QVERIFY(os.Get("BuildType").isNull());
    QVERIFY(os.Get("OSProductsuite").isNull());
}

void TestMachine::processors() {
    QSet<QByteArray> packageIds;
    const QList<int> online = parseCpuList(fileText("/sys/devices/system/cpu/online"));
    for (int cpu : online)
        packageIds.insert(fileText(
            QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/physical_package_id").arg(cpu)));
    const QByteArray maxFreq =
        fileText(QStringLiteral("/sys/devices/system/cpu/cpu%1/cpufreq/cpuinfo_max_freq")
                     .arg(online.value(0)));

    const std::vector<SWbemObject> objects = instancesOf("Win32_Processor");
    QCOMPARE(objects.size(), std::size_t(packageIds.size()));
    quint64 logical = 0;
    for (const SWbemObject& cpu : objects) {
        const quint64 threads = cpu.Get("NumberOfLogicalProcessors").toULongLong();
        logical += threads;
        QVERIFY(cpu.Get("NumberOfCores").toULongLong() >= 1);
        QVERIFY(cpu.Get("NumberOfCores").toULongLong() <= threads);
        QCOMPARE(cpu.Get("AddressWidth"), u64(sizeof(void*) * 8));
        QVERIFY(cpu.Get("DataWidth") == u64(64) || cpu.Get("DataWidth") == u64(32));
    }
    QCOMPARE(logical, quint64(online.size()));
    const SWbemObject& first = objects.front();
    QCOMPARE(first.Get("MaxClockSpeed"),
             maxFreq.isEmpty() ? QVariant() : u64(maxFreq.toULongLong() / 1000));
#if defined(__x86_64__)
    QCOMPARE(first.Get("Manufacturer").toString(), cpuInfoValue("vendor_id"));
    QCOMPARE(first.Get("Name").toString(), cpuInfoValue("model name"));
    QCOMPARE(first.Get("Family"), u64(cpuInfoValue("cpu family").toULongLong()));
    QCOMPARE(first.Get("Architecture"), u64(9));
    QVERIFY(
        QRegularExpression("^[0-9A-F]{16}$").match(first.Get("ProcessorID").toString()).hasMatch());
    QVERIFY(first.Get("Description").toString().startsWith("x86_64 Family "));
#endif
}

void TestMachine::computerSystem() {
    const std::vector<SWbemObject> objects = instancesOf("Win32_ComputerSystem");
    QCOMPARE(objects.size(), 1u);
    const SWbemObject& system = objects.front();
    QCOMPARE(system.Get("NumberOfProcessors"), u64(instancesOf("Win32_Processor").size()));
    QCOMPARE(system.Get("NumberOfLogicalProcessors"), u64(::sysconf(_SC_NPROCESSORS_ONLN)));
    const QByteArray chassis = fileText("/sys/class/dmi/id/chassis_type");
    QCOMPARE(system.Get("PCSystemType"),
             chassis.isEmpty() ? QVariant() : u64(pcSystemType(chassis.toInt())));
#if defined(__x86_64__)
    QCOMPARE(system.Get("SystemType").toString(), "x64-based PC");
#endif
}

void TestMachine::physicalMemory() {
    const std::vector<SWbemObject> objects = instancesOf("Win32_PhysicalMemory");
    QVERIFY(!objects.empty());
    quint64 total = 0;
    for (const SWbemObject& module : objects) {
        QCOMPARE(module.Get("Name").toString(), "Physical Memory");
        total += module.Get("Capacity").toULongLong();
    }
    QFile dmi("/sys/firmware/dmi/tables/DMI");
    const auto devices =
        dmi.open(QIODevice::ReadOnly) ? parseMemoryDevices(dmi.readAll()) : std::nullopt;
    if (devices && !devices->empty()) {
        QCOMPARE(objects.size(), devices->size());
    } else {
        QCOMPARE(objects.size(), 1u);
        QVERIFY(objects.front().Get("Manufacturer").isNull());
        QVERIFY(objects.front().Get("SerialNumber").isNull());
        QVERIFY(objects.front().Get("Speed").isNull());
    }
    // Installed memory is at least what the kernel manages, and not wildly more.
    const quint64 memTotal = QString::fromUtf8(fileText("/proc/meminfo"))
                                 .section("MemTotal:", 1)
                                 .trimmed()
                                 .section(' ', 0, 0)
                                 .toULongLong() *
                             1024;
    QVERIFY2(total >= memTotal && total <= 2 * memTotal,
             qPrintable(QStringLiteral("%1 against MemTotal %2").arg(total).arg(memTotal)));
}

void TestMachine::unknownPropertyRaises_data() {
    QTest::addColumn<QString>("className");
    for (const char* name : {"Win32_OperatingSystem", "Win32_Processor", "Win32_ComputerSystem",
                             "Win32_PhysicalMemory"})
        QTest::newRow(name) << name;
}

void TestMachine::unknownPropertyRaises() {
    QFETCH(QString, className);
    const std::vector<SWbemObject> objects = instancesOf(className.toLower());
    QVERIFY(!objects.empty());
    QCOMPARE(objects.front().Class(), className);
    try {
        objects.front().Get("NoSuchProperty");
        QFAIL("no failure raised");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::NotFound);
    }
}

QTEST_GUILESS_MAIN(TestMachine)
#include "test_machine.moc"
