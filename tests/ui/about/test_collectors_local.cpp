// The collectors against this computer's own management service: what they store must be what
// the service delivers, in the text form the store keeps. The values themselves are checked on
// fixture machines by the local provider's tests.

#include "about_fixture.h"
#include "support/local_instances.h"
#include "ui/about/frm_about.h"

#include <QHostInfo>
#include <QLabel>
#include <QRegularExpression>

using namespace zarvik::test;
using namespace zarvik::wmi;
using namespace zarvik;
using namespace zarvik::ui;

namespace {

// The stored text of a value; absent (a null string) for Null.
QString stored(const QVariant& value) {
    // Null becomes a null string, so callers must test the result with isNull(); isEmpty() would
    // also match a text that was delivered empty.
    return value.isNull() ? QString() : value.toString();
}

// Stored key stem and the property it comes from, for the indexed rows.
using Rows = QList<QPair<QString, QString>>;

}  // namespace

// The collection runs once, in initTestCase(), and every test then only reads its results. The
// tests do not change the settings, so they can run in any order or alone.
class TestCollectorsLocal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { settings_.reset(); }

    void storesWhatTheServiceDelivers_data();
    void storesWhatTheServiceDelivers();
    void operatingSystemSpecialRows();
    void windowShowsTheStoredFacts();

private:
    std::unique_ptr<TemporarySettings> settings_;
    // Label texts copied before the form goes away: 0 is the Windows line, 1 the processor line, 2
    // the memory line.
    QStringList lines_;
};

// One showing's deferred step, as the window runs it, against the real service.
void TestCollectorsLocal::initTestCase() {
    // Must exist before the form's step runs, so that what the collectors write lands in the
    // temporary settings.
    settings_ = std::make_unique<TemporarySettings>();
    frmAbout form;
    // Called directly, so the test needs neither a shown window nor a running event loop.
    form.Timer1_Timer();
    // The labels are found by object name and the result is used at once, so a renamed label has
    // to be renamed here too.
    for (const char* name : {"lblWinName", "lblCPU", "lblMemory"})
        lines_ << form.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

void TestCollectorsLocal::storesWhatTheServiceDelivers_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("section");
    QTest::addColumn<Rows>("rows");
    // OSType and the joined service pack do not fit the pattern of one property per indexed key.
    // They are left out here, added to the expected keys by the test, and compared in
    // operatingSystemSpecialRows().
    QTest::newRow("operating system")
        << "Win32_OperatingSystem"
        << "WINinfo"
        << Rows{{"ComputerName", "CSName"},          {"Caption", "Caption"},
                {"BuildNumber", "BuildNumber"},      {"Version", "Version"},
                {"BuildType", "BuildType"},          {"OSProductSuite", "OSProductsuite"},
                {"OSArchitecture", "OSArchitecture"}};
    QTest::newRow("processors") << "Win32_Processor"
                                << "CPUinfo"
                                << Rows{{"Manufacturer", "Manufacturer"},
                                        {"Name", "Name"},
                                        {"Description", "Description"},
                                        {"ProcessorID", "ProcessorID"},
                                        {"Architecture", "Architecture"},
                                        {"AddressWidth", "AddressWidth"},
                                        {"NumberOfCores", "NumberOfCores"},
                                        {"DataWidth", "DataWidth"},
                                        {"Family", "Family"},
                                        {"MaximumClockSpeed", "MaxClockSpeed"}};
    QTest::newRow("computer system")
        << "Win32_ComputerSystem"
        << "PROCESSORSinfo"
        << Rows{{"NumberOfProcessors", "NumberOfProcessors"},
                {"NumberOfLogicalProcessors", "NumberOfLogicalProcessors"},
                {"PCSystemType", "PCSystemType"},
                {"SystemType", "SystemType"}};
    // The order of pairs is free in all these rows, because the expected keys are sorted before
    // they are compared.
    QTest::newRow("memory") << "Win32_PhysicalMemory"
                            << "MEMORYinfo"
                            << Rows{{"Capacity", "Capacity"},
                                    {"Manufacturer", "Manufacturer"},
                                    {"Name", "Name"},
                                    {"SerialNumber", "SerialNumber"},
                                    {"Speed", "Speed"},
                                    {"MemoryType", "MemoryType"},
                                    {"TotalWidth", "TotalWidth"}};
}

void TestCollectorsLocal::storesWhatTheServiceDelivers() {
    QFETCH(QString, className);
    QFETCH(QString, section);
    QFETCH(Rows, rows);
    const QMap<QString, QString> values = settings_->section(section);
    // The service is asked a second time, after the collection. The comparison relies on both
    // answers having the same values and the same object order.
    const std::vector<SWbemObject> objects = localInstancesOf(className);
    // With no objects the loop would compare nothing, and only Counter would be left to check.
    QVERIFY(!objects.empty());
    QCOMPARE(values.value(QStringLiteral("Counter")), QString::number(objects.size()));
    QStringList keys{QStringLiteral("Counter")};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        for (const auto& [stem, property] : rows) {
            // The vector counts from 0 and the keys from 1, so objects[0] is checked against
            // Capacity1 and its neighbours.
            const QString key = stem + QString::number(i + 1);
            const QString expected = stored(objects[i].Get(property));
            QCOMPARE(values.value(key), expected);
            // QString treats null and empty as equal, so the comparison above cannot tell a
            // missing key from one stored empty. This line does: the key must exist exactly when
            // the service gave a value.
            QCOMPARE(values.contains(key), !expected.isNull());
            if (!expected.isNull())
                keys << key;
        }
    }
    // Expected in every case, since neither key is among the rows above.
    if (className == QLatin1String("Win32_OperatingSystem"))
        keys << QStringLiteral("OSType") << QStringLiteral("ServicePackMajorVersion1");
    keys.sort();
    QCOMPARE(values.keys(), keys);
}

void TestCollectorsLocal::operatingSystemSpecialRows() {
    const QMap<QString, QString> values = settings_->section(QStringLiteral("WINinfo"));
    // OSType carries no index and would hold the last object's value, so comparing it with the
    // first object assumes a single operating system.
    const SWbemObject os = localInstancesOf(QStringLiteral("Win32_OperatingSystem")).front();
    QCOMPARE(values.value(QStringLiteral("OSType")), os.Get("OSType").toString());
    QCOMPARE(values.value(QStringLiteral("ServicePackMajorVersion1")),
             os.Get("ServicePackMajorVersion").toString() + u'.' +
                 os.Get("ServicePackMinorVersion").toString());
    // The kernel's build counter, a short number; Null (not stored) where the kernel has none.
    const QString build = values.value(QStringLiteral("BuildNumber1"));
    // A missing key passes; a stored build number must consist of digits from start to end.
    QVERIFY2(!values.contains(QStringLiteral("BuildNumber1")) ||
                 QRegularExpression(QStringLiteral("^[0-9]+$")).match(build).hasMatch(),
             qPrintable(build));
}

void TestCollectorsLocal::windowShowsTheStoredFacts() {
    const QMap<QString, QString> os = settings_->section(QStringLiteral("WINinfo"));
    // With caption C, version 6.1, service pack 1.0 and build 7601 the line reads "C [6.1]
    // ServicePack 1.0  Build: 7601", with two blanks before Build. A key that was not stored would
    // add empty text.
    QCOMPARE(lines_.value(0),
             os.value(QStringLiteral("Caption1")) + QStringLiteral(" [") +
                 os.value(QStringLiteral("Version1")) + QStringLiteral("] ServicePack ") +
                 os.value(QStringLiteral("ServicePackMajorVersion1")) +
                 QStringLiteral("  Build: ") + os.value(QStringLiteral("BuildNumber1")));
    // Only the fixed wording is checked here, as the numbers and names around it depend on the
    // computer.
    QVERIFY2(lines_.value(1).contains(QStringLiteral(" Logical Processor(s), Manufacturer: ")),
             qPrintable(lines_.value(1)));
    QVERIFY2(lines_.value(2).startsWith(QStringLiteral("Memory type: ")),
             qPrintable(lines_.value(2)));
    // "unknown" is what the size text says for a capacity it cannot read as a number, so it must
    // not appear for real modules.
    QVERIFY2(!lines_.value(2).contains(QStringLiteral("unknown")), qPrintable(lines_.value(2)));
}

// An application object is needed here as well, for the form and its labels.
QTEST_MAIN(TestCollectorsLocal)
#include "test_collectors_local.moc"
