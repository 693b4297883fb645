// The settings file behind symbolic links and in other users' folders, on real files: only a
// regular file is read, set aside or written; root follows no link of another user to what that
// user does not own and takes no command from a file that another user can change.

#include "platform/settings/settings_store.h"
#include "standard_error.h"
#include "support/files.h"
#include "support/probe.h"
#include "support/temp_config_home.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zarvik::settings;
using namespace zarvik::test;

namespace {

const QString App = QStringLiteral("ZarvikV1");
const QString Main = QStringLiteral("Main");
const QString Remote = QStringLiteral("Remote");
const QString Command = QStringLiteral("SshCommand");
constexpr uid_t nobody = 65534;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// What tells whether an entry was touched: its kind, inode, owner, mode and bytes.
struct Entry {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    QByteArray target;   // of a link
    QByteArray content;  // of a regular file

    bool operator==(const Entry& other) const {
        return exists == other.exists && mode == other.mode && inode == other.inode &&
               owner == other.owner && target == other.target && content == other.content;
    }
};

Entry entryAt(const QString& path) {
    Entry entry;
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0)
        return entry;
    entry.exists = true;
    entry.mode = info.st_mode;
    entry.inode = info.st_ino;
    entry.owner = info.st_uid;
    if (S_ISLNK(info.st_mode))
        entry.target = QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISREG(info.st_mode))
        entry.content = readFile(path);
    return entry;
}

bool makeLink(const QString& target, const QString& link) {
    return QDir().mkpath(QFileInfo(link).path()) &&
           ::symlink(encoded(target).constData(), encoded(link).constData()) == 0;
}

// A socket file at path, left when the descriptor is closed.
bool makeSocket(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = encoded(path);
    if (std::size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// Gives path and everything below it to owner.
bool giveTo(const QString& path, uid_t owner) {
    if (::lchown(encoded(path).constData(), owner, owner) != 0)
        return false;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        for (const QString& name :
             QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
            if (!giveTo(path + u'/' + name, owner))
                return false;
        }
    }
    return true;
}

}  // namespace

class SettingsLinksTest : public QObject {
    Q_OBJECT

private slots:
    void init() { home_ = std::make_unique<TempConfigHome>(); }
    void cleanup() { home_.reset(); }

    void linkToWhatIsNotARegularFileIsNotFollowed_data();
    void linkToWhatIsNotARegularFileIsNotFollowed();
    void rootFollowsNoLinkOfAnotherUserToWhatTheyDoNotOwn_data();
    void rootFollowsNoLinkOfAnotherUserToWhatTheyDoNotOwn();
    void commandIsTakenOnlyFromAFileNoOtherUserCanChange_data();
    void commandIsTakenOnlyFromAFileNoOtherUserCanChange();

private:
    QString file() const { return settingsFilePath(App); }
    QString scratch(const QString& name) const { return home_->path() + u'/' + name; }
    std::unique_ptr<TempConfigHome> home_;
};

void SettingsLinksTest::linkToWhatIsNotARegularFileIsNotFollowed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("told");  // what standard error says of it
    const QByteArray other("not a regular file");
    QTest::newRow("FIFO") << "fifo" << other;
    QTest::newRow("folder") << "folder" << other;
    QTest::newRow("socket") << "socket" << other;
    QTest::newRow("device node") << "device" << other;
    QTest::newRow("link to a link to a FIFO") << "link to fifo" << other;
    QTest::newRow("link to itself") << "loop" << QByteArray("loop");
    QTest::newRow("two links to each other") << "loop of two" << QByteArray("loop");
}

// A link to something that is not a regular file is left as it is, and so is what it points
// to: nothing is read from it, moved aside or written in its place. The run keeps its values
// in memory, and says so once.
void SettingsLinksTest::linkToWhatIsNotARegularFileIsNotFollowed() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, told);
    const QString object = scratch(QStringLiteral("elsewhere/object"));
    QVERIFY(QDir().mkpath(QFileInfo(object).path()));
    QString target = object;
    if (kind == QLatin1String("fifo") || kind == QLatin1String("link to fifo")) {
        QVERIFY(::mkfifo(encoded(object).constData(), 0644) == 0);
        if (kind == QLatin1String("link to fifo")) {
            target = scratch(QStringLiteral("elsewhere/link"));
            QVERIFY(makeLink(object, target));
        }
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(object) && writeFile(object + QStringLiteral("/inside"), "kept"));
    } else if (kind == QLatin1String("socket")) {
        QVERIFY(makeSocket(object));
    } else if (kind == QLatin1String("device")) {
        // A node of the null device of the test's own, not the system's /dev/null.
        if (::geteuid() != 0)
            QSKIP("only root can make a device node");
        if (::mknod(encoded(object).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("this system lets no one make a device node here");
    } else if (kind == QLatin1String("loop")) {
        target = file();
    } else if (kind == QLatin1String("loop of two")) {
        target = scratch(QStringLiteral("elsewhere/back"));
        QVERIFY(makeLink(file(), target));
    }
    QVERIFY(makeLink(target, file()));
    const Entry linkBefore = entryAt(file());
    const Entry objectBefore = entryAt(object);
    const Entry targetBefore = entryAt(target);
    const QStringList besideBefore =
        QDir(QFileInfo(object).path()).entryList(QDir::AllEntries | QDir::System);

    bool first = true;
    bool second = true;
    QString read;
    const QByteArray said = standardErrorOf([&] {
        read = GetSetting(App, Main, QStringLiteral("A"), QStringLiteral("XXX"));
        first = SaveSetting(App, Main, QStringLiteral("A"), QStringLiteral("1"));
        second = SaveSetting(App, Main, QStringLiteral("B"), QStringLiteral("2"));
    });

    QCOMPARE(read, QStringLiteral("XXX"));
    QVERIFY(!first && !second);
    QCOMPARE(GetSetting(App, Main, QStringLiteral("A"), QStringLiteral("XXX")),
             QStringLiteral("1"));
    QVERIFY(entryAt(file()) == linkBefore);
    QVERIFY(entryAt(object) == objectBefore);
    QVERIFY(entryAt(target) == targetBefore);
    QCOMPARE(QDir(QFileInfo(object).path()).entryList(QDir::AllEntries | QDir::System),
             besideBefore);
    QCOMPARE(QDir(QFileInfo(file()).path())
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
             QStringList{QStringLiteral("settings.ini")});
    QCOMPARE(said.count(encoded(file())), 1);
    QVERIFY2(said.contains(told), said.constData());
    QCOMPARE(probe::get(App, Main, QStringLiteral("A"), QStringLiteral("XXX")),
             QStringLiteral("XXX"));
}

void SettingsLinksTest::rootFollowsNoLinkOfAnotherUserToWhatTheyDoNotOwn_data() {
    QTest::addColumn<QString>("link");      // what is a link: "file" or "folder"
    QTest::addColumn<bool>("linkOwned");    // the link itself is the user's
    QTest::addColumn<bool>("folderOwned");  // the folder that holds the link is the user's
    QTest::addColumn<bool>("targetOwned");  // what the link points to is the user's
    QTest::addColumn<bool>("followed");
    QTest::newRow("user's link in user's folder to root's file")
        << "file" << true << true << false << false;
    QTest::newRow("root's link in user's folder to root's file")
        << "file" << false << true << false << false;
    QTest::newRow("user's settings folder is a link to root's folder")
        << "folder" << true << true << false << false;
    QTest::newRow("user's link to user's own file") << "file" << true << true << true << true;
    QTest::newRow("user's settings folder is a link to user's own folder")
        << "folder" << true << true << true << true;
}

// Run as root with another user's settings, the program reads and rewrites that user's files
// (keeping them the user's), but a link of theirs to anything they do not own, a system file
// such as /etc/default/grub say, is not followed.
void SettingsLinksTest::rootFollowsNoLinkOfAnotherUserToWhatTheyDoNotOwn() {
    QFETCH(QString, link);
    QFETCH(bool, linkOwned);
    QFETCH(bool, folderOwned);
    QFETCH(bool, targetOwned);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("only root can give files to another user");
    // A configuration home of the user's, and a folder of root's with a KEY=VALUE file.
    const QString userHome = scratch(QStringLiteral("user"));
    const QString rootFolder = scratch(QStringLiteral("system"));
    const QString rootFile = rootFolder + QStringLiteral("/grub");
    QVERIFY(QDir().mkpath(userHome));
    QVERIFY(QDir().mkpath(rootFolder));
    QVERIFY(writeFile(rootFile, "GRUB_DEFAULT=0\nGRUB_TIMEOUT=5\n"));
    QVERIFY(::chmod(encoded(rootFile).constData(), 0600) == 0);
    if (targetOwned)
        QVERIFY(giveTo(rootFolder, nobody));
    home_->point(userHome);
    const QString linkPath = link == QLatin1String("file") ? file() : QFileInfo(file()).path();
    QVERIFY(makeLink(link == QLatin1String("file") ? rootFile : rootFolder, linkPath));
    if (folderOwned)
        QVERIFY(giveTo(userHome, nobody));
    if (!linkOwned)
        QVERIFY(::lchown(encoded(linkPath).constData(), 0, 0) == 0);
    const Entry fileBefore = entryAt(rootFile);
    const QStringList besideBefore = QDir(rootFolder).entryList(QDir::AllEntries | QDir::System);

    bool saved = false;
    const QByteArray said = standardErrorOf(
        [&] { saved = SaveSetting(App, Main, QStringLiteral("K"), QStringLiteral("v")); });

    QCOMPARE(saved, followed);
    QCOMPARE(GetSetting(App, Main, QStringLiteral("K"), QStringLiteral("XXX")),
             QStringLiteral("v"));
    QVERIFY(QFileInfo(linkPath).isSymLink());
    const QString written = link == QLatin1String("file") ? rootFile : rootFolder + "/settings.ini";
    if (followed) {
        // A file that was there stays the user's.
        if (link == QLatin1String("file"))
            QCOMPARE(QFileInfo(written).ownerId(), nobody);
        QVERIFY2(readFile(written).contains("K=v"), readFile(written).constData());
        return;
    }
    QVERIFY(entryAt(rootFile) == fileBefore);
    QCOMPARE(QDir(rootFolder).entryList(QDir::AllEntries | QDir::System), besideBefore);
    QVERIFY2(said.contains("root does not follow"), said.constData());
    QVERIFY2(said.contains(encoded(linkPath)), said.constData());
}

void SettingsLinksTest::commandIsTakenOnlyFromAFileNoOtherUserCanChange_data() {
    QTest::addColumn<QString>("change");  // what differs from a file only its owner can change
    QTest::addColumn<bool>("refused");    // as root
    QTest::newRow("the owner's own file") << "" << false;
    QTest::newRow("file of another user") << "file owner" << true;
    QTest::newRow("folder of another user") << "folder owner" << true;
    QTest::newRow("file anyone may write") << "file mode" << true;
    QTest::newRow("folder its group may write") << "folder mode" << true;
    QTest::newRow("a link of another user to their own file") << "link owner" << true;
}

// Commands come only from a file that no one but the one who runs them can change, as ssh
// refuses a configuration with bad owner or permissions: as root that means the file, its
// folders and every link on the way are root's and written by no one else.
void SettingsLinksTest::commandIsTakenOnlyFromAFileNoOtherUserCanChange() {
    QFETCH(QString, change);
    QFETCH(bool, refused);
    const bool asRoot = ::geteuid() == 0;
    if (!asRoot && change.contains(QLatin1String("owner")))
        QSKIP("only root can give files to another user");
    const QString folder = QFileInfo(file()).path();
    const QString real = change == QLatin1String("link owner")
                             ? scratch(QStringLiteral("dotfiles/zarvik.ini"))
                             : file();
    QVERIFY(QDir().mkpath(QFileInfo(real).path()));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(real, "[Remote]\nSshCommand=ssh -F /root/cfg\n"));
    QVERIFY(::chmod(encoded(real).constData(), 0600) == 0);
    QVERIFY(::chmod(encoded(folder).constData(), 0700) == 0);
    if (change == QLatin1String("file owner"))
        QVERIFY(::chown(encoded(file()).constData(), nobody, nobody) == 0);
    if (change == QLatin1String("folder owner"))
        QVERIFY(::chown(encoded(folder).constData(), nobody, nobody) == 0);
    if (change == QLatin1String("file mode"))
        QVERIFY(::chmod(encoded(file()).constData(), 0666) == 0);
    if (change == QLatin1String("folder mode"))
        QVERIFY(::chmod(encoded(folder).constData(), 0770) == 0);
    if (change == QLatin1String("link owner")) {
        QVERIFY(makeLink(real, file()));
        QVERIFY(::lchown(encoded(file()).constData(), nobody, nobody) == 0);
        QVERIFY(::chown(encoded(real).constData(), nobody, nobody) == 0);
    }

    const CommandSetting command = GetCommandSetting(App, Remote, Command, QString());
    // The value is what the file holds either way; whether it may be run is another matter.
    QCOMPARE(command.value, QStringLiteral("ssh -F /root/cfg"));
    if (!(asRoot && refused)) {
        QCOMPARE(command.refusal, QString());
        return;
    }
    QVERIFY2(command.refusal.startsWith(QLatin1String("Bad owner or permissions on ")),
             qPrintable(command.refusal));
    QVERIFY2(command.refusal.contains(home_->path()), qPrintable(command.refusal));
    // A key that is not stored gives its default, which runs nothing of the file's.
    QCOMPARE(GetCommandSetting(App, Remote, QStringLiteral("Other"), QStringLiteral("d")).refusal,
             QString());
}

QTEST_GUILESS_MAIN(SettingsLinksTest)
#include "test_settings_links.moc"
