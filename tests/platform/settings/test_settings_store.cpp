// The settings store on real files: what one run writes, the same run, a new store object and a
// new process read back.

#include "platform/settings/ini_format.h"
#include "platform/settings/settings_store.h"
#include "platform/text/byte_text.h"
#include "standard_error.h"
#include "support/probe.h"
#include "support/temp_config_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace zarvik::settings;
using namespace zarvik::test;

using zarvik::settings::resetStoreCache;
using zarvik::settings::settingsFilePath;

namespace {

const QString App = QStringLiteral("ZarvikV1");
const QString Main = QStringLiteral("Main");

// Gives a marker text when the file cannot be opened, so that a missing file is not mistaken for
// an empty one in a comparison.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Makes the folders above path first, so that a test can place a settings file before the store
// has made its folder. An existing file is truncated. The QFile is closed on return, so the bytes
// are there for the store and for another process.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

// 100 KB that mixes every kind of character the file format has to escape.
QString largeValue() {
    const QString piece = QStringLiteral(" a,b;c#d=e\"f\\g\th\ni@j čř✓ ");
    QString text;
    // Whole pieces are added until the text has at least 102,400 UTF-16 units, so it may end
    // slightly above that. The file holds more bytes than this, because the non-ASCII letters and
    // the escapes take more than one byte each.
    while (text.size() < 100 * 1024)
        text += piece;
    return text;
}

// What the program wrote before its settings had a format of their own: QSettings' INI files,
// with text that holds U+FEFF stored as its UTF-8 bytes.
QByteArray writtenByQSettings(const QString& path, const QList<QPair<QString, QString>>& values) {
    // QSettings merges into a file that is already there, so keys left from an earlier call would
    // show up in the result.
    QFile::remove(path);
    {
        // The inner block has to end before the bytes are read: QSettings writes its pending
        // changes at the latest when it is destroyed.
        QSettings settings(path, QSettings::IniFormat);
        for (const auto& [address, value] : values) {
            // A QByteArray value makes QSettings write its @ByteArray form instead of plain text.
            if (value.contains(QChar(0xFEFF)))
                settings.setValue(address, value.toUtf8());
            else
                settings.setValue(address, value);
        }
    }
    return readBytes(path);
}

// What a save has to leave unchanged. The first two fields describe the link itself, the others
// the file behind it. For a path that does not exist the defaults stay, and these look like a file
// of root's with no permissions.
struct FileFacts {
    bool isLink = false;
    QString linkTarget;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// Takes two paths because the link and its file are examined differently: lstat looks at the link
// itself, while stat would follow it. When the settings file is no link, both paths are the same
// and isLink stays false.
FileFacts factsOf(const QString& link, const QString& file) {
    FileFacts facts;
    struct stat info {};
    if (::lstat(QFile::encodeName(link).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        facts.isLink = true;
        facts.linkTarget = QFileInfo(link).symLinkTarget();
    }
    if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
        facts.owner = info.st_uid;
        facts.group = info.st_gid;
        // Drops the bits for the kind of file and keeps the permissions: 0100640 for a regular
        // file becomes 0640.
        facts.mode = info.st_mode & 07777;
    }
    return facts;
}

}  // namespace

// Tests the store through its public calls on files in a temporary configuration home. Most values
// are looked at from up to three sides: through the store as it stands, after resetStoreCache,
// which forces a new read of the file, and through probe, which stands for another process. A
// value that lived only in memory would pass the first and fail the others.
class SettingsStoreTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function and each of its data rows, so
    // no row finds the files of the one before.
    void init() { home_ = std::make_unique<TempConfigHome>(); }
    void cleanup() { home_.reset(); }

    void valueComesBackAsWritten_data();
    void valueComesBackAsWritten();
    void missingValueGivesExactlyTheDefault_data();
    void missingValueGivesExactlyTheDefault();
    void eachSaveIsOnDiskWhenItReturns();
    void triplesAreSeparate();
    void fileLivesUnderConfigHome_data();
    void fileLivesUnderConfigHome();
    void damagedFileIsKeptAsideBeforeTheFirstWrite_data();
    void damagedFileIsKeptAsideBeforeTheFirstWrite();
    void unreadableEntryIsKeptAsideBeforeTheFirstWrite();
    void fileWithoutReadPermissionIsKeptAside();
    void earlierKeptCopyIsNotOverwritten();
    void unwritableFolderKeepsValuesInMemory();
    void unsavedValuesReachTheDiskWithTheNextSave();
    void damagedFileWithoutRoomBesideItIsLeftAlone();
    void handEditedValuesReadBackAsTheirText_data();
    void handEditedValuesReadBackAsTheirText();
    void handWrittenFilesAreRead_data();
    void handWrittenFilesAreRead();
    void bytesThatAreNotUtf8StayAsTheyWere_data();
    void bytesThatAreNotUtf8StayAsTheyWere();
    void fileKeptAsideIsReportedOnce();
    void filesOfEarlierBuildsReadBackTheSame();
    void writesWhatQSettingsWrites();
    void everyWrittenTextReadsBack();
    void fileWithByteOrderMarkIsRead();
    void symbolicLinkAndOwnerAreKept_data();
    void symbolicLinkAndOwnerAreKept();
    void danglingLinkIsNotFollowed();
    void everyNameThatReadsIsWrittenSoThatItReadsBack_data();
    void everyNameThatReadsIsWrittenSoThatItReadsBack();
    void everyNameReadsBackAsItWasWritten();
    void fileBeyondTheBoundIsNotRead();
    void fileOfManyKeysReadsAndSaves();

private:
    // Asked anew at each call rather than kept, since the path depends on the configuration home,
    // which init replaces for each row.
    QString file() const { return settingsFilePath(App); }
    std::unique_ptr<TempConfigHome> home_;
};

void SettingsStoreTest::valueComesBackAsWritten_data() {
    QTest::addColumn<QString>("value");
    // A null QString compares equal to an empty one, so this row does not tell the two apart. It
    // checks that a stored empty text is not taken for a missing key, which would give the
    // default.
    QTest::newRow("empty text is a value") << QString();
    QTest::newRow("blanks at both ends") << QStringLiteral("  both ends  ");
    QTest::newRow("only a blank") << QStringLiteral(" ");
    QTest::newRow("commas") << QStringLiteral("a, b,c,");
    QTest::newRow("quotes") << QStringLiteral("\"quoted\" and 'single' \"");
    // The text holds \x41, which would come back as the letter A if its backslashes were written
    // unescaped, and it ends in a backslash, right where the line of the file ends.
    QTest::newRow("backslashes") << QStringLiteral("C:\\dir\\ \\\\x41 end\\");
    QTest::newRow("semicolon") << QStringLiteral(";a;b ; c");
    QTest::newRow("hash") << QStringLiteral("#not a comment");
    QTest::newRow("equals") << QStringLiteral("=key=value==");
    QTest::newRow("leading at") << QStringLiteral("@Variant(QString)");
    QTest::newRow("only an at") << QStringLiteral("@");
    QTest::newRow("at invalid") << QStringLiteral("@Invalid()");
    // Written with a raw line break, this value would end after its first line and the rest would
    // be read as an entry of its own.
    QTest::newRow("section lookalike") << QStringLiteral("[Main]\nSecondsInterval=5");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\r\n");
    QTest::newRow("tabs") << QStringLiteral("\tin\tside\t");
    // The z after the null character shows whether the value is cut off there.
    QTest::newRow("control characters") << QStringLiteral("\x01\x1f\x7f") + QChar(0) + u'z';
    QTest::newRow("percent signs") << QStringLiteral("100% %20 %U010D");
    QTest::newRow("non-ASCII") << QStringLiteral("Žluťoučký kůň ✓ 😀 ščćđž ñ 日本");
    // The mark stands at the start, in the middle and at the end, because decoders often drop a
    // leading one.
    QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFa\"\"\uFEFFb\t\uFEFF");
    QTest::newRow("100 KB") << largeValue();
    // Other tests use this text as the default that means "not found". Here the default is another
    // one, so a stored XXX can be told from a missing key.
    QTest::newRow("sentinel") << QStringLiteral("XXX");
}

void SettingsStoreTest::valueComesBackAsWritten() {
    QFETCH(QString, value);
    const QString key = QStringLiteral("K");
    const QString other = QStringLiteral("written by another process");
    const QString fallback = QStringLiteral("default");

    // The fallback equals none of the values in the rows, so a lost value cannot pass for one that
    // was read. The same key is then read from the running store, from a fresh one and from
    // outside.
    QVERIFY(SaveSetting(App, Main, key, value));
    QCOMPARE(GetSetting(App, Main, key, fallback), value);
    resetStoreCache();
    QCOMPARE(GetSetting(App, Main, key, fallback), value);
    QCOMPARE(probe::get(App, Main, key, fallback), value);

    // Now the other direction: the second key is saved from outside, and the reset makes the store
    // read the file again. The first key has to be there still, so the outside save must have
    // added to the file and not replaced it.
    QVERIFY(probe::save(App, Main, other, value));
    resetStoreCache();
    QCOMPARE(GetSetting(App, Main, other, fallback), value);
    QCOMPARE(GetSetting(App, Main, key, fallback), value);
}

void SettingsStoreTest::missingValueGivesExactlyTheDefault_data() {
    QTest::addColumn<QByteArray>("content");  // of settings.ini; none when null
    QTest::addColumn<QString>("defaultValue");
    QTest::newRow("no file, sentinel") << QByteArray() << QStringLiteral("XXX");
    QTest::newRow("no file, empty") << QByteArray() << QString();
    QTest::newRow("no file, blanks") << QByteArray() << QStringLiteral("  d  ");
    QTest::newRow("other key") << QByteArray("[Main]\nOther=1\n") << QStringLiteral("XXX");
    QTest::newRow("other section") << QByteArray("[WINinfo]\nK=1\n") << QString();
    // An empty array made from a literal is not null, so this row creates a file of no bytes,
    // while the rows with QByteArray() create no file at all.
    QTest::newRow("empty file") << QByteArray("") << QStringLiteral("čř ✓");
}

void SettingsStoreTest::missingValueGivesExactlyTheDefault() {
    QFETCH(QByteArray, content);
    QFETCH(QString, defaultValue);
    if (!content.isNull())
        QVERIFY(writeBytes(file(), content));

    // The default has to come back to the character, blanks included: "  d  " must not be trimmed
    // to "d".
    QCOMPARE(GetSetting(App, Main, QStringLiteral("K"), defaultValue), defaultValue);
    QCOMPARE(probe::get(App, Main, QStringLiteral("K"), defaultValue), defaultValue);
    // Reading writes nothing.
    if (content.isNull())
        QVERIFY(!QFileInfo::exists(file()));
    else
        QCOMPARE(readBytes(file()), content);
}

void SettingsStoreTest::eachSaveIsOnDiskWhenItReturns() {
    const QString key = QStringLiteral("SecondsInterval");
    // The empty text comes last and replaces a 7. The key has to stay with an empty value; if the
    // save removed the key instead, the reads would give XXX.
    for (const QString& value : {QStringLiteral("30"), QStringLiteral("7"), QString()}) {
        QVERIFY(SaveSetting(App, Main, key, value));
        QCOMPARE(GetSetting(App, Main, key, QStringLiteral("XXX")), value);
        // No event loop has run since the save: the value is in the file already.
        QCOMPARE(probe::get(App, Main, key, QStringLiteral("XXX")), value);
    }
    // The write went through a temporary file and a lock, neither of which stays behind.
    QCOMPARE(QDir(QFileInfo(file()).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("settings.ini")});
}

// Four values share the key K, or differ from it only in case, and vary in application or section.
// Each must keep its own text, so keys are case-sensitive and a save in one section leaves the
// others alone.
void SettingsStoreTest::triplesAreSeparate() {
    const QString other = QStringLiteral("OtherApp");
    const QString key = QStringLiteral("K");
    QVERIFY(SaveSetting(App, Main, key, QStringLiteral("main")));
    QVERIFY(SaveSetting(App, QStringLiteral("WINinfo"), key, QStringLiteral("win")));
    QVERIFY(SaveSetting(other, Main, key, QStringLiteral("other app")));
    QVERIFY(SaveSetting(App, Main, QStringLiteral("k"), QStringLiteral("lower case")));

    QCOMPARE(probe::get(App, Main, key, QString()), QStringLiteral("main"));
    QCOMPARE(probe::get(App, QStringLiteral("WINinfo"), key, QString()), QStringLiteral("win"));
    QCOMPARE(probe::get(other, Main, key, QString()), QStringLiteral("other app"));
    QCOMPARE(probe::get(App, Main, QStringLiteral("k"), QString()), QStringLiteral("lower case"));
    // The exact list shows that nothing of the first application got into the second one's file.
    QCOMPARE(probe::keys(other), QStringList{QStringLiteral("Main/K")});
    QVERIFY(QFileInfo(settingsFilePath(other)).isFile());
}

void SettingsStoreTest::fileLivesUnderConfigHome_data() {
    QTest::addColumn<QString>("configHome");  // <tmp> is the temporary folder; "<unset>" unsets it
    QTest::addColumn<QString>("expected");    // relative to the temporary folder
    QTest::newRow("absolute") << QStringLiteral("<tmp>/xdg")
                              << QStringLiteral("xdg/ZarvikV1/settings.ini");
    QTest::newRow("empty") << QString() << QStringLiteral("home/.config/ZarvikV1/settings.ini");
    QTest::newRow("unset") << QStringLiteral("<unset>")
                           << QStringLiteral("home/.config/ZarvikV1/settings.ini");
    // The XDG base directory rules ask for an absolute path, so a relative one counts as if the
    // variable were not set and the path falls back to .config below HOME.
    QTest::newRow("relative is ignored")
        << QStringLiteral("xdg") << QStringLiteral("home/.config/ZarvikV1/settings.ini");
}

void SettingsStoreTest::fileLivesUnderConfigHome() {
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    const QString base = home_->path();
    ScopedEnvironmentVariable userHome("HOME");
    // HOME is moved into the temporary folder, so that the rows which fall back to it do not touch
    // the real settings of whoever runs the test.
    userHome.set(QFile::encodeName(base + QStringLiteral("/home")));
    if (configHome == QLatin1String("<unset>"))
        home_->unset();
    else
        home_->point(QString(configHome).replace(QLatin1String("<tmp>"), base));

    // Both calls depend on HOME and have to run before it is restored. Their results are kept and
    // compared afterwards.
    const QString path = settingsFilePath(App);
    const bool saved = SaveSetting(App, Main, QStringLiteral("K"), QStringLiteral("v"));
    userHome.restore();
    QCOMPARE(path, base + QLatin1Char('/') + expected);
    QVERIFY(saved);
    QVERIFY(QFileInfo(path).isFile());
}

void SettingsStoreTest::damagedFileIsKeptAsideBeforeTheFirstWrite_data() {
    QTest::addColumn<QByteArray>("content");
    // The reader rejects each of these when the file is opened.
    QTest::newRow("unclosed section") << QByteArray("[Main\nSecondsInterval=5\n");
    // The stray line stands between two good entries, and still neither of them may be used.
    QTest::newRow("line without equals sign")
        << QByteArray("[Main]\nSecondsInterval=5\nstray line\nNacinStartovanja=prompt\n");
    // The damage is in a section that the test never asks for. The file is refused as a whole, so
    // the good value in Main is not used either.
    QTest::newRow("other section damaged")
        << QByteArray("[Main]\nSecondsInterval=5\n[WINinfo]\nbroken\n");
    // The length has to be given because of the null bytes inside: without it the array would end
    // after its first 8 bytes instead of holding all 18.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR=\n", 18);
}

void SettingsStoreTest::damagedFileIsKeptAsideBeforeTheFirstWrite() {
    QFETCH(QByteArray, content);
    const QString seconds = QStringLiteral("SecondsInterval");
    const QString mode = QStringLiteral("NacinStartovanja");
    QVERIFY(writeBytes(file(), content));

    // A damaged file is not trusted, in this run, a new object or a new process.
    QCOMPARE(GetSetting(App, Main, seconds, QStringLiteral("XXX")), QStringLiteral("XXX"));
    resetStoreCache();
    // A fresh store reaches the same verdict, so the refusal comes from the file and not from
    // something remembered.
    QCOMPARE(GetSetting(App, Main, seconds, QStringLiteral("XXX")), QStringLiteral("XXX"));
    QCOMPARE(probe::get(App, Main, seconds, QStringLiteral("XXX")), QStringLiteral("XXX"));
    // Up to here there were only reads, and these must neither move nor change the file. It is set
    // aside by the first save.
    QCOMPARE(readBytes(file()), content);

    QVERIFY(SaveSetting(App, Main, mode, QStringLiteral("after")));
    // The save moves the old bytes to a name beside the file, unchanged, and starts a new file.
    QCOMPARE(readBytes(file() + QStringLiteral(".unreadable")), content);
    QCOMPARE(GetSetting(App, Main, mode, QStringLiteral("XXX")), QStringLiteral("after"));
    // Nothing is carried over from the damaged file: its 5 stays unread and the new file holds
    // just the key that was saved.
    QCOMPARE(GetSetting(App, Main, seconds, QStringLiteral("XXX")), QStringLiteral("XXX"));
    QCOMPARE(probe::keys(App), QStringList{QStringLiteral("Main/NacinStartovanja")});
    QCOMPARE(probe::get(App, Main, mode, QStringLiteral("XXX")), QStringLiteral("after"));
}

void SettingsStoreTest::unreadableEntryIsKeptAsideBeforeTheFirstWrite() {
    // In place of the file there is a folder, which no one can read as a file.
    QVERIFY(writeBytes(file() + QStringLiteral("/inside.txt"), "kept"));
    // A folder under the file's name reads like a file that cannot be used: the caller gets the
    // default.
    QCOMPARE(GetSetting(App, Main, QStringLiteral("K"), QStringLiteral("XXX")),
             QStringLiteral("XXX"));
    QCOMPARE(probe::get(App, Main, QStringLiteral("K"), QStringLiteral("XXX")),
             QStringLiteral("XXX"));

    QVERIFY(SaveSetting(App, Main, QStringLiteral("K"), QStringLiteral("v")));
    // The folder is moved together with what it holds. That frees the name, so a regular file can
    // take its place.
    QCOMPARE(readBytes(file() + QStringLiteral(".unreadable/inside.txt")), QByteArray("kept"));
    QVERIFY(QFileInfo(file()).isFile());
    QCOMPARE(probe::get(App, Main, QStringLiteral("K"), QStringLiteral("XXX")),
             QStringLiteral("v"));
}

void SettingsStoreTest::fileWithoutReadPermissionIsKeptAside() {
    // Permission bits do not keep root from reading, so the file would be read normally and
    // nothing would be set aside.
    if (geteuid() == 0)
        QSKIP("root reads every file");
    QVERIFY(writeBytes(file(), "[Main]\nK=old\n"));
    // The owner may write but not read, so this tests a file that is well formed and yet cannot be
    // opened for reading.
    QVERIFY(QFile::setPermissions(file(), QFile::WriteOwner));
    QCOMPARE(GetSetting(App, Main, QStringLiteral("K"), QStringLiteral("XXX")),
             QStringLiteral("XXX"));

    QVERIFY(SaveSetting(App, Main, QStringLiteral("K"), QStringLiteral("new")));
    const QString kept = file() + QStringLiteral(".unreadable");
    // The test gives itself the right to read the kept file, which had write permission only,
    // before comparing its bytes.
    QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(readBytes(kept), QByteArray("[Main]\nK=old\n"));
    QCOMPARE(probe::get(App, Main, QStringLiteral("K"), QString()), QStringLiteral("new"));
}

// When the name ending in .unreadable is taken, the file goes to the same name with .1 added.
// Reusing the first name would destroy what an earlier run had saved from loss.
void SettingsStoreTest::earlierKeptCopyIsNotOverwritten() {
    const QString kept = file() + QStringLiteral(".unreadable");
    QVERIFY(writeBytes(kept, "from an earlier run"));
    QVERIFY(writeBytes(file(), "[Main\n"));

    QVERIFY(SaveSetting(App, Main, QStringLiteral("K"), QStringLiteral("v")));
    QCOMPARE(readBytes(kept), QByteArray("from an earlier run"));
    QCOMPARE(readBytes(kept + QStringLiteral(".1")), QByteArray("[Main\n"));
    QCOMPARE(probe::get(App, Main, QStringLiteral("K"), QString()), QStringLiteral("v"));
}

void SettingsStoreTest::unwritableFolderKeepsValuesInMemory() {
    // A regular file where the configuration folder should be: no one, root included, can
    // create the store's folder below it.
    const QString blocker = home_->path() + QStringLiteral("/blocker");
    QVERIFY(writeBytes(blocker, "a file"));
    // The configuration home is now a path that is a regular file, so making a folder below it
    // fails.
    home_->point(blocker);

    QCOMPARE(GetSetting(App, Main, QStringLiteral("A"), QStringLiteral("XXX")),
             QStringLiteral("XXX"));
    // Each save reports failure, yet the value is kept for this run. A is saved twice, as 1 and
    // then as 3, and the later value has to win, while B in between stays as it is.
    QVERIFY(!SaveSetting(App, Main, QStringLiteral("A"), QStringLiteral("1")));
    QVERIFY(!SaveSetting(App, Main, QStringLiteral("B"), QStringLiteral("2")));
    QVERIFY(!SaveSetting(App, Main, QStringLiteral("A"), QStringLiteral("3")));
    QCOMPARE(GetSetting(App, Main, QStringLiteral("A"), QStringLiteral("XXX")),
             QStringLiteral("3"));
    QCOMPARE(GetSetting(App, Main, QStringLiteral("B"), QStringLiteral("XXX")),
             QStringLiteral("2"));

    // Nothing reached the disk: a new process sees the defaults.
    QCOMPARE(probe::get(App, Main, QStringLiteral("A"), QStringLiteral("XXX")),
             QStringLiteral("XXX"));
    // The file that stood in the way is left as it was; the store does not clear it to make room.
    QCOMPARE(readBytes(blocker), QByteArray("a file"));
}

void SettingsStoreTest::unsavedValuesReachTheDiskWithTheNextSave() {
    const QString blocker = home_->path() + QStringLiteral("/blocker");
    QVERIFY(writeBytes(blocker, "a file"));
    home_->point(blocker);
    QVERIFY(!SaveSetting(App, Main, QStringLiteral("A"), QStringLiteral("1")));

    // With the obstacle gone, the store can make its folder under the same name.
    QVERIFY(QFile::remove(blocker));
    // The caller saves only B here. A reaches the disk because a save also writes the values that
    // earlier failed saves left in memory, so the caller need not repeat them.
    QVERIFY(SaveSetting(App, Main, QStringLiteral("B"), QStringLiteral("2")));
    QCOMPARE(probe::get(App, Main, QStringLiteral("A"), QStringLiteral("XXX")),
             QStringLiteral("1"));
    QCOMPARE(probe::get(App, Main, QStringLiteral("B"), QStringLiteral("XXX")),
             QStringLiteral("2"));
}

void SettingsStoreTest::damagedFileWithoutRoomBesideItIsLeftAlone() {
    // The test relies on a folder without write permission, which does not stop root.
    if (geteuid() == 0)
        QSKIP("root may write into a read-only folder");
    const QByteArray content("[Main\nK=old\n");
    QVERIFY(writeBytes(file(), content));
    const QString folder = QFileInfo(file()).path();
    // Read and execute without write: the file in the folder can still be opened, but nothing can
    // be created, renamed or removed there, so it cannot be set aside.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    // All results are gathered before the folder becomes writable again, and checked only after
    // that. A failed check returns at once, and the temporary folder could then not be removed.
    const bool saved = SaveSetting(App, Main, QStringLiteral("K"), QStringLiteral("new"));
    const QString read = GetSetting(App, Main, QStringLiteral("K"), QStringLiteral("XXX"));
    const QByteArray onDisk = readBytes(file());
    const bool keptAside = QFileInfo::exists(file() + QStringLiteral(".unreadable"));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // As the damaged file could not be moved away, it must not be overwritten. The save fails, the
    // value is kept in memory, and the bytes on disk stay the old ones.
    QVERIFY(!saved);
    QCOMPARE(read, QStringLiteral("new"));
    QCOMPARE(onDisk, content);
    QVERIFY(!keptAside);
}

void SettingsStoreTest::handEditedValuesReadBackAsTheirText_data() {
    QTest::addColumn<QByteArray>("line");  // after "NacinStartovanja="
    QTest::addColumn<QString>("value");
    QTest::newRow("comma") << QByteArray("prompt, after") << "prompt, after";
    QTest::newRow("commas without blanks") << QByteArray("a,b,,c,") << "a,b,,c,";
    // QSettings would take this for a serialized value. Here it is plain text: the doubled
    // backslashes of the literal put single ones into the file, and they come back as typed.
    QTest::newRow("variant") << QByteArray("@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18QSize)")
                             << "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18QSize)";
    // Plain text too. A byte array that QSettings did write is decoded;
    // filesOfEarlierBuildsReadBackTheSame covers that with its U+FEFF value.
    QTest::newRow("byte array not written so")
        << QByteArray("@ByteArray(abc)") << "@ByteArray(abc)";
    QTest::newRow("invalid") << QByteArray("@Invalid()") << "@Invalid()";
    QTest::newRow("only an at") << QByteArray("@") << "@";
    // The quotes belong to the value here, whereas the row "quoted as the writer quotes" of a
    // later test loses them. So a pair of quotes around a value is not in itself enough for them
    // to be taken off.
    QTest::newRow("double quotes") << QByteArray("\"quoted\"") << "\"quoted\"";
    QTest::newRow("one double quote") << QByteArray("say \"hi") << "say \"hi";
    QTest::newRow("single quotes") << QByteArray("'single'") << "'single'";
    // Blanks and tabs on either side count as part of the value and are not trimmed.
    QTest::newRow("blanks around") << QByteArray("  padded\t ") << "  padded\t ";
    QTest::newRow("blank after equals sign") << QByteArray(" after") << " after";
    QTest::newRow("blanks inside") << QByteArray("a  b") << "a  b";
    QTest::newRow("backslashes") << QByteArray("C:\\new\\x41\\") << "C:\\new\\x41\\";
    QTest::newRow("semicolon") << QByteArray("a ; not a comment") << "a ; not a comment";
    QTest::newRow("equals signs") << QByteArray("a=b") << "a=b";
    QTest::newRow("percent") << QByteArray("100%") << "100%";
    QTest::newRow("empty") << QByteArray() << "";
    // The test adds "\n" after this text, so the line ends in CR LF and the CR is not part of the
    // value.
    QTest::newRow("line ends CRLF") << QByteArray("prompt\r") << "prompt";
}

// A value typed into the file is the text that stands there, also after another key is saved,
// as the settings dialog does, and in a new process.
void SettingsStoreTest::handEditedValuesReadBackAsTheirText() {
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    const QString mode = QStringLiteral("NacinStartovanja");
    QVERIFY(writeBytes(file(), "[Main]\nNacinStartovanja=" + line + "\nSecondsInterval=5\n"));
    QCOMPARE(GetSetting(App, Main, mode, QStringLiteral("XXX")), value);
    QCOMPARE(probe::get(App, Main, mode, QStringLiteral("XXX")), value);
    // Saving another key rewrites the file, so the typed value now passes through the writer too.
    // The reads after the reset see the written form, which may differ from what was typed but has
    // to mean the same text.
    QVERIFY(SaveSetting(App, Main, QStringLiteral("SecondsInterval"), QStringLiteral("7")));
    QVERIFY(!QFileInfo::exists(file() + QStringLiteral(".unreadable")));
    resetStoreCache();
    QCOMPARE(GetSetting(App, Main, mode, QStringLiteral("XXX")), value);
    QCOMPARE(probe::get(App, Main, mode, QStringLiteral("XXX")), value);
}

void SettingsStoreTest::handWrittenFilesAreRead_data() {
    QTest::addColumn<QByteArray>("content");
    // Builds the same three lines with the given line end, so that these rows differ in nothing
    // else.
    const auto lines = [](const char* end) {
        return QByteArray("[Main]") + end + "NacinStartovanja=prompt" + end + "SecondsInterval=5" +
               end;
    };
    QTest::newRow("LF") << lines("\n");
    QTest::newRow("CR LF") << lines("\r\n");
    QTest::newRow("CR alone") << lines("\r");
    // Takes off the last CR, so the last entry ends with the file instead of a line end.
    QTest::newRow("CR alone, no last line end") << lines("\r").chopped(1);
    QTest::newRow("mixed") << QByteArray("[Main]\r\nNacinStartovanja=prompt\rSecondsInterval=5\n");
    QTest::newRow("blank lines of CRs") << QByteArray("\r\r[Main]\r\r\rNacinStartovanja=prompt\r\r"
                                                      "SecondsInterval=5");
    // The commented 9 must not win over the 5 below it, and the indented comment holds an equals
    // sign yet is not an entry.
    QTest::newRow("hash comments")
        << QByteArray("# my notes\n[Main]\n#SecondsInterval=9\nNacinStartovanja=prompt\n"
                      "  # indented = note\nSecondsInterval=5\n");
    QTest::newRow("hash and semicolon comments, CR alone")
        << QByteArray("; one\r# two\r[Main]\rNacinStartovanja=prompt\r#\rSecondsInterval=5\r");
}

// Files written by hand, on other systems or with other editors: every value is read, and saving
// another key keeps them.
void SettingsStoreTest::handWrittenFilesAreRead() {
    QFETCH(QByteArray, content);
    const QString mode = QStringLiteral("NacinStartovanja");
    const QString seconds = QStringLiteral("SecondsInterval");
    QVERIFY(writeBytes(file(), content));
    QCOMPARE(GetSetting(App, Main, mode, QStringLiteral("XXX")), QStringLiteral("prompt"));
    QCOMPARE(GetSetting(App, Main, seconds, QStringLiteral("XXX")), QStringLiteral("5"));
    QCOMPARE(probe::get(App, Main, mode, QStringLiteral("XXX")), QStringLiteral("prompt"));

    QVERIFY(SaveSetting(App, QStringLiteral("Remote"), QStringLiteral("SshCommand"),
                        QStringLiteral("ssh")));
    QVERIFY(!QFileInfo::exists(file() + QStringLiteral(".unreadable")));
    // Each row ends in the same bytes, however its file began: LF line ends, sections in order
    // with an empty line between them, and no comments. The file is written from the values that
    // were read, not edited in place.
    QCOMPARE(readBytes(file()), QByteArray("[Main]\nNacinStartovanja=prompt\nSecondsInterval=5\n\n"
                                           "[Remote]\nSshCommand=ssh\n"));
}

void SettingsStoreTest::bytesThatAreNotUtf8StayAsTheyWere_data() {
    QTest::addColumn<QByteArray>("section");  // the section line
    QTest::addColumn<QByteArray>("entry");    // the line of the key
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");  // what the value stands for
    const QByteArray remote("[Remote]");
    const QString ssh = QStringLiteral("SshCommand");
    QTest::newRow("Latin-1 in a path")
        << remote << QByteArray("SshCommand=ssh -F /home/j\xf6rg/.ssh/cfg") << ssh
        << QByteArray("ssh -F /home/j\xf6rg/.ssh/cfg");
    // The literal is split because a hexadecimal escape takes in all the hex digits that follow,
    // and b is one of them.
    QTest::newRow("lone continuation byte") << remote
                                            << QByteArray("SshCommand=a\x80"
                                                          "b")
                                            << ssh
                                            << QByteArray("a\x80"
                                                          "b");
    QTest::newRow("sequence cut short")
        << remote << QByteArray("SshCommand=\xe2\x82 end") << ssh << QByteArray("\xe2\x82 end");
    QTest::newRow("overlong form")
        << remote << QByteArray("SshCommand=\xc0\xaf") << ssh << QByteArray("\xc0\xaf");
    // Decoded as UTF-8 regardless, these three bytes would give U+DCF6, the code point that stands
    // for the single byte F6. The file would then get back one byte instead of three, so each of
    // the three has to be kept by itself.
    QTest::newRow("encoded surrogate")
        << remote << QByteArray("SshCommand=\xed\xb3\xb6") << ssh << QByteArray("\xed\xb3\xb6");
    QTest::newRow("last byte") << remote << QByteArray("SshCommand=x\xff") << ssh
                               << QByteArray("x\xff");
    // The lone byte E9 stands between two valid pairs for the letter é. The neighbours must still
    // be read as letters.
    QTest::newRow("next to valid UTF-8") << remote << QByteArray("SshCommand=\xc3\xa9\xe9\xc3\xa9")
                                         << ssh << QByteArray("\xc3\xa9\xe9\xc3\xa9");
    // Here the quotes and the backslashes before the inner quotes are taken off, while the byte F6
    // inside them stays.
    QTest::newRow("quoted as the writer quotes")
        << remote << QByteArray("SshCommand=\"j\xf6rg, \\\"x\\\"\"") << ssh
        << QByteArray("j\xf6rg, \"x\"");
    // A stray byte is read as U+DC00 plus its value: E9 becomes U+DCE9. The same holds for keys
    // and section names as for values.
    QTest::newRow("in a key") << remote << QByteArray("K\xe9y=1")
                              << QStringLiteral("K") + QChar(0xDCE9) + u'y' << QByteArray("1");
    QTest::newRow("in a section name")
        << QByteArray("[R\xe9mote]") << QByteArray("SshCommand=v\xf6") << ssh
        << QByteArray("v\xf6");
}

// A byte that is not UTF-8 is read as the code point that stands for it (as in process names)
// and goes back into the file as that byte when any key is saved.
void SettingsStoreTest::bytesThatAreNotUtf8StayAsTheyWere() {
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, entry);
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    const QByteArray content = "[Main]\nSecondsInterval=5\n\n" + section + '\n' + entry + '\n';
    QVERIFY(writeBytes(file(), content));
    const QString sectionName = section == "[Remote]"
                                    ? QStringLiteral("Remote")
                                    : QStringLiteral("R") + QChar(0xDCE9) + QStringLiteral("mote");
    const QString value = GetSetting(App, sectionName, key, QStringLiteral("XXX"));
    // Turning the text back into bytes has to succeed and give the file's bytes; an empty optional
    // would fail the comparison.
    QCOMPARE(zarvik::text::encodeBytes(value), std::optional<QByteArray>(bytes));

    // The first save stores the 5 that is already there and the second adds a key. Neither
    // concerns the section with the odd bytes, which still has to come out unchanged.
    QVERIFY(SaveSetting(App, Main, QStringLiteral("SecondsInterval"), QStringLiteral("5")));
    QVERIFY(SaveSetting(App, Main, QStringLiteral("NacinStartovanja"), QStringLiteral("after")));
    QVERIFY(!QFileInfo::exists(file() + QStringLiteral(".unreadable")));
    // NacinStartovanja sorts before SecondsInterval, so the new key is expected above the old one.
    QCOMPARE(readBytes(file()), "[Main]\nNacinStartovanja=after\nSecondsInterval=5\n\n" + section +
                                    '\n' + entry + '\n');
    resetStoreCache();
    QCOMPARE(GetSetting(App, sectionName, key, QStringLiteral("XXX")), value);
    QCOMPARE(probe::get(App, sectionName, key, QStringLiteral("XXX")), value);
}

// The program tells the user once of every file it could not read and kept aside: the store
// reports it to whoever listens, also what happened before anyone did.
void SettingsStoreTest::fileKeptAsideIsReportedOnce() {
    // What earlier tests set aside is not this test's.
    setSetAsideListener([](const SetAsideFile&) {});
    // Reports wait until there is a listener and are then handed over at once, so the empty
    // listener has used up the old ones. Taking it off makes new reports wait again.
    setSetAsideListener(nullptr);
    QList<SetAsideFile> told;
    // The listener set below holds a reference to told. The guard is declared after told and so
    // runs before told is destroyed, also when a check fails and returns early.
    const auto listen = qScopeGuard([] { setSetAsideListener(nullptr); });
    QVERIFY(writeBytes(file(), "[Main\n"));
    QVERIFY(SaveSetting(App, Main, QStringLiteral("A"), QStringLiteral("1")));
    QVERIFY(SaveSetting(App, Main, QStringLiteral("B"), QStringLiteral("2")));
    // Two saves came before this, but only the first found a damaged file. The one waiting report
    // arrives while the listener is being set, so it can be counted right away.
    setSetAsideListener([&](const SetAsideFile& file) { told << file; });
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.front().path, file());
    QCOMPARE(told.front().keptAt, file() + QStringLiteral(".unreadable"));

    QVERIFY(SaveSetting(App, Main, QStringLiteral("C"), QStringLiteral("3")));
    QCOMPARE(told.size(), 1);
    // The file is damaged behind the store's back between two saves. The next save has to notice
    // that instead of relying on what it knows, and as the first kept name is taken, this copy
    // gets .1.
    QVERIFY(writeBytes(file(), "stray line\n"));
    QVERIFY(SaveSetting(App, Main, QStringLiteral("D"), QStringLiteral("4")));
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.back().keptAt, file() + QStringLiteral(".unreadable.1"));

    // A file that only could not be written is not damaged: nothing to tell.
    setSetAsideListener(nullptr);
    told.clear();
    // Saved while no one listens. A report, if there were one, would wait and arrive with the next
    // line.
    QVERIFY(SaveSetting(App, Main, QStringLiteral("E"), QStringLiteral("5")));
    setSetAsideListener([&](const SetAsideFile& file) { told << file; });
    QCOMPARE(told.size(), 0);
}

// Files that QSettings wrote hold quoting, escapes and "@" forms; they mean what they meant.
void SettingsStoreTest::filesOfEarlierBuildsReadBackTheSame() {
    // The digits after the null character, and the b after the control character, could be taken
    // for part of the escape before them. The first b is split off in the literal for the same
    // reason, since the C++ compiler would read it into \x01.
    const QList<QPair<QString, QString>> values = {
        {"Main/NacinStartovanja", "prompt, after"},
        {"Main/SecondsInterval", " 5 "},
        {"Main/TekuciPathPrograma", "C:\\dir\\ \"x\" ;=#"},
        {"Main/At", "@Variant(QSize)"},
        {"Main/Nul", QStringLiteral("a") + QChar(0) + "12"},
        {"Main/Bom", QStringLiteral("\uFEFFa\u00e9")},
        {"Main/Controls", "\x01"
                          "b\t\n\r\x7f"},
        {"WINinfo/Caption", QStringLiteral("Debian GNU/Linux 12 (bookworm) \u2713 \U0001F600")},
        {"Remote/SshCommand", "ssh -F '/home/me/my config'"},
    };
    // Written elsewhere: QSettings keeps what it parsed of a path for the life of the process.
    QVERIFY(writeBytes(file(), writtenByQSettings(home_->path() + "/old.ini", values)));
    for (const auto& [address, value] : values) {
        // The part before the first slash is the section and all the rest is the key.
        const QString section = address.section(u'/', 0, 0);
        const QString key = address.section(u'/', 1);
        QCOMPARE(GetSetting(App, section, key, QStringLiteral("XXX")), value);
    }
}

// Compares whole files, so the order of sections and keys, the empty lines, the quoting and the
// escapes all have to agree with QSettings. The last two entries cover names: one with characters
// that must be escaped in a key, and the section General, which needs a spelling of its own
// because [General] holds the keys of no section.
void SettingsStoreTest::writesWhatQSettingsWrites() {
    const QString other = home_->path() + QStringLiteral("/by-qsettings.ini");
    const QList<QPair<QString, QString>> values = {
        {"Main/SecondsInterval", "30"},
        {"Main/NacinStartovanja", ""},
        {"Main/TekuciPathPrograma", "/opt/zarvik dir/"},
        {"WINinfo/Caption", QStringLiteral("Debian \u2713")},
        {"CPUinfo/Name", " Intel(R), 8 cores "},
        {"MEMORYinfo/Text", "@at\\x1 \"q\" ;"},
        {"Main/Nul", QStringLiteral("n") + QChar(0) + "ab"},
        {"Main/Bom", QStringLiteral("\uFEFFb\x01")},
        {"Main/Key with blank%", "k"},
        {"General/K", "group named General"},
    };
    for (const auto& [address, value] : values)
        QVERIFY(SaveSetting(App, address.section(u'/', 0, 0), address.section(u'/', 1), value));
    QCOMPARE(readBytes(file()), writtenByQSettings(other, values));
}

// Texts made of what the format quotes, escapes or reads specially, in any order.
void SettingsStoreTest::everyWrittenTextReadsBack() {
    // Chosen so that neighbours can change each other's meaning. After U+DCC3, U+DCA9 would be
    // written as two bytes that read back as the one letter é, which is another text. After
    // U+D800, U+DC00 makes a valid surrogate pair, though each alone is not a character.
    const QString pieces[] = {
        "a", " ", "\t", ",", ";", "=", "\"", "'", "\\", "@", "@@", "x", "0", "f", "7", "\n", "\r",
        "\x01", "\x1f", "\x7f", "%", "#", "[", "]", "(", ")", "@String(", "@ByteArray(",
        "@Variant(", "\\x41", "\\0", QString(QChar(0)), QStringLiteral("\u00e9"),
        QStringLiteral("\uFEFF"), QStringLiteral("\uFFFD"), QStringLiteral("\U0001F600"),
        // bytes that are not UTF-8, alone and in runs that would be
        // (U+DCC3 U+DCA9 stand for the bytes of "é"), and lone
        // surrogates that stand for no byte
        QString(QChar(0xDCF6)), QString(QChar(0xDCC3)), QString(QChar(0xDCA9)),
        QString(QChar(0xDC80)), QString(QChar(0xDCFF)), QString(QChar(0xD800)),
        QString(QChar(0xDC00)), QString(QChar(0xDFFF))};
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(20261218);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The bound is exclusive: 0 to 7 pieces, so the empty text is tried as well.
        const int length = int(random.bounded(8));
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        const QByteArray written = zarvik::settings::valueText(text);
        // An entry takes one line, so a raw line break in the written value would split it in the
        // file.
        QVERIFY2(!written.contains('\n'), written.constData());
        QCOMPARE(zarvik::settings::readValue(written), text);
    }
    // The writer may have another form for U+FEFF; the raw UTF-8 bytes, as an editor would put
    // them, have to be read as well.
    QCOMPARE(zarvik::settings::readValue("\xEF\xBB\xBFtyped"), QStringLiteral("\uFEFFtyped"));
}

void SettingsStoreTest::fileWithByteOrderMarkIsRead() {
    // The mark stands before the opening bracket. Taken as text, it would keep the first line from
    // being a section line, and both keys would be lost from Main.
    const QByteArray content = "\xEF\xBB\xBF[Main]\nNacinStartovanja=prompt\nSecondsInterval=5\n";
    QVERIFY(writeBytes(file(), content));
    QCOMPARE(GetSetting(App, Main, QStringLiteral("NacinStartovanja"), QStringLiteral("XXX")),
             QStringLiteral("prompt"));
    QCOMPARE(probe::get(App, Main, QStringLiteral("SecondsInterval"), QStringLiteral("XXX")),
             QStringLiteral("5"));
    // A save rewrites the file after it was read with the mark. The other key has to survive, and
    // the file must not count as unreadable.
    QVERIFY(SaveSetting(App, Main, QStringLiteral("SecondsInterval"), QStringLiteral("6")));
    QVERIFY(!QFileInfo::exists(file() + QStringLiteral(".unreadable")));
    QCOMPARE(probe::get(App, Main, QStringLiteral("NacinStartovanja"), QStringLiteral("XXX")),
             QStringLiteral("prompt"));
}

void SettingsStoreTest::symbolicLinkAndOwnerAreKept_data() {
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("link") << true << false;
    QTest::newRow("file of another user") << false << true;
    QTest::newRow("link to a file of another user") << true << true;
}

// A save replaces the file with a new one: the link still points where it pointed, and the file
// keeps its owner, group and permissions.
void SettingsStoreTest::symbolicLinkAndOwnerAreKept() {
    QFETCH(bool, linked);
    QFETCH(bool, otherUser);
    if (otherUser && geteuid() != 0)
        QSKIP("only root can save a file that another user owns");
    // With a link, the real file lies outside the store's folder; without one, it is the settings
    // file itself and the link checks below expect none.
    const QString real = linked ? home_->path() + QStringLiteral("/dotfiles/zarvik.ini") : file();
    QVERIFY(writeBytes(real, "[Main]\nNacinStartovanja=after\n"));
    if (linked) {
        QVERIFY(QDir().mkpath(QFileInfo(file()).path()));
        // The target is relative, so it counts from the folder that holds the link and not from
        // the working directory of the process.
        QVERIFY(::symlink("../dotfiles/zarvik.ini", QFile::encodeName(file()).constData()) == 0);
    }
    // A mode that a new file seldom gets by itself: private temporary files have 0600 and ordinary
    // ones mostly 0644. Finding 0640 afterwards shows that it was carried over to the new file.
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
    if (otherUser)
        QVERIFY(::chown(QFile::encodeName(real).constData(), 65534, 65534) == 0);
    // Taken after the changes of mode and owner, so that it describes the file just as the save
    // finds it.
    const FileFacts before = factsOf(file(), real);

    QVERIFY(SaveSetting(App, Main, QStringLiteral("SecondsInterval"), QStringLiteral("9")));
    const FileFacts after = factsOf(file(), real);
    QCOMPARE(after.isLink, linked);
    // The text of the link is not checked here but where it leads, and the bytes are read from the
    // real file below, so a save that put a file in place of the link would fail.
    QCOMPARE(after.linkTarget, before.linkTarget);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.mode, mode_t(0640));
    QCOMPARE(readBytes(real), QByteArray("[Main]\nNacinStartovanja=after\nSecondsInterval=9\n"));
    QCOMPARE(probe::get(App, Main, QStringLiteral("SecondsInterval"), QString()),
             QStringLiteral("9"));
}

// Writing through a link to nothing would create a file wherever it points: the run keeps its
// settings in memory and says so once.
void SettingsStoreTest::danglingLinkIsNotFollowed() {
    const QString nowhere = home_->path() + QStringLiteral("/gone/zarvik.ini");
    // The target's folder exists and only the file is missing, so nothing but the store's own
    // refusal keeps it from being created there.
    QVERIFY(QDir().mkpath(QFileInfo(nowhere).path()));
    QVERIFY(QDir().mkpath(QFileInfo(file()).path()));
    QVERIFY(::symlink(QFile::encodeName(nowhere).constData(),
                      QFile::encodeName(file()).constData()) == 0);
    // Both start as true, so the false expected below can only come from the saves.
    bool first = true;
    bool second = true;
    const QByteArray said = standardErrorOf([&] {
        first = SaveSetting(App, Main, QStringLiteral("A"), QStringLiteral("1"));
        second = SaveSetting(App, Main, QStringLiteral("B"), QStringLiteral("2"));
    });
    QVERIFY(!first && !second);
    // Two saves fail for the same reason, but the message is given once.
    QCOMPARE(said.count("symbolic link"), 1);
    QVERIFY2(said.contains(QFile::encodeName(file())), said.constData());
    QCOMPARE(GetSetting(App, Main, QStringLiteral("A"), QStringLiteral("XXX")),
             QStringLiteral("1"));
    QVERIFY(!QFileInfo::exists(nowhere));
    QVERIFY(QFileInfo(file()).isSymLink());
    QCOMPARE(probe::get(App, Main, QStringLiteral("A"), QStringLiteral("XXX")),
             QStringLiteral("XXX"));
}

void SettingsStoreTest::everyNameThatReadsIsWrittenSoThatItReadsBack_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");  // of one entry in it; empty for the keys of no section
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("saved");  // the file after a save of Main/X
    // In a name a backslash in the file stands for a slash, so this key is k/. Keys of no section
    // move below a [General] line when the file is written.
    QTest::newRow("key of no section ending in a backslash")
        << QByteArray("k\\=kept value\n") << QString() << QStringLiteral("k/")
        << QByteArray("[General]\nk\\=kept value\n\n[Main]\nX=1\n");
    // The key a/b of no section and the key b of section a look alike once section and key are
    // joined by a slash. They have to stay two entries, with the values "kept value" and 2.
    QTest::newRow("key of no section with a backslash, and the section it looks like")
        << QByteArray("a\\b=kept value\n[a]\nb=2\n") << QString() << QStringLiteral("a/b")
        << QByteArray("[General]\na\\b=kept value\n\n[Main]\nX=1\n\n[a]\nb=2\n");
    QTest::newRow("section general with a backslash")
        << QByteArray("[general\\x]\nK=kept value\n") << QStringLiteral("general/x")
        << QStringLiteral("K") << QByteArray("[Main]\nX=1\n\n[general\\x]\nK=kept value\n");
    // %67 is the code of the letter g, so the name reads as general. Writing it plainly would make
    // it the heading for keys of no section, so the escape has to be written again.
    QTest::newRow("section named general in lower case")
        << QByteArray("[%67eneral]\nK=kept value\n") << QStringLiteral("general")
        << QStringLiteral("K") << QByteArray("[Main]\nX=1\n\n[%67eneral]\nK=kept value\n");
    // The percent sign before General marks a section that really has this name, as opposed to the
    // plain heading for keys of no section.
    QTest::newRow("section named General")
        << QByteArray("[%General]\nK=kept value\n") << QStringLiteral("General")
        << QStringLiteral("K") << QByteArray("[%General]\nK=kept value\n\n[Main]\nX=1\n");
    QTest::newRow("key with a backslash in a section")
        << QByteArray("[Main]\nK\\=kept value\n") << Main << QStringLiteral("K/")
        << QByteArray("[Main]\nK\\=kept value\nX=1\n");
}

// A name as it stands in a file is written back so that it reads as the same name: the file is
// never set aside for what the program wrote itself.
void SettingsStoreTest::everyNameThatReadsIsWrittenSoThatItReadsBack() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, saved);
    QVERIFY(writeBytes(file(), content));
    QCOMPARE(GetSetting(App, section, key, QStringLiteral("XXX")), QStringLiteral("kept value"));

    // Saves a key that has nothing to do with the name under test, so the name has to pass from
    // the reader to the writer unchanged.
    QVERIFY(SaveSetting(App, Main, QStringLiteral("X"), QStringLiteral("1")));
    QCOMPARE(readBytes(file()), saved);
    resetStoreCache();
    // After the reset the store has to read its own output before it can save again. If it refused
    // a name that it wrote itself, the file would be set aside here.
    QVERIFY(SaveSetting(App, Main, QStringLiteral("X"), QStringLiteral("2")));
    QVERIFY(!QFileInfo::exists(file() + QStringLiteral(".unreadable")));
    QCOMPARE(GetSetting(App, section, key, QStringLiteral("XXX")), QStringLiteral("kept value"));
    QCOMPARE(probe::get(App, section, key, QStringLiteral("XXX")), QStringLiteral("kept value"));
}

// Names made of what the format escapes or reads specially, in any order: what is written reads
// back as the same sections and keys, and is written the same again.
void SettingsStoreTest::everyNameReadsBackAsItWasWritten() {
    // Holds both characters that need escaping and texts that look like finished escapes, such as
    // %41, which has to come back as three characters and not as A. The spellings of general are
    // there because that name has a special meaning as a section.
    const QString pieces[] = {
        "a", "Z", "0", "_", "/", "\\", "%", "%41", "%U010D", "%g", " ", "\t", "=", "[", "]", ";",
        "#", "\"", "@", "general", "General", "GENERAL", "%general", "\r", "\n", QString(QChar(0)),
        QStringLiteral("\u00e9"), QStringLiteral("\uFEFF"), QStringLiteral("\U0001F600"),
        // bytes that are not UTF-8, alone and in runs that would be, and lone surrogates that
        // stand for no byte
        QString(QChar(0xDCF6)), QString(QChar(0xDCC3)), QString(QChar(0xDCA9)),
        QString(QChar(0xD800)), QString(QChar(0xDFFF))};
    QRandomGenerator random(20261219);
    // Joins 0 to longest pieces, both ends included, so the name may be empty.
    const auto name = [&](int longest) {
        QString text;
        const int length = int(random.bounded(longest + 1));
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        SettingsContent content;
        // One to three sections with one to three keys each. Random names may coincide, and the
        // later value then replaces the earlier one in the map, so a round can hold fewer entries.
        const int sections = 1 + int(random.bounded(3));
        for (int s = 0; s < sections; ++s) {
            const QString section = name(4);
            for (int k = 1 + int(random.bounded(3)); k > 0; --k) {
                QString key = name(4);
                // An empty section name is allowed and means the keys of no section, but an empty
                // key is replaced by k.
                content[section][key.isEmpty() ? QStringLiteral("k") : key] = name(2);
            }
        }
        const QByteArray written = writeSettings(content);
        const std::optional<SettingsContent> read = readSettings(written);
        // Checked before the next line dereferences the result; on failure it shows the bytes that
        // could not be read.
        QVERIFY2(read.has_value(), written.constData());
        QVERIFY2(*read == content, written.constData());
        // Equal content must also give equal bytes, or a file could change with each save although
        // no value did.
        QCOMPARE(writeSettings(*read), written);
    }
}

// A file beyond the bound is not read (which would make the window wait): it counts as a file
// that cannot be read, and is kept aside at the first save.
void SettingsStoreTest::fileBeyondTheBoundIsNotRead() {
    // The key asked for stands at the very start. A reader that took in only the first part of the
    // file would find "after", so getting the default shows that nothing was used.
    QByteArray content = "[Main]\nNacinStartovanja=after\n\n[Bulk]\n";
    const QByteArray line = "Key=" + QByteArray(1000, 'v') + '\n';
    // Each line has 4 + 1000 + 1 = 1005 bytes, so the loop stops between 1 and 1005 bytes above
    // the bound.
    while (content.size() <= maxSettingsFileBytes)
        content += line;
    QVERIFY(writeBytes(file(), content));
    QCOMPARE(GetSetting(App, Main, QStringLiteral("NacinStartovanja"), QStringLiteral("XXX")),
             QStringLiteral("XXX"));
    QVERIFY(SaveSetting(App, Main, QStringLiteral("NacinStartovanja"), QStringLiteral("prompt")));
    // The size alone is compared, which is enough to show that the file was kept whole and not cut
    // at the bound.
    QCOMPARE(QFileInfo(file() + QStringLiteral(".unreadable")).size(), content.size());
    QCOMPARE(readBytes(file()), QByteArray("[Main]\nNacinStartovanja=prompt\n"));
}

// 100,000 keys within the bound: every one reads, and a save keeps them all.
void SettingsStoreTest::fileOfManyKeysReadsAndSaves() {
    QByteArray content = "[Bulk]\n";
    for (int i = 0; i < 100000; ++i)
        content += "Key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + '\n';
    QVERIFY(writeBytes(file(), content));
    // Asks for the last key, so the whole file has to have been read.
    QCOMPARE(GetSetting(App, QStringLiteral("Bulk"), QStringLiteral("Key99999"), QString()),
             QStringLiteral("value 99999"));
    // Rewrites all the entries for the sake of one new key. The reset then makes the reads below
    // come from the rewritten file.
    QVERIFY(SaveSetting(App, Main, QStringLiteral("K"), QStringLiteral("v")));
    resetStoreCache();
    // Samples the first two keys, one in between and the last, instead of comparing all of them.
    for (const int i : {0, 1, 4711, 99999})
        QCOMPARE(GetSetting(App, QStringLiteral("Bulk"), QStringLiteral("Key%1").arg(i), QString()),
                 QStringLiteral("value %1").arg(i));
    QCOMPARE(GetSetting(App, Main, QStringLiteral("K"), QString()), QStringLiteral("v"));
}

// Runs the slots with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "test_settings_store.moc"
