// Start-up on a real settings store in a temporary XDG_CONFIG_HOME.

#include "app/startup.h"
#include "platform/management/service/wbem.h"
#include "platform/settings/settings_store.h"
#include "platform/toolkit/message_box.h"
#include "state/module1.h"
#include "support/modal_answers.h"
#include "support/probe.h"
#include "support/temp_config_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace zarvik::settings;
using namespace zarvik;
using namespace zarvik::test;

using zarvik::settings::resetStoreCache;
using zarvik::settings::settingsFilePath;

namespace {

const QString App = QStringLiteral("ZarvikV1");
const QString Main = QStringLiteral("Main");
const QString FolderKey = QStringLiteral("TekuciPathPrograma");
const QString ModeKey = QStringLiteral("NacinStartovanja");
const QString SecondsKey = QStringLiteral("SecondsInterval");
// This order, folder then mode then seconds, is also the order of the values in seed's argument
// and in the "stored" and "after" columns.
const QStringList Keys{FolderKey, ModeKey, SecondsKey};
// In the tables: a key that is not stored, and the program folder start-up records.
const QString Absent = QStringLiteral("<absent>");
// Replaced by QDir::currentPath() when a row is checked.
const QString Cwd = QStringLiteral("<cwd>");

// Sorted by name, unlike Keys, because QCOMPARE compares the lists element by element.
const QStringList AllThree{QStringLiteral("Main/NacinStartovanja"),
                           QStringLiteral("Main/SecondsInterval"),
                           QStringLiteral("Main/TekuciPathPrograma")};

// Stores the given values (Absent ones not at all), as an earlier run would have left them.
bool seed(const QStringList& values) {
    for (qsizetype i = 0; i < Keys.size(); ++i) {
        // The first save that fails ends the seeding, and the caller's QVERIFY then stops the
        // test.
        if (values[i] != Absent && !SaveSetting(App, Main, Keys[i], values[i]))
            return false;
    }
    // Start-up must read the values from the file, as a new run would, and not from what these
    // saves left in the cache.
    resetStoreCache();
    return true;
}

// What tells whether a file was rewritten: its inode (a rewrite renames a new file over it),
// its time to the nanosecond and its bytes.
struct FileIdentity {
    ino_t inode = 0;
    timespec modified{};
    QByteArray content;
    bool operator==(const FileIdentity& other) const {
        // timespec has no comparison of its own in C++, so seconds and nanoseconds are compared
        // one by one.
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && content == other.content;
    }
};

// A file that cannot be examined or opened keeps the zero and empty defaults, so two identities of
// a missing file compare equal.
FileIdentity identityOf(const QString& path) {
    FileIdentity identity;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        identity.inode = info.st_ino;
        identity.modified = info.st_mtim;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        identity.content = file.readAll();
    return identity;
}

}  // namespace

// Each test works on its own settings home and on the real Module1 globals, which outlive a test
// and are therefore overwritten in init.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function, and for a function with a _data
    // partner around each row, so no row sees the settings stored by the one before.
    void init();
    void cleanup();

    void readsAndCreatesTheThreeKeys_data();
    void readsAndCreatesTheThreeKeys();
    void startWithAllThreeStoredWritesNothing();
    void programFolderIsTrimmedWithoutTrailingSlash_data();
    void programFolderIsTrimmedWithoutTrailingSlash();
    void damagedStoreStartsWithDefaultsAndKeepsTheOldFile();
    void unwritableStoreStartsWithValuesInMemory();
    void mainShowsTheMainWindowAfterReadingTheSettings();
    void fileKeptAsideIsToldAfterTheMainWindowIsShown();
    void commandFromAFileOfAnotherUserIsNotRunAsRoot();

private:
    std::unique_ptr<TempConfigHome> home_;
    // The working folder belongs to the whole process, so it is put back after each test.
    QString savedCwd_;
};

void StartupTest::init() {
    home_ = std::make_unique<TempConfigHome>();
    QVERIFY(home_->isValid());
    // Files an earlier test set aside are not this test's to tell.
    setSetAsideListener([](const SetAsideFile&) {});
    // The discarding listener is taken off again, or it would also swallow what this test sets
    // aside.
    setSetAsideListener(nullptr);
    savedCwd_ = QDir::currentPath();
    // Values no start-up gives, so that a test sees whether start-up set them.
    Module1::KillMode = QStringLiteral("<not set>");
    // Like the mode text above, this differs from the values the tests expect, so a start-up that
    // leaves the variable untouched is noticed.
    Module1::CountdownSeconds = -12345;
}

void StartupTest::cleanup() {
    // A test may have moved into the temporary home, so the process leaves it before home_ is
    // destroyed.
    QDir::setCurrent(savedCwd_);
    home_.reset();
}

// Each row gives what is stored before start-up, the two variables it must set, and the store's
// content afterwards. The last two can differ: a value may be unusable in memory and still stay in
// the store as it was.
void StartupTest::readsAndCreatesTheThreeKeys_data() {
    QTest::addColumn<QStringList>("stored");  // folder, mode, seconds
    QTest::addColumn<QString>("killMode");
    QTest::addColumn<qint32>("seconds");
    QTest::addColumn<QStringList>("after");  // what the store holds afterwards

    const QString folder = QStringLiteral("/opt/zarvik");
    const auto row = [&](const char* name, const QStringList& stored, const QString& mode,
                         qint32 seconds, const QStringList& after) {
        // The values must be streamed in the order and with the types of the addColumn calls
        // above.
        QTest::newRow(name) << stored << mode << seconds << after;
    };
    // With nothing stored, start-up uses an empty mode and 30 seconds, and writes both along with
    // the current folder.
    row("first run", {Absent, Absent, Absent}, QString(), 30, {Cwd, QString(), "30"});
    row("all stored", {folder, "after", "7"}, "after", 7, {folder, "after", "7"});
    row("only seconds missing", {folder, "prompt", Absent}, "prompt", 30, {folder, "prompt", "30"});
    row("only mode missing", {folder, Absent, "5"}, QString(), 5, {folder, QString(), "5"});
    row("only folder missing", {Absent, "after", "5"}, "after", 5, {Cwd, "after", "5"});
    row("stored empty mode", {folder, QString(), "5"}, QString(), 5, {folder, QString(), "5"});
    // An empty value counts as stored: the folder stays empty and is not replaced by the current
    // one.
    row("stored empty folder", {QString(), "", "5"}, QString(), 5, {QString(), QString(), "5"});
    // A stored "XXX" is treated like a missing key in this row and the next two: the default is
    // used and written over it.
    row("XXX folder", {"XXX", "after", "5"}, "after", 5, {Cwd, "after", "5"});
    row("XXX mode", {folder, "XXX", "5"}, QString(), 5, {folder, QString(), "5"});
    row("XXX seconds", {folder, "after", "XXX"}, "after", 30, {folder, "after", "30"});
    // The match with "XXX" is case-sensitive, so these texts stay; as seconds, "xxx" is no number
    // and gives 30 in memory only.
    row("lower-case xxx", {"xxx", "xxx", "xxx"}, "xxx", 30, {"xxx", "xxx", "xxx"});
    row("Prompt", {folder, "Prompt", "5"}, "Prompt", 5, {folder, "Prompt", "5"});
    row("mode with blanks", {folder, " prompt ", "5"}, " prompt ", 5, {folder, " prompt ", "5"});
    // Blanks around the number are ignored in reading it, but the stored text keeps them.
    row("seconds with blanks", {folder, "", " 12 "}, QString(), 12, {folder, QString(), " 12 "});
    row("100", {folder, "", "100"}, QString(), 100, {folder, QString(), "100"});
    // Halves go to the even neighbour in this row and the next two: 32.5 gives 32, 2.5 gives 2 and
    // 3.5 gives 4.
    row("32.5", {folder, "", "32.5"}, QString(), 32, {folder, QString(), "32.5"});
    row("2.5", {folder, "", "2.5"}, QString(), 2, {folder, QString(), "2.5"});
    row("3.5", {folder, "", "3.5"}, QString(), 4, {folder, QString(), "3.5"});
    // Negative seconds are taken over as they are, with no lower limit.
    row("negative", {folder, "", "-3"}, QString(), -3, {folder, QString(), "-3"});
    row("not a number", {folder, "", "abc"}, QString(), 30, {folder, QString(), "abc"});
    // One more than the largest qint32, 2147483647, so the default of 30 is used and the stored
    // text stays.
    row("beyond 32 bits", {folder, "", "2147483648"}, QString(), 30,
        {folder, QString(), "2147483648"});
    row("stored empty seconds", {folder, "", ""}, QString(), 30, {folder, QString(), QString()});
}

void StartupTest::readsAndCreatesTheThreeKeys() {
    QFETCH(QStringList, stored);
    QFETCH(QString, killMode);
    QFETCH(qint32, seconds);
    QFETCH(QStringList, after);
    QVERIFY(seed(stored));

    Module1::readStartupSettings();

    QCOMPARE(Module1::KillMode, killMode);
    QCOMPARE(Module1::CountdownSeconds, seconds);
    // Whatever was stored before, start-up leaves exactly these three keys, with none added beside
    // them.
    QCOMPARE(probe::keys(App), AllThree);
    for (qsizetype i = 0; i < Keys.size(); ++i) {
        const QString expected = after[i] == Cwd ? QDir::currentPath() : after[i];
        // The fallback text tells a key that is missing from one stored with an empty value.
        QCOMPARE(probe::get(App, Main, Keys[i], QStringLiteral("<missing>")), expected);
    }
}

void StartupTest::startWithAllThreeStoredWritesNothing() {
    // "abc" is chosen because start-up replaces it by 30 in memory; writing that back would change
    // the file.
    QVERIFY(seed({QStringLiteral("/opt/zarvik"), QStringLiteral("prompt"), QStringLiteral("abc")}));
    const QString file = settingsFilePath(App);
    const FileIdentity before = identityOf(file);
    // The folder's entries are compared too, so that an extra file left beside the settings is
    // noticed.
    const QStringList entries =
        QDir(QFileInfo(file).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    Module1::readStartupSettings();
    // Without the reset the second start-up could be served from the cache and would not show what
    // a fresh read does.
    resetStoreCache();
    Module1::readStartupSettings();

    QCOMPARE(Module1::KillMode, QStringLiteral("prompt"));
    QCOMPARE(Module1::CountdownSeconds, 30);
    QVERIFY(identityOf(file) == before);
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             entries);
}

void StartupTest::programFolderIsTrimmedWithoutTrailingSlash_data() {
    QTest::addColumn<QString>("folder");  // below the temporary folder unless absolute
    QTest::addColumn<QString>("recorded");
    QTest::newRow("plain") << QStringLiteral("plain") << QStringLiteral("plain");
    // The folder on disk really has the two blanks at its end; only the recorded text loses them.
    QTest::newRow("trailing blanks")
        << QStringLiteral("with blanks  ") << QStringLiteral("with blanks");
    // Blanks that lead or stand inside a path component are kept, since only the end of the whole
    // path is trimmed.
    QTest::newRow("blank inside") << QStringLiteral(" a b/ c") << QStringLiteral(" a b/ c");
    // The root consists of nothing but its slash, so the recorded text becomes empty.
    QTest::newRow("root") << QStringLiteral("/") << QString();
}

void StartupTest::programFolderIsTrimmedWithoutTrailingSlash() {
    QFETCH(QString, folder);
    QFETCH(QString, recorded);
    const bool absolute = QDir::isAbsolutePath(folder);
    const QString base = home_->path() + QLatin1Char('/');
    // Joined by hand, so that the blanks in the row's folder name reach the file system unchanged.
    const QString path = absolute ? folder : base + folder;
    QVERIFY(QDir().mkpath(path));
    QVERIFY(QDir::setCurrent(path));

    Module1::readStartupSettings();

    const QString expected = absolute ? recorded : base + recorded;
    QCOMPARE(GetSetting(App, Main, FolderKey, QStringLiteral("XXX")), expected);
    QCOMPARE(probe::get(App, Main, FolderKey, QStringLiteral("XXX")), expected);
}

void StartupTest::damagedStoreStartsWithDefaultsAndKeepsTheOldFile() {
    const QString file = settingsFilePath(App);
    // The section heading lacks its closing bracket. The values 5 and "after" differ from the
    // defaults, so the checks below would show if they were used all the same.
    const QByteArray content("[Main\nNacinStartovanja=after\nSecondsInterval=5\n");
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile damaged(file);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(content);
    damaged.close();

    Module1::readStartupSettings();

    QCOMPARE(Module1::KillMode, QString());
    QCOMPARE(Module1::CountdownSeconds, 30);
    QCOMPARE(probe::keys(App), AllThree);
    QFile kept(file + QStringLiteral(".unreadable"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The file set aside must hold the old content byte for byte, so that the user can still
    // recover it.
    QCOMPARE(kept.readAll(), content);
}

void StartupTest::unwritableStoreStartsWithValuesInMemory() {
    // A plain file takes the place of the configuration folder, so nothing can be created beneath
    // it. This also holds for root, whom missing write permission would not stop.
    const QString blocker = home_->path() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    home_->point(blocker);

    Module1::readStartupSettings();

    QCOMPARE(Module1::KillMode, QString());
    QCOMPARE(Module1::CountdownSeconds, 30);
    // "XXX" would come back here if the value had not been kept, so these reads show that the
    // settings last in memory without a file.
    QCOMPARE(GetSetting(App, Main, FolderKey, QStringLiteral("XXX")), QDir::currentPath());
    QCOMPARE(GetSetting(App, Main, ModeKey, QStringLiteral("XXX")), QString());
    QCOMPARE(GetSetting(App, Main, SecondsKey, QStringLiteral("XXX")), QStringLiteral("30"));
}

void StartupTest::mainShowsTheMainWindowAfterReadingTheSettings() {
    QVERIFY(seed({QStringLiteral("/opt/zarvik"), QStringLiteral("after"), QStringLiteral("9")}));
    // The window is found below as the only top-level widget, which works only if there is none
    // beforehand.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());

    Module1::Main();

    QCOMPARE(Module1::KillMode, QStringLiteral("after"));
    QCOMPARE(Module1::CountdownSeconds, 9);
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(windows.size(), 1);
    QWidget* window = windows.first();
    QCOMPARE(window->objectName(), QStringLiteral("frmPrcsInfo"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Zarvik."));
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->parentWidget(), nullptr);

    // A box without a title of its own carries the program's name from now on.
    ModalAnswers answers;
    // The answer is queued before the box opens, because MsgBox does not return until the box is
    // closed.
    answers.then(ModalAnswers::click(QMessageBox::Ok));
    toolkit::MsgBox(QStringLiteral("Note."));
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].title, QStringLiteral("ZarvikV1"));
    // Main leaves the window open without a parent, so the test deletes it; the tests after this
    // one count top-level widgets again.
    delete window;
}

// The user learns once, after the main window has appeared, which file could not be read, where
// it was kept and that the defaults are used.
void StartupTest::fileKeptAsideIsToldAfterTheMainWindowIsShown() {
    const QString file = settingsFilePath(App);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile damaged(file);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The last line is neither a heading nor a key with a value, and it makes the whole file count
    // as unreadable, including the valid mode above it.
    damaged.write("[Main]\nNacinStartovanja=after\nstray line\n");
    damaged.close();

    Module1::Main();
    QCOMPARE(QApplication::activeModalWidget(), nullptr);  // not before start-up has returned
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(windows.size(), 1);
    QWidget* window = windows.first();
    // A failing QCOMPARE or QVERIFY returns from the function at once; the guard still removes the
    // listener and the window then.
    const auto closeWindow = qScopeGuard([&] {
        setSetAsideListener(nullptr);
        delete window;
    });

    bool windowShown = false;
    ModalAnswers answers;
    answers.then([&](QWidget* modal) {
        // Visibility is noted while the box is open and checked later, since the order of window
        // and box is the point of the test.
        windowShown = window->isVisible();
        ModalAnswers::click(QMessageBox::Ok)(modal);
    });
    // The wait runs the event loop, which the box needs in order to appear after Main has
    // returned.
    QTRY_COMPARE_WITH_TIMEOUT(answers.seen.size(), 1, 60000);
    // Further saves of this run tell nothing new.
    QVERIFY(SaveSetting(App, Main, ModeKey, QStringLiteral("prompt")));
    // Gives a second box time to appear; without running the event loop the next check could pass
    // too early.
    QTest::qWait(200);
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(windowShown);
    QCOMPARE(answers.seen[0].text,
             QStringLiteral("The settings file %1 could not be read. It was kept as "
                            "%1.unreadable, and the default settings are used.")
                 .arg(file));
    QVERIFY(QFileInfo::exists(file + QStringLiteral(".unreadable")));
}

// Run as root with another user's settings, the program takes no SshCommand from them: the
// remote Get Processes says why, as ssh says "Bad owner or permissions", and runs nothing.
void StartupTest::commandFromAFileOfAnotherUserIsNotRunAsRoot() {
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user; anyone else runs their own commands");
    const QString file = settingsFilePath(App);
    const QString marker = home_->path() + QStringLiteral("/ran");
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile settings(file);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // Running the command would create the marker file. The shell takes the closing "--" as the
    // script's name, so arguments added after it do not act as shell options.
    settings.write("[Remote]\nSshCommand=/bin/sh -c 'echo ran >" + QFile::encodeName(marker) +
                   "' --\n");
    settings.close();
    // The owner is changed only after the content is written, and the ids must belong to the
    // account that the message below calls nobody.
    QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);

    Module1::Main();
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(windows.size(), 1);
    const auto closeWindow = qScopeGuard([&] { delete windows.first(); });
    QString failure;
    try {
        // If nothing is thrown, failure stays empty and the two checks on its text fail.
        wmi::GetObject(QStringLiteral("winmgmts://zarvik-test-host"));
    } catch (const wmi::WbemError& error) {
        failure = error.description();
    }

    QVERIFY(!QFileInfo::exists(marker));
    QVERIFY2(failure.contains(QStringLiteral("Bad owner or permissions on %1: it belongs to user "
                                             "nobody")
                                  .arg(file)),
             qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("so SshCommand in %1 is not used").arg(file)),
             qPrintable(failure));
}

// Creates the QApplication that the windows and boxes need before running the tests. The moc file
// is included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
