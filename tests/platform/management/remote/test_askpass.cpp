// ssh's questions put to the user: the real askpass helper, started by the real ssh against a
// real sshd on loopback, its dialog shown on a virtual display and answered with real key
// presses, as a user would.
#include "platform/management/remote/remote_provider.h"
#include "platform/management/remote/remote_session.h"
#include "platform/management/service/provider.h"
#include "support/files.h"
#include "support/ssh_server.h"
#include "support/virtual_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <pwd.h>
#include <unistd.h>

using namespace zarvik::wmi;
using zarvik::test::readFile;
using zarvik::test::SshServer;
using zarvik::test::VirtualDisplay;

namespace {

const QString helperPath = QStringLiteral(ZARVIK_ASKPASS);
const QString title = QStringLiteral("ZarvikV1");

// Gives only standard output; errors and the exit code are dropped, and a tool that cannot start
// yields an empty string, so callers have to judge by the output. The wait runs no event loop: no
// dialog is answered during it.
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Compares the executables with symbolic links resolved. A child that ssh has forked but that has
// not yet started the helper still shows ssh's executable, so it does not count.
bool isHelper(qint64 pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
           QFileInfo(helperPath).canonicalFilePath();
}

// Answers the helper's dialogs as they open, one answer each, in order, and looks meanwhile at
// what the ssh and helper processes carry: their command lines and environments must never
// hold the secret.
class HelperDriver : public QObject {
public:
    using Answer = std::function<void(HelperDriver&, const QString& window)>;

    // The secret must not be empty: a search for empty text succeeds in any file, and every
    // process looked at would be reported as a leak.
    HelperDriver(const VirtualDisplay& display, QString secret)
        : display_(display), secret_(std::move(secret)) {
        connect(&timer_, &QTimer::timeout, this, &HelperDriver::poll);
        timer_.start(100);
    }

    HelperDriver& then(Answer answer) {
        answers_.push_back(std::move(answer));
        return *this;
    }

    // An answer that focuses the dialog, types, looks for the secret and only then confirms. The
    // look has to come before Return, as the helper and perhaps ssh are gone once the dialog is
    // accepted.
    static Answer type(const QString& text) {
        return [text](HelperDriver& driver, const QString& window) {
            // Without keys this only focuses the window and waits a moment, so that the first
            // typed characters are not lost.
            driver.key(window, {});
            driver.display_.xdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
            driver.checkProcesses();  // the secret is typed, the dialog still open
            driver.key(window, QStringLiteral("Return"));
        };
    }
    static Answer press(const QString& keys) {
        return [keys](HelperDriver& driver, const QString& window) { driver.key(window, keys); };
    }
    // Answers later, as a slow user: the bind goes on waiting meanwhile.
    static Answer after(int msecs, Answer answer) {
        return [msecs, answer](HelperDriver& driver, const QString& window) {
            driver.busy_ = true;
            // The driver is the timer's context, so a driver destroyed early cancels the pending
            // answer. The answer and window are captured by value because the caller's copies are
            // gone when the timer fires.
            QTimer::singleShot(msecs, &driver, [&driver, answer, window] {
                answer(driver, window);
                // Cleared only after the answer has run: key() turns the event loop, and poll()
                // would otherwise tick in the middle of it.
                driver.busy_ = false;
            });
        };
    }

    QStringList prompts;      // ssh's question of each dialog, as the helper got it
    QStringList leaks;        // processes that held the secret
    int unexpected = 0;       // dialogs with no answer left, refused
    int processesLooked = 0;  // ssh and helper processes looked at while a dialog was open

private:
    void key(const QString& window, const QString& keys) {
        display_.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        // Turns the event loop, so the poll timer can fire here. State that poll() relies on must
        // be set before any answer runs.
        QTest::qWait(100);
        if (!keys.isEmpty())
            display_.xdotool({QStringLiteral("key"), keys});
    }

    void checkProcesses() {
        for (qint64 pid : zarvik::test::descendantsOf(::getpid())) {
            const QByteArray comm = readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
            // The rest of the test's descendants, such as the server and the display tools, are
            // passed over; only ssh and the helper are judged.
            if (comm != "ssh" && !isHelper(pid))
                continue;
            ++processesLooked;
            // Both files are lists of strings separated by NUL bytes, searched as one block, so
            // the secret is found as a whole argument, as part of one, or in a variable's value.
            for (const char* file : {"cmdline", "environ"}) {
                if (readFile(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)))
                        .contains(secret_.toUtf8()))
                    leaks << QStringLiteral("%1 %2").arg(pid).arg(QLatin1String(file));
            }
        }
    }

    // One tick handles at most one dialog: it finds a helper process not yet handled, waits for
    // its window, notes the question, checks the processes and gives the next answer.
    void poll() {
        if (busy_)
            return;
        for (qint64 pid : zarvik::test::descendantsOf(::getpid())) {
            if (pid == handled_ || !isHelper(pid))
                continue;
            const QStringList windows = display_.windowsTitled(title);
            // The PID is not marked as handled yet, so the next tick, 100 ms later, tries the same
            // helper again.
            if (windows.isEmpty())
                return;  // not shown yet
            // Marked before anything is sent: the answer turns the event loop, and a nested poll()
            // would otherwise take the same dialog for a new one and use up a second answer.
            handled_ = pid;
            // The command line splits into the program at index 0 and ssh's question at index 1;
            // value() gives an empty prompt if there is none.
            const QList<QByteArray> argv =
                readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
            prompts << QString::fromUtf8(argv.value(1));
            checkProcesses();
            if (answers_.empty()) {
                // Refusing the dialog lets the bind come to an end, so a surplus question shows up
                // as a failed comparison rather than a test that hangs.
                ++unexpected;
                key(windows.front(), QStringLiteral("Escape"));
            } else {
                // Taken off the queue before it is called, so a nested poll() already sees the
                // queue without it.
                Answer answer = std::move(answers_.front());
                answers_.pop_front();
                answer(*this, windows.front());
            }
            return;
        }
    }

    const VirtualDisplay& display_;
    QString secret_;
    std::deque<Answer> answers_;
    QTimer timer_;
    // The last PID is enough, because ssh starts a new helper for each question: three wrong
    // passphrases mean three PIDs, one after another.
    qint64 handled_ = 0;
    bool busy_ = false;
};

}  // namespace

class TestAskpass : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void passphraseIsAskedAndAnswered_data();
    void passphraseIsAskedAndAnswered();
    void wrongPassphraseThreeTimesIsRefused();
    void cancelRefuses();
    void unknownHostKey_data();
    void unknownHostKey();
    void changedHostKeyIsRefusedWithoutAQuestion();
    void batchModeInTheCommandAsksNothing();
    void passwordIsAskedAndAnswered();

private:
    // The ssh command for a config with this identity and known_hosts file.
    void useConfig(const QString& name, const QString& identity, const QString& knownHosts);
    std::optional<WbemError> bindFailure();

    std::unique_ptr<SshServer> server_;
    std::unique_ptr<VirtualDisplay> display_;
    QTemporaryDir scratch_;
    QString sshCommand_;
    QString lockedKey_;
    const QString passphrase_ = QStringLiteral("zk-Pass-4711-phrase");
};

void TestAskpass::initTestCase() {
    if (const QString problem = SshServer::loginShellProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    // Without a virtual display the whole test is skipped, whereas a server that does not start
    // fails it.
    display_ = std::make_unique<VirtualDisplay>();
    if (!display_->isValid())
        QSKIP(qPrintable(display_->errorString()));
    server_ = std::make_unique<SshServer>();
    QVERIFY2(server_->isValid(), qPrintable(server_->errorString()));

    // A client key locked by a passphrase, and no agent (the fixture's configs say
    // IdentityAgent none).
    lockedKey_ = scratch_.filePath(QStringLiteral("locked_key"));
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                  QStringLiteral("-N"), passphrase_, QStringLiteral("-f"), lockedKey_});
    QVERIFY(keygen.waitForFinished(30000) && keygen.exitCode() == 0);
    QFile authorized(server_->filePath(QStringLiteral("authorized_keys")));
    // Appended, so the fixture's own client key stays authorized; the host key tests log in with
    // that one, which keeps a passphrase question out of their count.
    QVERIFY(authorized.open(QIODevice::Append));
    authorized.write(readFile(lockedKey_ + QStringLiteral(".pub")));
    authorized.close();

    // The helper shows its dialog on the virtual display, as on the user's own.
    qputenv("DISPLAY", display_->name().toLocal8Bit());
    // Set in this process and inherited through ssh by the helper. With Wayland's variable left in
    // place or another platform chosen, the dialog could open away from the virtual display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("SSH_AUTH_SOCK");
    // What the program gives the processes it starts where no session bus runs: the helper must
    // not have one autolaunched for it, which would outlive the test.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // The command is read through the callback, so a test changes it by assigning sshCommand_ and
    // needs no new provider.
    setRemoteProvider(makeRemoteProvider([this] { return sshCommand_; }, helperPath));
}

void TestAskpass::cleanupTestCase() {
    // The provider goes first, while the member its callback reads and the server still exist; the
    // short wait lets the event loop finish what is pending.
    setRemoteProvider(nullptr);
    QTest::qWait(100);
    server_.reset();
    display_.reset();
}

void TestAskpass::useConfig(const QString& name, const QString& identity,
                            const QString& knownHosts) {
    sshCommand_ = SshServer::sshCommandFor(
        server_->writeSshConfig(name, identity, knownHosts, server_->port()));
}

// Binds and runs one query, so success means a session that answers, not just a login. The
// services object is gone on return, before the caller checks anything.
std::optional<WbemError> TestAskpass::bindFailure() {
    try {
        SWbemServices services = GetObject(QStringLiteral("winmgmts://") + SshServer::hostAlias());
        services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process"));
        return std::nullopt;
    } catch (const WbemError& error) {
        return error;
    }
}

void TestAskpass::passphraseIsAskedAndAnswered_data() {
    QTest::addColumn<int>("delay");
    QTest::newRow("at once") << 0;
    // Longer than the bind may take: the time stands still while the question is open.
    QTest::newRow("after the time allowed") << remote::Session::readyMsecs + 2000;
}

void TestAskpass::passphraseIsAskedAndAnswered() {
    QFETCH(int, delay);
    useConfig(QStringLiteral("locked_config"), lockedKey_,
              server_->filePath(QStringLiteral("known_hosts")));
    HelperDriver driver(*display_, passphrase_);
    // A delay of 0 still goes through the timer, so both rows take the same path.
    driver.then(HelperDriver::after(delay, HelperDriver::type(passphrase_)));
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
    QCOMPARE(driver.prompts.size(), 1);
    QVERIFY2(driver.prompts.front().contains(QLatin1String("passphrase")),
             qPrintable(driver.prompts.front()));
    QCOMPARE(driver.unexpected, 0);
    // Keeps the leak check from passing on nothing: ssh and its helper already make 2 in a single
    // look.
    QVERIFY(driver.processesLooked >= 2);
    QCOMPARE(driver.leaks, QStringList());
}

void TestAskpass::wrongPassphraseThreeTimesIsRefused() {
    useConfig(QStringLiteral("locked_config"), lockedKey_,
              server_->filePath(QStringLiteral("known_hosts")));
    const QString wrong = QStringLiteral("not-the-passphrase");
    // What is typed here is the wrong text, so that is what must not show up in a process or in
    // the error.
    HelperDriver driver(*display_, wrong);
    for (int i = 0; i < 3; ++i)
        driver.then(HelperDriver::type(wrong));
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY(failure);
    QVERIFY(!failure->description().contains(wrong));
    QCOMPARE(driver.leaks, QStringList());
    QCOMPARE(failure->code(), WbemCode::AccessDenied);
    QVERIFY2(failure->description().contains(QLatin1String("Permission denied")),
             qPrintable(failure->description()));
    // A fourth question would raise this to 4 and unexpected to 1.
    QCOMPARE(driver.prompts.size(), 3);
    QCOMPARE(driver.unexpected, 0);
}

void TestAskpass::cancelRefuses() {
    useConfig(QStringLiteral("locked_config"), lockedKey_,
              server_->filePath(QStringLiteral("known_hosts")));
    HelperDriver driver(*display_, passphrase_);
    driver.then(HelperDriver::press(QStringLiteral("Escape")));
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY(failure);
    QCOMPARE(failure->code(), WbemCode::AccessDenied);
    // Escape must end the matter: if ssh asked again, there would be a second prompt.
    QCOMPARE(driver.prompts.size(), 1);
    QCOMPARE(driver.unexpected, 0);
}

void TestAskpass::unknownHostKey_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("Yes") << "alt+y" << true;
    QTest::newRow("Return refuses") << "Return" << false;
    QTest::newRow("No") << "alt+n" << false;
}

// A host key not known yet is asked about with its fingerprint; trusted, ssh itself writes it
// to known_hosts; refused, nothing is written.
void TestAskpass::unknownHostKey() {
    QFETCH(QString, keys);
    QFETCH(bool, trusted);
    // Each row gets a file of its own, such as known_hosts_alt+y, so a key accepted in one row
    // cannot answer the question in the next.
    const QString knownHosts = scratch_.filePath(QStringLiteral("known_hosts_%1").arg(keys));
    QFile::remove(knownHosts);
    QFile(knownHosts).open(QIODevice::WriteOnly);
    useConfig(QStringLiteral("unknown_config"), server_->filePath(QStringLiteral("client_key")),
              knownHosts);
    HelperDriver driver(*display_, passphrase_);
    driver.then(HelperDriver::press(keys));
    const std::optional<WbemError> failure = bindFailure();

    QCOMPARE(driver.prompts.size(), 1);
    // ssh-keygen -l prints the key's size, fingerprint and comment separated by blanks; field 1 is
    // the fingerprint.
    const QString fingerprint =
        runTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-f"),
                                               server_->filePath(QStringLiteral("host_key.pub"))})
            .split(u' ')
            .value(1);
    QVERIFY(fingerprint.startsWith(QLatin1String("SHA256:")));
    QVERIFY2(driver.prompts.front().contains(fingerprint), qPrintable(driver.prompts.front()));
    // Field 1 of a public key file is the encoded key, which known_hosts holds in the same form
    // even where host names are hashed.
    const QByteArray hostKey =
        readFile(server_->filePath(QStringLiteral("host_key.pub"))).split(' ').value(1);
    if (trusted) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
        QVERIFY(readFile(knownHosts).contains(hostKey));
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->code(), WbemCode::AccessDenied);
        QVERIFY2(failure->description().contains(QLatin1String("Host key verification failed")),
                 qPrintable(failure->description()));
        QCOMPARE(QFileInfo(knownHosts).size(), 0);
    }
}

void TestAskpass::changedHostKeyIsRefusedWithoutAQuestion() {
    const QString knownHosts = scratch_.filePath(QStringLiteral("changed_known_hosts"));
    const QList<QByteArray> other =
        readFile(server_->filePath(QStringLiteral("wrong_key.pub"))).split(' ');
    QFile file(knownHosts);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("[127.0.0.1]:%1 ").arg(server_->port()).toLatin1() + other.value(0) +
               ' ' + other.value(1) + '\n');
    file.close();
    const QByteArray before = readFile(knownHosts);
    useConfig(QStringLiteral("changed_config"), server_->filePath(QStringLiteral("client_key")),
              knownHosts);
    // No answers are queued: a dialog would be recorded in prompts and closed with Escape.
    HelperDriver driver(*display_, passphrase_);
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY(failure);
    QCOMPARE(failure->code(), WbemCode::AccessDenied);
    QCOMPARE(driver.prompts, QStringList());
    QCOMPARE(readFile(knownHosts), before);
}

// A user who wants no questions says so in "SshCommand": the first value of an option wins.
void TestAskpass::batchModeInTheCommandAsksNothing() {
    const QString config =
        server_->writeSshConfig(QStringLiteral("batch_config"), lockedKey_,
                                server_->filePath(QStringLiteral("known_hosts")), server_->port());
    // The key stays locked when no passphrase can be asked for, so the login has to fail.
    sshCommand_ = SshServer::sshCommandFor(config) + QStringLiteral(" -o BatchMode=yes");
    HelperDriver driver(*display_, passphrase_);
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY(failure);
    QCOMPARE(failure->code(), WbemCode::AccessDenied);
    QCOMPARE(driver.prompts, QStringList());
}

// A login with a password needs an account that has one: made here, and so only as root.
void TestAskpass::passwordIsAskedAndAnswered() {
    if (::geteuid() != 0)
        QSKIP("making an account with a password needs root");
    SshServer server(SshServer::Logins::KeysAndPasswords);
    QVERIFY2(server.isValid(), qPrintable(server.errorString()));
    // The PID in the name keeps test runs that overlap from sharing an account.
    const QString user = QStringLiteral("zkpw%1").arg(::getpid());
    const QString password = QStringLiteral("zk-Word-%1-pw").arg(::getpid());
    QVERIFY(runTool(QStringLiteral("useradd"),
                    {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("/bin/sh"), user})
                .isEmpty());
    // Forced: the session may still be ending; the server stops what is left of it.
    const auto removeUser = qScopeGuard([&] {
        runTool(QStringLiteral("userdel"), {QStringLiteral("-r"), QStringLiteral("-f"), user});
    });
    QProcess chpasswd;
    chpasswd.start(QStringLiteral("chpasswd"), QStringList());
    // Passed on standard input as "user:password", which keeps the password off the command line.
    // chpasswd reads to the end of its input, so the channel must be closed before the wait.
    chpasswd.write((user + u':' + password + u'\n').toUtf8());
    chpasswd.closeWriteChannel();
    QVERIFY(chpasswd.waitForFinished(30000) && chpasswd.exitCode() == 0);

    // The key offered first is not that account's; then ssh asks for the password.
    sshCommand_ = SshServer::sshCommandFor(server.sshConfig());
    HelperDriver driver(*display_, password);
    driver.then(HelperDriver::type(password));
    std::optional<WbemError> failure;
    try {
        SWbemServices services =
            GetObject(QStringLiteral("winmgmts://%1@%2").arg(user, SshServer::hostAlias()));
        QVERIFY(services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process")).Count() > 0);
    } catch (const WbemError& error) {
        failure = error;
    }
    QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
    QCOMPARE(driver.prompts.size(), 1);
    QVERIFY2(driver.prompts.front().contains(QLatin1String("password")),
             qPrintable(driver.prompts.front()));
    QCOMPARE(driver.leaks, QStringList());
}

// No GUI application is needed here: the dialogs belong to the helper process, and the driver
// needs only timers.
QTEST_GUILESS_MAIN(TestAskpass)
#include "test_askpass.moc"
