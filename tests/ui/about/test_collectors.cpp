/*
 * Runs the form's four collectors against in-memory management services and checks what they leave
 * in the settings store. Apart from the moniker check, a test prepares objects, passes a provider
 * to collect(), and then reads either the settings section or the provider's call log.
 * RecordingProvider serves the order test, while the others use the fixture's provider, which can
 * also be told to fail. Sections hold a Counter plus keys with a 1-based object index, and the
 * stem lists with standardKeys() spell out that layout. The settings are made anew for every test
 * row, so values carry over only between collect() calls within one test.
 */
#include "about_fixture.h"
#include "ui/about/frm_about.h"
#include "ui/about/system_info_collector.h"

#include <QHostInfo>

using namespace zarvik::test;
using namespace zarvik::wmi;
using namespace zarvik;
using namespace zarvik::ui;

namespace {

// The test table carries this as an int column, so a row converts it with int() and the test casts
// it back.
enum Collector { OperatingSystem, Processor, PhysicalMemory, ComputerSystem };

// Runs the chosen collectors in list order on a fresh form. The form lives for this call only, so
// whatever a second call finds from the first comes from the settings, not from form state. The
// override is declared before the form and therefore outlives it.
void collect(const std::shared_ptr<WbemProvider>& provider,
             QList<Collector> which = {OperatingSystem, Processor, PhysicalMemory,
                                       ComputerSystem}) {
    ScopedProviderOverride route(provider);
    frmAbout form;
    form.AppName = Module1::AppName;
    for (Collector collector : which) {
        switch (collector) {
        case OperatingSystem:
            form.CollectOperatingSystemInfo();
            break;
        case Processor:
            form.CollectProcessorInfo();
            break;
        case PhysicalMemory:
            form.CollectPhysicalMemoryInfo();
            break;
        case ComputerSystem:
            form.CollectComputerSystemInfo();
            break;
        }
    }
}

// Appends the object's index to each stem: {"Capacity", "Speed"} with index 2 gives Capacity2 and
// Speed2.
QStringList indexed(const QStringList& stems, int index) {
    QStringList keys;
    for (const QString& stem : stems)
        keys << stem + QString::number(index);
    return keys;
}

// These are stems of stored keys, not property names: ComputerName is filled from CSName. OSType
// is left out because it is stored without an index, so standardKeys() adds it separately.
const QStringList OperatingSystemStems = {
    "ComputerName", "Caption",        "BuildNumber",    "Version",
    "BuildType",    "OSProductSuite", "OSArchitecture", "ServicePackMajorVersion"};
// MaximumClockSpeed is stored from the property MaxClockSpeed, so this list cannot double as the
// list of expected reads.
const QStringList ProcessorStems = {
    "Manufacturer", "Name",          "Description", "ProcessorID", "Architecture",
    "AddressWidth", "NumberOfCores", "DataWidth",   "Family",      "MaximumClockSpeed"};
// Here key stems and property names agree, and the read-order test uses this list as its expected
// reads. Its order therefore matters, although standardKeys() sorts it.
const QStringList MemoryStems = {"Capacity", "Manufacturer", "Name",      "SerialNumber",
                                 "Speed",    "MemoryType",   "TotalWidth"};
// Also used as the expected reads of the computer system collector, so keep it in reading order.
const QStringList ComputerSystemStems = {"NumberOfProcessors", "NumberOfLogicalProcessors",
                                         "PCSystemType", "SystemType"};

// Works on its own copy, so the caller's list keeps its order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The keys each section holds after one collection on the standard machine.
QStringList standardKeys(const QString& section) {
    QStringList keys = {QStringLiteral("Counter")};
    // A name that matches none of the three gets the computer system keys, so a mistyped section
    // is not reported here.
    if (section == u"WINinfo")
        keys << indexed(OperatingSystemStems, 1) << QStringLiteral("OSType");
    else if (section == u"CPUinfo")
        keys << indexed(ProcessorStems, 1);
    else if (section == u"MEMORYinfo")
        keys << indexed(MemoryStems, 1) << indexed(MemoryStems, 2);
    else
        keys << indexed(ComputerSystemStems, 1);
    // QMap::keys() returns keys in ascending order, so the expected list must be sorted before the
    // two can be compared.
    return sorted(keys);
}

// A provider that logs every call the collectors make, to check the order of reads and what
// reaches the service.
class RecordingProvider : public WbemProvider {
public:
    explicit RecordingProvider(QList<MemoryObject> objects) : objects_(std::move(objects)) {}
    // The nested objects all write here through a reference to the provider, which puts binds,
    // queries, counts, steps and reads into one sequence in the order they happened.
    QStringList log;

    // Binding succeeds for any moniker. The returned services refer back to this provider without
    // owning it, so the provider has to outlive them; the test does this by holding its own
    // shared_ptr.
    std::shared_ptr<WbemServicesImpl> bind(const Moniker& moniker) override {
        log << QStringLiteral("Bind %1%2").arg(moniker.host, moniker.isLocal ? " local" : "");
        return std::make_shared<Services>(*this);
    }

private:
    // One instance whose reads are logged. It keeps a copy of the fixture object, but the log it
    // writes to belongs to the provider.
    class Object : public WbemObjectImpl {
    public:
        Object(RecordingProvider& owner, MemoryObject object)
            : owner_(owner), object_(std::move(object)) {}
        QString className() const override { return object_.className; }
        QVariant property(const QString& name) const override {
            // Logged before the lookup, so a read that ends in an exception still shows. The name
            // is logged as the caller spelled it, which is why the expected reads say
            // OSProductsuite. The method is const, yet it may append because the reference leads
            // to a non-const provider.
            owner_.log << QStringLiteral("Get ") + name;
            for (const auto& [key, value] : object_.properties) {
                // Property names match regardless of case, so a collector may spell a name
                // differently from the fixture object.
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            }
            // An unknown property is an error, unlike a property that is present with a Null
            // value, which is returned as an invalid or null QVariant.
            throw WbemError::fromCode(WbemCode::NotFound, name);
        }

    private:
        RecordingProvider& owner_;
        MemoryObject object_;
    };

    // A forward-only result: position_ only grows, and asking for the count does not move it.
    class Set : public WbemObjectSetImpl {
    public:
        Set(RecordingProvider& owner, std::vector<SWbemObject> objects)
            : owner_(owner), objects_(std::move(objects)) {}
        int count() override {
            owner_.log << QStringLiteral("Count");
            return int(objects_.size());
        }
        std::optional<SWbemObject> next() override {
            owner_.log << QStringLiteral("Next");
            // The end is also found by a logged call, so a full walk over two objects leaves three
            // Next entries.
            if (position_ >= objects_.size())
                return std::nullopt;
            return objects_[position_++];
        }

    private:
        RecordingProvider& owner_;
        std::vector<SWbemObject> objects_;
        std::size_t position_ = 0;
    };

    class Services : public WbemServicesImpl {
    public:
        explicit Services(RecordingProvider& owner) : owner_(owner) {}
        // Only logs; the sink channel receives nothing. A collector that took this path would show
        // as an unexpected entry in the log.
        void instancesOfAsync(std::shared_ptr<SinkChannel>, const QString&) override {
            owner_.log << QStringLiteral("InstancesOfAsync");
        }
        SWbemObjectSet execQuery(const WqlQuery& query) override {
            owner_.log << QStringLiteral("ExecQuery %1").arg(query.className);
            std::vector<SWbemObject> matching;
            for (const MemoryObject& object : owner_.objects_) {
                // Class names are compared exactly, including case. Matches keep the order of the
                // provider's list, which decides the object that gets index 1.
                if (object.className == query.className)
                    matching.emplace_back(std::make_shared<Object>(owner_, object));
            }
            return SWbemObjectSet(std::make_shared<Set>(owner_, std::move(matching)));
        }

    private:
        RecordingProvider& owner_;
    };

    QList<MemoryObject> objects_;
};

}  // namespace

// Each test goes through the real form and the real settings code; only the management service is
// replaced.
class TestCollectors : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test function and again for every data row, so no row sees
    // keys written by another.
    void init() { settings_ = std::make_unique<TemporarySettings>(); }
    // Destroys the old settings before the next init(). Without this, the assignment there would
    // construct the new object while the old one still existed.
    void cleanup() { settings_.reset(); }

    void monikerNamesTheHostsDefaultNamespace();
    void readsInTableOrderFromTheLocalHost_data();
    void readsInTableOrderFromTheLocalHost();
    void writesExactlyTheKeysOfTheObjects_data();
    void writesExactlyTheKeysOfTheObjects();
    void storesTheTextAsDelivered_data();
    void storesTheTextAsDelivered();
    void joinsTheServicePack_data();
    void joinsTheServicePack();
    void skipsOnlyTheRowThatFails_data();
    void skipsOnlyTheRowThatFails();
    void fixedKeyKeepsTheLastObjectsValue();
    void emptyMemoryResultWritesOnlyTheCount();
    void failuresKeepEarlierValues_data();
    void failuresKeepEarlierValues();
    void removedModuleLeavesItsKeys();

private:
    std::unique_ptr<TemporarySettings> settings_;
};

void TestCollectors::monikerNamesTheHostsDefaultNamespace() {
    // The raw string keeps its backslashes as they are: two before the host name and one on either
    // side of root.
    QCOMPARE(zarvik::ui::systemInfoMoniker(QStringLiteral("PC1")),
             QStringLiteral(R"(winmgmts:{impersonationLevel=impersonate}!\\PC1\root\cimv2)"));
}

void TestCollectors::readsInTableOrderFromTheLocalHost_data() {
    QTest::addColumn<int>("collector");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("reads");  // of one object

    const auto row = [](const char* name, Collector collector, const char* className,
                        const QStringList& reads) {
        QTest::newRow(name) << int(collector) << QString::fromLatin1(className) << reads;
    };
    // Ten reads fill nine keys, because the major and minor service pack versions are joined into
    // one. OSType is read between the indexed rows, just before them.
    row("operating system", OperatingSystem, "Win32_OperatingSystem",
        {"CSName", "Caption", "BuildNumber", "Version", "BuildType", "OSProductsuite",
         "OSArchitecture", "OSType", "ServicePackMajorVersion", "ServicePackMinorVersion"});
    row("processor", Processor, "Win32_Processor",
        {"Manufacturer", "Name", "Description", "ProcessorID", "Architecture", "AddressWidth",
         "NumberOfCores", "DataWidth", "Family", "MaxClockSpeed"});
    row("memory", PhysicalMemory, "Win32_PhysicalMemory", MemoryStems);
    row("computer system", ComputerSystem, "Win32_ComputerSystem", ComputerSystemStems);
}

// Two objects of every class: the count is asked before the walk, and every read of the first
// object comes before any of the second.
void TestCollectors::readsInTableOrderFromTheLocalHost() {
    QFETCH(int, collector);
    QFETCH(QString, className);
    QFETCH(QStringList, reads);

    QList<MemoryObject> objects = standardMachine();
    // The standard machine brings two memory modules and one object of each other class, so these
    // three additions give every class two.
    objects << operatingSystem() << processor() << computerSystem();
    auto provider = std::make_shared<RecordingProvider>(objects);
    // With a single collector the log must hold exactly one bind and one query.
    collect(provider, {Collector(collector)});

    // The first Next fetches the first object; the loop below adds the reads of each object and
    // the Next that follows them.
    QStringList expected = {QStringLiteral("Bind %1 local").arg(QHostInfo::localHostName()),
                            QStringLiteral("ExecQuery %1").arg(className), QStringLiteral("Count"),
                            QStringLiteral("Next")};
    // For the processor row this makes 4 opening entries plus 2 x (10 reads + 1 Next), 26 in all.
    // The last Next is the one that finds the end.
    for (int object = 0; object < 2; ++object) {
        for (const QString& read : reads)
            expected << QStringLiteral("Get ") + read;
        expected << QStringLiteral("Next");
    }
    QCOMPARE(provider->log, expected);
}

void TestCollectors::writesExactlyTheKeysOfTheObjects_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("counter");

    const auto row = [](const char* section, const char* counter) {
        QTest::newRow(section) << QString::fromLatin1(section) << QString::fromLatin1(counter);
    };
    // Counter is the number of objects returned, so the two modules give 2. PROCESSORSinfo counts
    // computer system objects, not processors, hence its 1.
    row("WINinfo", "1");
    row("CPUinfo", "1");
    row("MEMORYinfo", "2");
    row("PROCESSORSinfo", "1");
}

void TestCollectors::writesExactlyTheKeysOfTheObjects() {
    QFETCH(QString, section);
    QFETCH(QString, counter);

    collect(providerWith(standardMachine()));
    const QMap<QString, QString> stored = settings_->section(section);
    // Comparing the whole key list catches surplus keys as well as missing ones.
    QCOMPARE(stored.keys(), standardKeys(section));
    QCOMPARE(stored.value(QStringLiteral("Counter")), counter);
}

void TestCollectors::storesTheTextAsDelivered_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const char* section, const char* key,
                        const char* expected) {
        QTest::newRow(name) << QString::fromLatin1(section) << QString::fromLatin1(key)
                            << QString::fromLatin1(expected);
    };
    // The expected texts are the service's own: blanks are not trimmed, codes stay numbers, and
    // capacities stay in bytes without scaling.
    row("computer name from CSName", "WINinfo", "ComputerName1", "PC1");
    row("trailing blank kept", "WINinfo", "Caption1", "Zarvik OS 12 ");
    row("product suite read case-blind", "WINinfo", "OSProductSuite1", "256");
    row("OSType without index", "WINinfo", "OSType", "18");
    row("service pack", "WINinfo", "ServicePackMajorVersion1", "3.0");
    row("leading blanks kept", "CPUinfo", "Name1", "   Zarvik Core @ 3.20GHz");
    row("identifier read case-blind", "CPUinfo", "ProcessorID1", "BFEBFBFF000306A9");
    row("code not turned into a name", "CPUinfo", "Architecture1", "9");
    row("clock speed from MaxClockSpeed", "CPUinfo", "MaximumClockSpeed1", "3201");
    row("capacity in bytes", "MEMORYinfo", "Capacity1", "8589934592");
    row("second module's capacity", "MEMORYinfo", "Capacity2", "4294967296");
    // Empty text is a value and gets its key, whereas Null leaves the key out.
    row("empty text stored", "MEMORYinfo", "Manufacturer2", "");
    row("zero", "MEMORYinfo", "MemoryType2", "0");
    row("second module's width", "MEMORYinfo", "TotalWidth2", "72");
    row("system type", "PROCESSORSinfo", "SystemType1", "x64-based PC");
    row("logical processors", "PROCESSORSinfo", "NumberOfLogicalProcessors1", "8");
}

void TestCollectors::storesTheTextAsDelivered() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    collect(providerWith(standardMachine()));
    const QMap<QString, QString> stored = settings_->section(section);
    // QMap::value() returns an empty string for a missing key, so without this check the row with
    // the empty manufacturer would pass even if nothing had been stored.
    QVERIFY2(stored.contains(key), qPrintable(key));
    QCOMPARE(stored.value(key), expected);
}

void TestCollectors::joinsTheServicePack_data() {
    QTest::addColumn<QVariant>("major");
    QTest::addColumn<QVariant>("minor");
    QTest::addColumn<QString>("expected");

    // The dot is always written and a Null part adds nothing to it, so 1 and Null give "1." and
    // two Nulls give ".". A Null therefore does not drop this key as it does for other rows.
    QTest::newRow("3 and 0") << integer(3) << integer(0) << QStringLiteral("3.0");
    QTest::newRow("both Null") << QVariant() << QVariant() << QStringLiteral(".");
    QTest::newRow("minor Null") << integer(1) << QVariant() << QStringLiteral("1.");
    QTest::newRow("major Null") << QVariant() << integer(2) << QStringLiteral(".2");
}

void TestCollectors::joinsTheServicePack() {
    QFETCH(QVariant, major);
    QFETCH(QVariant, minor);
    QFETCH(QString, expected);

    MemoryObject os = operatingSystem();
    setValue(os, QStringLiteral("ServicePackMajorVersion"), major);
    setValue(os, QStringLiteral("ServicePackMinorVersion"), minor);
    collect(providerWith({os}), {OperatingSystem});
    // The default text tells a missing key apart in the failure message, since no row expects it.
    QCOMPARE(settings_->section(QStringLiteral("WINinfo"))
                 .value(QStringLiteral("ServicePackMajorVersion1"), QStringLiteral("absent")),
             expected);
}

void TestCollectors::skipsOnlyTheRowThatFails_data() {
    QTest::addColumn<int>("object");  // index into the standard machine
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");

    const auto row = [](const char* name, int object, const char* property, const char* how,
                        const char* section, const char* key) {
        QTest::newRow(name) << object << QString::fromLatin1(property) << QString::fromLatin1(how)
                            << QString::fromLatin1(section) << QString::fromLatin1(key);
    };
    // The standard machine holds the operating system at 0, the processor at 1, the memory modules
    // at 2 and 3, and the computer system at 4.
    row("Null identifier", 1, "ProcessorId", "null", "CPUinfo", "ProcessorID1");
    row("no logical processors", 4, "NumberOfLogicalProcessors", "missing", "PROCESSORSinfo",
        "NumberOfLogicalProcessors1");
    row("failing read of the first capacity", 2, "Capacity", "failing", "MEMORYinfo", "Capacity1");
    row("Null OSType", 0, "OSType", "null", "WINinfo", "OSType");
    // A missing minor version drops the whole joined key, although the major version could be
    // read. A Null minor version would instead have given "3.".
    row("no minor version", 0, "ServicePackMinorVersion", "missing", "WINinfo",
        "ServicePackMajorVersion1");
    // The first and last reads of an object are tried too, to show that the rows after or before
    // the skipped one are still written.
    row("Null first row", 0, "CSName", "null", "WINinfo", "ComputerName1");
    row("Null last row", 1, "MaxClockSpeed", "null", "CPUinfo", "MaximumClockSpeed1");
}

void TestCollectors::skipsOnlyTheRowThatFails() {
    QFETCH(int, object);
    QFETCH(QString, property);
    QFETCH(QString, how);
    QFETCH(QString, section);
    QFETCH(QString, key);

    QList<MemoryObject> machine = standardMachine();
    MemoryObject& target = machine[object];
    // Three ways for a read to yield nothing: a Null value, a property that does not exist, and a
    // read that fails. All are expected to have the same effect. Any other word in the column is
    // treated as failing.
    if (how == u"null")
        setValue(target, property, QVariant());
    else if (how == u"missing")
        removeValue(target, property);
    else
        target.failingProperties.insert(property);
    collect(providerWith(machine));

    // Only the one key may be gone. Counter stays in the list, because it counts objects and not
    // the rows that could be read.
    QStringList expected = standardKeys(section);
    expected.removeOne(key);
    QCOMPARE(settings_->section(section).keys(), expected);
}

// OSType has no index, so both objects write the same key and the later 16 is what remains, while
// ComputerName1 and ComputerName2 stand side by side.
void TestCollectors::fixedKeyKeepsTheLastObjectsValue() {
    MemoryObject second = operatingSystem();
    setValue(second, QStringLiteral("CSName"), QStringLiteral("PC2"));
    setValue(second, QStringLiteral("OSType"), integer(16));
    collect(providerWith({operatingSystem(), second}), {OperatingSystem});

    const QMap<QString, QString> stored = settings_->section(QStringLiteral("WINinfo"));
    QCOMPARE(stored.value(QStringLiteral("Counter")), QStringLiteral("2"));
    QCOMPARE(stored.value(QStringLiteral("ComputerName1")), QStringLiteral("PC1"));
    QCOMPARE(stored.value(QStringLiteral("ComputerName2")), QStringLiteral("PC2"));
    QCOMPARE(stored.value(QStringLiteral("OSType")), QStringLiteral("16"));
    QVERIFY(!stored.contains(QStringLiteral("OSType1")));
}

// No modules still means a section: Counter is written as 0 and no indexed key follows.
void TestCollectors::emptyMemoryResultWritesOnlyTheCount() {
    collect(providerWith({operatingSystem(), processor(), computerSystem()}));
    const QMap<QString, QString> stored = settings_->section(QStringLiteral("MEMORYinfo"));
    QCOMPARE(stored.keys(), QStringList{QStringLiteral("Counter")});
    QCOMPARE(stored.value(QStringLiteral("Counter")), QStringLiteral("0"));
}

// A first collection on the standard machine, then a second on a changed one that fails as
// the row says: what the second may and may not change.
void TestCollectors::failuresKeepEarlierValues_data() {
    QTest::addColumn<QString>("failure");
    // MEMORYinfo after the second collection ("absent": not stored).
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("capacity1");
    QTest::addColumn<QString>("capacity2");
    QTest::addColumn<QString>("capacity3");

    const auto row = [](const char* name, const char* failure, const char* counter,
                        const char* capacity1, const char* capacity2, const char* capacity3) {
        QTest::newRow(name) << QString::fromLatin1(failure) << QString::fromLatin1(counter)
                            << QString::fromLatin1(capacity1) << QString::fromLatin1(capacity2)
                            << QString::fromLatin1(capacity3);
    };
    // Binding and querying come before any write, so Counter and both capacities keep the values
    // of the first collection.
    row("service cannot be bound", "bind", "2", "8589934592", "4294967296", "absent");
    row("query fails", "query", "2", "8589934592", "4294967296", "absent");
    // Counter keeps the old 2 while all three rows are written, so after this failure it is lower
    // than the highest stored index.
    row("count fails, rows still written", "count", "2", "1", "2", "3");
    // Counter is written before the walk and already says 3. Only the first object arrives, so
    // Capacity1 becomes 1, Capacity2 keeps its old value and Capacity3 never appears.
    row("walk ends after the first object", "fetch", "3", "1", "4294967296", "absent");
    row("walk cannot start", "start", "3", "8589934592", "4294967296", "absent");
}

void TestCollectors::failuresKeepEarlierValues() {
    QFETCH(QString, failure);
    QFETCH(QString, counter);
    QFETCH(QString, capacity1);
    QFETCH(QString, capacity2);
    QFETCH(QString, capacity3);

    auto provider = providerWith(standardMachine());
    collect(provider);
    // Taken after the first collection, so that a later comparison covers every section of the
    // file and not just the memory one.
    const QByteArray before = settings_->fileBytes();

    // Clears every class, not just memory. The new modules have capacities 1, 2 and 3, which
    // cannot be mistaken for the old byte counts, so a stored value shows which collection wrote
    // it.
    provider->clearObjects();
    for (int n = 1; n <= 3; ++n) {
        MemoryObject module = memoryModule(n);
        setValue(module, QStringLiteral("Capacity"), unsignedInteger(quint64(n)));
        provider->addObject(module);
    }
    const WbemError error = WbemError::fromCode(WbemCode::AccessDenied);
    // The number given to setFetchFailure() is how many objects arrive before the error: 1
    // replaces the first row, 0 replaces none. A word other than the first four counts as "start".
    if (failure == u"bind")
        provider->setBindFailure(error);
    else if (failure == u"query")
        provider->setQueryFailure(error);
    else if (failure == u"count")
        provider->setCountFailure(error);
    else if (failure == u"fetch")
        provider->setFetchFailure(1, error);
    else
        provider->setFetchFailure(0, error);
    collect(provider);

    if (failure == u"bind" || failure == u"query")
        QCOMPARE(settings_->fileBytes(), before);  // not one section written
    const QMap<QString, QString> stored = settings_->section(QStringLiteral("MEMORYinfo"));
    QCOMPARE(stored.value(QStringLiteral("Counter")), counter);
    QCOMPARE(stored.value(QStringLiteral("Capacity1")), capacity1);
    QCOMPARE(stored.value(QStringLiteral("Capacity2")), capacity2);
    QCOMPARE(stored.value(QStringLiteral("Capacity3"), QStringLiteral("absent")), capacity3);
}

// A smaller machine does not shrink the section: the keys of module 2 stay, and only Counter tells
// that they no longer belong to a present module.
void TestCollectors::removedModuleLeavesItsKeys() {
    auto provider = providerWith(standardMachine());
    collect(provider);

    provider->clearObjects();
    MemoryObject module = memoryModule(1);
    // 16 x 1024^3, a value beyond 32 bits and different from the first collection's, so it proves
    // that Capacity1 was rewritten.
    setValue(module, QStringLiteral("Capacity"), unsignedInteger(17179869184));
    provider->addObject(module);
    // Only the memory collector runs, since the provider no longer holds objects of the other
    // classes.
    collect(provider, {PhysicalMemory});

    const QMap<QString, QString> stored = settings_->section(QStringLiteral("MEMORYinfo"));
    QCOMPARE(stored.value(QStringLiteral("Counter")), QStringLiteral("1"));
    QCOMPARE(stored.value(QStringLiteral("Capacity1")), QStringLiteral("17179869184"));
    // Still the full set for two modules: Counter plus 2 x 7 keys.
    QCOMPARE(stored.keys(), standardKeys(QStringLiteral("MEMORYinfo")));
    QCOMPARE(stored.value(QStringLiteral("Capacity2")), QStringLiteral("4294967296"));
    QCOMPARE(stored.value(QStringLiteral("SerialNumber2")), QStringLiteral("0002"));
}

// Creates the application object that the form, a widget, needs. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCollectors)
#include "test_collectors.moc"
