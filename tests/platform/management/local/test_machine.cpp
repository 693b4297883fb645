/*
 * Checks how facts about a machine become the properties of SWbemObject lists. The text and number
 * parsers get literal input, and the SMBIOS parser gets a binary fixture as well as cut and
 * malformed tables. For the four object readers, a data function lists expected properties through
 * addRows(), and checkRow() then builds the row's MachineFacts, calls the reader and compares one
 * property. The last two tests go through localInstancesOf() to the computer they run on, so they
 * compare with what the kernel, Qt and sysconf report there instead of fixed values.
 */
#include "platform/management/local/machine_classes.h"
#include "platform/management/local/machine_facts.h"
#include "platform/management/local/smbios.h"
#include "platform/management/service/provider.h"
#include "support/local_instances.h"

#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>
#include <unistd.h>

using namespace zarvik::wmi;
using namespace zarvik::test;

namespace {

// An unreadable file and an empty one both give an empty array, so callers cannot tell them apart.
// Trimming drops the newline that ends kernel files, which would otherwise spoil an exact
// comparison.
QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Unlike fileText() this does not trim: the table is binary, and a byte at its end that happens to
// look like white space is still data. A missing fixture gives an empty array, which
// smbiosFixture() turns into a failure.
QByteArray fixture() {
    QFile file(QFINDTESTDATA("data/smbios_memory.bin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixes the variant's type to quint64. A plain QVariant(64) would hold an int, and checkRow()
// compares types before values, so such a row would fail although the number is right.
QVariant u64(quint64 value) {
    return QVariant(value);
}

// Expected value of a property that exists but has nothing to report. It is an invalid QVariant,
// so its type differs from that of an empty string or a zero, and checkRow() tells these apart.
const QVariant Null;

// The fixture machines below data/: their files, and what uname(), the host name and CPUID
// would say on them.
//   x86_two_packages: two Xeon packages of 2 cores x 2 threads, cpufreq, a server chassis and
//     an SMBIOS table with two modules and an empty socket.
//   arm64_plain: one ARM64 package of 4 cores, no cpufreq, no DMI; os-release only in
//     /usr/lib; memory from 4 blocks of 1 GiB.
//   x86_offline_cpus: two EPYC packages of cpus 0-3 and 4-7 with 3-5 offline, older topology
//     files (thread_siblings_list), a desktop chassis, no SMBIOS table (as for a user that is
//     not root) and no memory blocks, so MemTotal counts.
MachineFacts fixtureMachine(const QString& name) {
    // Keyed by the directory name below data/. The last entry of each value is the processor id;
    // arm64_plain has none, and its ProcessorID row therefore expects Null.
    static const QHash<QString, KernelNames> names = {
        {QStringLiteral("x86_two_packages"),
         {QStringLiteral("6.1.0-18-amd64"),
          QStringLiteral("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"),
          QStringLiteral("x86_64"), QStringLiteral("tower"), QStringLiteral("BFEBFBFF00050654")}},
        {QStringLiteral("arm64_plain"),
         {QStringLiteral("6.6.20+rpt-rpi-v8"),
          QStringLiteral("#1 SMP PREEMPT Debian 1:6.6.20-1+rpt1 (2024-03-07)"),
          QStringLiteral("aarch64"), QStringLiteral("pi"), std::nullopt}},
        {QStringLiteral("x86_offline_cpus"),
         {QStringLiteral("6.5.0-35-generic"),
          QStringLiteral("#35~22.04.1-Ubuntu SMP PREEMPT_DYNAMIC Tue May  7 09:00:52 UTC 2"),
          QStringLiteral("x86_64"), QStringLiteral("workstation"),
          QStringLiteral("178BFBFF00830F10")}},
    };
    // QFINDTESTDATA gives an empty string when the directory is not found.
    const QString root = QFINDTESTDATA("data/" + name);
    // Both halves have to exist, the directory and the kernel names, so a fixture added in only
    // one place stops here. qFatal ends the whole run; QVERIFY cannot be used because it returns
    // without a value and this function has to return one.
    if (root.isEmpty() || !names.contains(name))
        qFatal("No fixture machine %s", qPrintable(name));
    return MachineFacts(root, names.value(name));
}

// One object's expected properties, under the names the collectors read.
using Expected = QList<QPair<QString, QVariant>>;

// A row for every property of every expected object of a machine.
void addRows(const QString& machine, const QList<Expected>& objects) {
    // The row name counts objects from 1, while the index column counts from 0 because checkRow()
    // uses it for access. Two processors with 11 properties each make 22 rows, with names such as
    // "x86_two_packages 2 Family". An empty object list would add no rows and so check nothing.
    for (int index = 0; index < objects.size(); ++index) {
        for (const auto& [property, value] : objects[index])
            QTest::addRow("%s %d %s", qPrintable(machine), index + 1, qPrintable(property))
                << machine << int(objects.size()) << index << property << value;
    }
}

// Has to run before addRows(), which streams its values in exactly this order. The names and types
// must also agree with the QFETCH lines in checkRow(), since Qt Test looks columns up by name at
// run time.
void addColumns() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
}

// Text stays text and numbers stay numbers: the type counts as much as the value.
void checkRow(std::vector<SWbemObject> (*read)(const MachineFacts&)) {
    QFETCH(QString, machine);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    // The facts are built and read afresh for each row, so no row depends on what an earlier one
    // left behind.
    const std::vector<SWbemObject> objects = read(fixtureMachine(machine));
    // QCOMPARE leaves the function on a mismatch, so a reader that returns too few objects fails
    // here with both counts and does not reach at() with an index past the end.
    QCOMPARE(int(objects.size()), count);
    const QVariant actual = objects.at(std::size_t(index)).Get(property);
    // QVariant treats equal numbers of different types as equal, for example int 9 and quint64 9.
    // Only this line notices a reader that changes a property's type.
    QCOMPARE(actual.metaType(), value.metaType());
    QCOMPARE(actual, value);
}

}  // namespace

// Qt Test runs the private slots as tests and calls a slot named like the test plus _data first to
// get its rows. The two names have to stay in step, or the test runs without its data.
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
    void buildNumber_data();
    void buildNumber();
    void operatingSystem_data();
    // The body is only the reader to call; all expectations sit in the matching data function. The
    // three other readers below are tested the same way.
    void operatingSystem() { checkRow(operatingSystemObjects); }
    void processors_data();
    void processors() { checkRow(processorObjects); }
    void computerSystem_data();
    void computerSystem() { checkRow(computerSystemObjects); }
    void physicalMemory_data();
    void physicalMemory() { checkRow(physicalMemoryObjects); }
    void liveMachine();
    void unknownPropertyRaises_data();
    void unknownPropertyRaises();
};

void TestMachine::smbiosFixture() {
    const QByteArray table = fixture();
    QVERIFY(!table.isEmpty());
    const auto devices = parseMemoryDevices(table);
    // The parser returns an optional, so a rejected table is distinct from a table without memory
    // devices. The check has to precede every use of the list.
    QVERIFY(devices);
    QCOMPARE(devices->size(), 3u);

    // The devices are checked by position, so the parser has to keep the order of the table. The
    // serial number keeps its two leading spaces and the one at its end: the parser hands strings
    // on unedited.
    const MemoryDevice& ddr4 = devices->at(0);
    QCOMPARE(ddr4.capacity, 16ull << 30);
    QCOMPARE(ddr4.manufacturer, QStringLiteral("Samsung"));
    QCOMPARE(ddr4.serialNumber, QStringLiteral("  12345678 "));
    QCOMPARE(ddr4.speed, 3200u);
    QCOMPARE(ddr4.memoryType, 0x1Au);
    QCOMPARE(ddr4.totalWidth, 72u);

    // Missing details are nullopt, not zero or empty text, and one missing detail does not hide
    // the others: this device lacks a manufacturer and a total width but still has its serial
    // number, speed and type.
    const MemoryDevice& ddr5 = devices->at(1);
    QCOMPARE(ddr5.capacity, 64ull << 30);
    QCOMPARE(ddr5.manufacturer, std::nullopt);
    QCOMPARE(ddr5.serialNumber, QStringLiteral("S2"));
    QCOMPARE(ddr5.speed, 8000u);
    QCOMPARE(ddr5.memoryType, 0x22u);
    QCOMPARE(ddr5.totalWidth, std::nullopt);

    // Capacity is in bytes here too: 512u << 10 is 524288, half a mebibyte, where the devices
    // above are counted in gibibytes. Speed, manufacturer and type are all absent, yet the device
    // stays in the list.
    const MemoryDevice& old = devices->at(2);
    QCOMPARE(old.capacity, 512u << 10);
    QCOMPARE(old.speed, std::nullopt);
    QCOMPARE(old.manufacturer, std::nullopt);
    QCOMPARE(old.memoryType, std::nullopt);
}

void TestMachine::smbiosRejects_data() {
    QTest::addColumn<QByteArray>("table");
    const QByteArray table = fixture();
    // Ten bytes hold the four-byte structure header but not all of the area whose length it
    // announces.
    QTest::newRow("cut in a formatted area") << table.left(10);
    QTest::newRow("cut in a string set") << table.left(0x60);
    // The second byte is the structure's length, which includes the four-byte header, so 2 is
    // impossible. The explicit size 6 is needed because QByteArray would otherwise end the text at
    // the first NUL.
    QTest::newRow("length below header") << QByteArray("\x11\x02\x00\x00\x00\x00", 6);
    // Announces 0x40, that is 64 bytes, in a table of 6.
    QTest::newRow("length past end") << QByteArray("\x11\x40\x00\x00\x00\x00", 6);
    // The length 4 is valid, so the string set starts right after the header, but the two NULs
    // that should end it never come. The literal is split because "\x00abc" would be read as one
    // long hexadecimal escape; the size 7 is four header bytes plus three letters.
    QTest::newRow("no closing NULs") << QByteArray("\x11\x04\x00\x00"
                                                   "abc",
                                                   7);
}

void TestMachine::smbiosRejects() {
    QFETCH(QByteArray, table);
    // Rejection means no list at all. A parser that returned an empty list for these tables would
    // fail here.
    QVERIFY(!parseMemoryDevices(table));
}

void TestMachine::smbiosEveryPrefixIsSafe() {
    const QByteArray table = fixture();
    // No bytes at all is a valid table with no devices, unlike the broken ones in
    // smbiosRejects_data().
    QCOMPARE(parseMemoryDevices(QByteArray())->size(), 0u);
    // The bound is inclusive, so the complete table is the last prefix tried.
    for (qsizetype size = 0; size <= table.size(); ++size) {
        // Copies, so that a read past the end is caught by the sanitizer build.
        const QByteArray prefix = table.left(size);
        // A prefix may parse or be rejected, and both are accepted here; a cut can fall exactly
        // between two structures. What must hold is that a shorter table does not yield more than
        // the 3 devices of the complete one.
        const auto devices = parseMemoryDevices(prefix);
        if (devices)
            QVERIFY(devices->size() <= 3);
    }
}

void TestMachine::prettyName_data() {
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("name");
    // The NAME line comes first and ends in the same letters as the wanted key, so the key has to
    // be matched from the start of a line.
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
    // The qualified name is needed because this slot is itself called prettyName and hides the
    // function. A missing name is mapped to the empty string that its row expects.
    QCOMPARE(zarvik::wmi::prettyName(osRelease).value_or(QString()), name);
}

void TestMachine::cpuList_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QList<int>>("cpus");
    // The final newline is part of the input, as sysfs files end with one.
    QTest::newRow("range") << QByteArray("0-3\n") << QList<int>{0, 1, 2, 3};
    QTest::newRow("mixed") << QByteArray("0,2-3,7") << QList<int>{0, 2, 3, 7};
    QTest::newRow("single") << QByteArray("0") << QList<int>{0};
    // A bad entry is skipped without losing the rest: x is no number, 3-1 runs backwards and -4
    // has no start, which leaves only 5.
    QTest::newRow("garbage") << QByteArray("x,3-1,-4,5") << QList<int>{5};
}

void TestMachine::cpuList() {
    QFETCH(QByteArray, list);
    QFETCH(QList<int>, cpus);
    QCOMPARE(parseCpuList(list), cpus);
}

void TestMachine::architecture_data() {
    QTest::addColumn<QString>("machine");
    // A variant rather than a number, so that a machine without a code can be expressed as an
    // invalid value.
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("is64");
    QTest::newRow("x86_64") << "x86_64" << u64(9) << "x64-based PC" << true;
    QTest::newRow("i686") << "i686" << u64(0) << "X86-based PC" << false;
    QTest::newRow("aarch64") << "aarch64" << u64(12) << "ARM64-based PC" << true;
    QTest::newRow("armv7l") << "armv7l" << u64(5) << "ARM-based PC" << false;
    // An architecture without a code of its own still gets a system type, made from the machine
    // name, and is still recognised as 64-bit.
    QTest::newRow("riscv64") << "riscv64" << QVariant() << "riscv64-based PC" << true;
}

void TestMachine::architecture() {
    QFETCH(QString, machine);
    QFETCH(QVariant, code);
    QFETCH(QString, type);
    QFETCH(bool, is64);
    const auto actual = architectureCode(machine);
    // Wraps the optional code in the same type that the rows use, with nullopt becoming the
    // invalid variant.
    QCOMPARE(actual ? u64(*actual) : QVariant(), code);
    QCOMPARE(systemType(machine), type);
    QCOMPARE(is64BitMachine(machine), is64);
}

void TestMachine::chassis_data() {
    QTest::addColumn<int>("chassis");
    QTest::addColumn<quint64>("pcSystemType");
    // Several chassis numbers share one result: 3 and 7 both give 1, and 9 and 10 both give 2.
    // Chassis 1 and 2, the rows called other and unknown, give 0 instead of a guess.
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
    // Qualified because QFETCH has just declared a local variable with the function's name.
    QCOMPARE(zarvik::wmi::pcSystemType(chassis), pcSystemType);
}

void TestMachine::buildNumber_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::newRow("debian") << "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
                            << "1";
    // The number ends at the first character that is not a digit, so "#35~22.04.1-Ubuntu" gives 35
    // and the release behind the tilde is ignored.
    QTest::newRow("ubuntu") << "#35~22.04.1-Ubuntu SMP PREEMPT_DYNAMIC Tue May  7"
                            << "35";
    QTest::newRow("alone") << "#107"
                           << "107";
    // A null QString marks the rows in which no number may be found. The hash has to be the first
    // character and a digit has to follow it at once, which is why "# SMP" and "SMP #2" give
    // nothing.
    QTest::newRow("no hash") << "SMP PREEMPT_DYNAMIC Mon Jan  1" << QString();
    QTest::newRow("hash without number") << "# SMP" << QString();
    QTest::newRow("hash alone") << "#" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("number later") << "SMP #2" << QString();
}

void TestMachine::buildNumber() {
    QFETCH(QString, version);
    QFETCH(QString, build);
    const std::optional<QString> actual = kernelBuildNumber(version);
    // Compared separately because value_or() below would let an optional that holds an empty
    // string pass for a missing number.
    QCOMPARE(actual.has_value(), !build.isNull());
    QCOMPARE(actual.value_or(QString()), build);
}

void TestMachine::operatingSystem_data() {
    addColumns();
    // Four values vary between the machines. The other six are the same on all three, including
    // "64-bit" for the ARM machine, whose architecture is not named in this property.
    const auto linuxSystem = [](const char* host, const char* caption, const char* build,
                                const char* release) {
        return Expected{
            {"CSName", QString(host)},
            {"Caption", QString(caption)},
            {"BuildNumber", QString(build)},
            {"Version", QString(release)},
            {"BuildType", Null},
            {"OSProductsuite", Null},
            {"OSArchitecture", QString("64-bit")},
            {"OSType", u64(36)},
            {"ServicePackMajorVersion", u64(0)},
            {"ServicePackMinorVersion", u64(0)},
        };
    };
    addRows("x86_two_packages",
            {linuxSystem("tower", "Debian GNU/Linux 12 (bookworm)", "1", "6.1.0-18-amd64")});
    addRows("arm64_plain",
            {linuxSystem("pi", "Debian GNU/Linux 12 (bookworm) arm64", "1", "6.6.20+rpt-rpi-v8")});
    // Build 35 is the counter at the start of this machine's version text in fixtureMachine(),
    // "#35~22.04.1-Ubuntu ...", just as "#1 SMP ..." gives 1 for the two others.
    addRows("x86_offline_cpus",
            {linuxSystem("workstation", "Ubuntu 22.04.4 LTS", "35", "6.5.0-35-generic")});
}

void TestMachine::processors_data() {
    addColumns();
    const auto x86 = [](const char* vendor, const char* name, const char* description,
                        const char* id, quint64 cores, quint64 logical, quint64 family,
                        quint64 mhz) {
        return Expected{
            {"Manufacturer", QString(vendor)},
            {"Name", QString(name)},
            {"Description", QString(description)},
            {"ProcessorID", QString(id)},
            {"Architecture", u64(9)},
            {"AddressWidth", u64(64)},
            {"NumberOfCores", u64(cores)},
            {"NumberOfLogicalProcessors", u64(logical)},
            {"DataWidth", u64(64)},
            {"Family", u64(family)},
            {"MaxClockSpeed", u64(mhz)},
        };
    };
    const char* xeon = "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz";
    // The packages differ in stepping and clock speed, so a reader that described the first
    // package twice would fail. The id is the same for both because KernelNames holds one per
    // machine. Two cores with two threads each give 4 logical processors.
    addRows("x86_two_packages", {x86("GenuineIntel", xeon, "x86_64 Family 6 Model 85 Stepping 4",
                                     "BFEBFBFF00050654", 2, 4, 6, 3900),
                                 x86("GenuineIntel", xeon, "x86_64 Family 6 Model 85 Stepping 7",
                                     "BFEBFBFF00050654", 2, 4, 6, 2800)});
    // Null for the id follows from the nullopt in fixtureMachine(), and Null for the clock speed
    // from the lack of cpufreq. Without threads, 4 cores are also 4 logical processors.
    addRows("arm64_plain", {{
                               {"Manufacturer", QString("ARM")},
                               {"Name", Null},
                               {"Description", QString("aarch64 Part 0xd08 Revision 3")},
                               {"ProcessorID", Null},
                               {"Architecture", u64(12)},
                               {"AddressWidth", u64(64)},
                               {"NumberOfCores", u64(4)},
                               {"NumberOfLogicalProcessors", u64(4)},
                               {"DataWidth", u64(64)},
                               {"Family", Null},
                               {"MaxClockSpeed", Null},
                           }});
    const char* epyc = "AMD EPYC 7302 16-Core Processor";
    // Only online cpus count. With 3-5 offline, the first package keeps 0-2, one full pair and one
    // cpu whose sibling is off: 2 cores, 3 threads. The second keeps 6 and 7, which share a core:
    // 1 core, 2 threads.
    addRows("x86_offline_cpus", {x86("AuthenticAMD", epyc, "x86_64 Family 23 Model 49 Stepping 0",
                                     "178BFBFF00830F10", 2, 3, 23, 3000),
                                 x86("AuthenticAMD", epyc, "x86_64 Family 23 Model 49 Stepping 1",
                                     "178BFBFF00830F10", 1, 2, 23, 3300)});
}

void TestMachine::computerSystem_data() {
    addColumns();
    // The chassis type is a variant so that a machine without DMI can expect Null. The logical
    // count is the sum over the packages in processors_data(): 4 + 4 = 8 and 3 + 2 = 5.
    const auto system = [](const char* name, quint64 packages, quint64 logical,
                           const QVariant& pcSystemType, const char* systemType) {
        return Expected{
            {"Name", QString(name)},
            {"NumberOfProcessors", u64(packages)},
            {"NumberOfLogicalProcessors", u64(logical)},
            {"PCSystemType", pcSystemType},
            {"SystemType", QString(systemType)},
        };
    };
    addRows("x86_two_packages", {system("tower", 2, 8, u64(4), "x64-based PC")});
    addRows("arm64_plain", {system("pi", 1, 4, Null, "ARM64-based PC")});
    addRows("x86_offline_cpus", {system("workstation", 2, 5, u64(1), "x64-based PC")});
}

void TestMachine::physicalMemory_data() {
    addColumns();
    const auto module = [](quint64 capacity, const QVariant& maker, const QVariant& serial,
                           const QVariant& speed, const QVariant& type, const QVariant& width) {
        return Expected{
            {"Capacity", u64(capacity)},
            {"Manufacturer", maker},
            {"Name", QString("Physical Memory")},
            {"SerialNumber", serial},
            {"Speed", speed},
            {"MemoryType", type},
            {"TotalWidth", width},
        };
    };
    // The empty socket in this table gives no object, so two are expected. The spaces around the
    // first serial number have to survive all the way to the property.
    addRows("x86_two_packages", {module(16ull << 30, QString("Samsung"), QString("  40E1A2B3 "),
                                        u64(2933), u64(26), u64(72)),
                                 module(8ull << 30, QString("Micron Technology"),
                                        QString("FF00AA11"), u64(2666), u64(26), u64(72))});
    // Without a table, one object stands for all of memory.
    addRows("arm64_plain", {module(4ull << 30, Null, Null, Null, Null, Null)});
    // MemTotal is given in units of 1024 bytes: 16318480 * 1024 is 16710123520 bytes.
    addRows("x86_offline_cpus", {module(16318480ull * 1024, Null, Null, Null, Null, Null)});
}

// This computer through the service, as the collectors bind it: what holds on any machine.
void TestMachine::liveMachine() {
    const std::vector<SWbemObject> systems = localInstancesOf("Win32_OperatingSystem");
    QCOMPARE(systems.size(), 1u);
    const SWbemObject& os = systems.front();
    QCOMPARE(os.Get("CSName").toString(), QHostInfo::localHostName());
    QCOMPARE(os.Get("Version").toString(), QSysInfo::kernelVersion());
    // The whole uname -v text stays at hand for whoever shows it; the property is its counter.
    const QString version = QString::fromUtf8(fileText("/proc/sys/kernel/version"));
    // fileText() has trimmed the text from /proc, so the live names must not carry a newline at
    // the end either.
    QCOMPARE(liveKernelNames().version.value_or(QString()), version);
    // Not every kernel's version text starts with a counter, so a number is demanded only where
    // one is there to be read.
    if (QRegularExpression("^#[0-9]").match(version).hasMatch())
        QVERIFY(!os.Get("BuildNumber").isNull());
    const QVariant build = os.Get("BuildNumber");
    // Holds on any kernel: the property is either null or digits alone, never the longer version
    // text.
    QVERIFY2(build.isNull() || QRegularExpression("^[0-9]+$").match(build.toString()).hasMatch(),
             qPrintable(build.toString()));
    if (QFile::exists("/etc/os-release") || QFile::exists("/usr/lib/os-release"))
        QVERIFY(!os.Get("Caption").toString().isEmpty());
    QCOMPARE(os.Get("OSArchitecture").toString(), sizeof(void*) == 8 ? "64-bit" : "32-bit");

    const std::vector<SWbemObject> processors = localInstancesOf("Win32_Processor");
    QVERIFY(!processors.empty());
    quint64 logical = 0;
    // Adds up the threads of all packages for the comparison with the system's own count below,
    // and checks what holds for one package alone, such as having no more cores than threads.
    for (const SWbemObject& cpu : processors) {
        const quint64 threads = cpu.Get("NumberOfLogicalProcessors").toULongLong();
        logical += threads;
        QVERIFY(cpu.Get("NumberOfCores").toULongLong() >= 1);
        QVERIFY(cpu.Get("NumberOfCores").toULongLong() <= threads);
        QCOMPARE(cpu.Get("AddressWidth"), u64(sizeof(void*) * 8));
        QVERIFY(cpu.Get("DataWidth") == u64(64) || cpu.Get("DataWidth") == u64(32));
    }
    // Counts online processors only, so a reader that included offline ones would give too large a
    // sum.
    QCOMPARE(logical, quint64(::sysconf(_SC_NPROCESSORS_ONLN)));
    const SWbemObject& first = processors.front();
    // Virtual machines often have no cpufreq, so the speed is checked only where the kernel offers
    // it.
    if (QFile::exists("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))
        QVERIFY(first.Get("MaxClockSpeed").toULongLong() >= 1);
#if defined(__x86_64__)
    // Limited to x86 because other processors may lack these properties: the arm64_plain rows
    // expect Null for name and family.
    QVERIFY(!first.Get("Manufacturer").toString().isEmpty());
    QVERIFY(!first.Get("Name").toString().isEmpty());
    QVERIFY(!first.Get("Family").isNull());
    QCOMPARE(first.Get("Architecture"), u64(9));
    // CPUID is asked of the processor itself, so only this machine shows it.
    QVERIFY(
        QRegularExpression("^[0-9A-F]{16}$").match(first.Get("ProcessorID").toString()).hasMatch());
    QVERIFY(first.Get("Description").toString().startsWith("x86_64 Family "));
#endif

    const std::vector<SWbemObject> computers = localInstancesOf("Win32_ComputerSystem");
    QCOMPARE(computers.size(), 1u);
    const SWbemObject& system = computers.front();
    QCOMPARE(system.Get("Name").toString(), QHostInfo::localHostName());
    // Ties the classes together: the computer has to report as many packages as there were
    // processor objects, and on the next line the same sum of threads.
    QCOMPARE(system.Get("NumberOfProcessors"), u64(processors.size()));
    QCOMPARE(system.Get("NumberOfLogicalProcessors"), u64(logical));
    // Null exactly when the kernel has no chassis file, so a missing file must not turn into the
    // number 0.
    QCOMPARE(system.Get("PCSystemType").isNull(), !QFile::exists("/sys/class/dmi/id/chassis_type"));
#if defined(__x86_64__)
    QCOMPARE(system.Get("SystemType").toString(), "x64-based PC");
#endif

    const std::vector<SWbemObject> modules = localInstancesOf("Win32_PhysicalMemory");
    // Holds without a readable SMBIOS table too, as on an ordinary user's account, since one
    // object then stands for all of memory.
    QVERIFY(!modules.empty());
    quint64 total = 0;
    for (const SWbemObject& module : modules) {
        QCOMPARE(module.Get("Name").toString(), "Physical Memory");
        total += module.Get("Capacity").toULongLong();
    }
    // Installed memory is at least what the kernel manages, and not wildly more.
    const quint64 memTotal = QString::fromUtf8(fileText("/proc/meminfo"))
                                 .section("MemTotal:", 1)
                                 .trimmed()
                                 .section(' ', 0, 0)
                                 .toULongLong() *
                             1024;
    // The lower bound includes equality because without SMBIOS data or memory blocks the total is
    // MemTotal itself. For "MemTotal: 16318480 kB" the code above cuts out 16318480 and multiplies
    // it by 1024.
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
    // Asks in lower case while the next check expects the usual spelling back, so class lookup
    // ignores case and the object still reports its proper name.
    const std::vector<SWbemObject> objects = localInstancesOf(className.toLower());
    QVERIFY(!objects.empty());
    QCOMPARE(objects.front().Class(), className);
    try {
        // Has to throw. If it returns, QFAIL ends the test as failed; a null result would not do,
        // because null already means a known property without a value.
        objects.front().Get("NoSuchProperty");
        QFAIL("no failure raised");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::NotFound);
    }
}

// Creates only a QCoreApplication, so the tests need no display. The moc file has to be included
// after the class because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMachine)
#include "test_machine.moc"
