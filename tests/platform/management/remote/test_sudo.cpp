// Ending a remote computer's processes as root through sudo: a real sshd on loopback whose
// sessions run as an unprivileged account with sudo rights in the server's namespace only, the
// real sudo, and its password typed into the real askpass dialog on a virtual display.
#include "platform/management/remote/remote_provider.h"
#include "platform/management/service/as_administrator.h"
#include "platform/management/service/provider.h"
#include "support/files.h"
#include "support/ssh_server.h"
#include "support/virtual_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <unistd.h>

using namespace zarvik::wmi;
using zarvik::test::NamespaceProcesses;
using zarvik::test::readFile;
using zarvik::test::SshServer;
using zarvik::test::VirtualDisplay;
using zarvik::test::writeFile;

namespace {

const QString askpassPath = QStringLiteral(ZARVIK_ASKPASS);
// The victims are started under this name and found again by it, so the number of objects a query
// returns is the number of victims seen.
const QString processName = QStringLiteral("zk-sudo-victim");

// Compares the resolved executable and not the command line, so a link to the dialog counts as
// well. For a process that has ended, the canonical path is empty and does not match. This relies
// on askpassPath itself existing.
bool isAskpass(qint64 pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
           QFileInfo(askpassPath).canonicalFilePath();
}

// Answers sudo's password questions in the askpass dialog as a user would, one answer each in
// order: the right password, a wrong one, or Escape. While a typed secret is in the dialog it
// looks through every process's command line and environment, and the test's files.
class PasswordDriver : public QObject {
public:
    // The display is kept by reference and has to outlive the driver. The secret is held as UTF-8
    // because it is searched for in raw file bytes. Polling runs from a timer, so the driver
    // answers only while something on this thread is running events.
    PasswordDriver(const VirtualDisplay& display, QStringList answers, QString secret,
                   QStringList folders)
        : display_(display), answers_(std::move(answers)), secret_(secret.toUtf8()),
          folders_(std::move(folders)) {
        connect(&timer_, &QTimer::timeout, this, &PasswordDriver::poll);
        timer_.start(100);
    }

    // The first argument of each askpass process that was handled, in order. Its size is also the
    // number of dialogs answered, which the test compares with the number of answers planned.
    QStringList prompts;
    // Paths of the files in which the secret was found; a passing run leaves this empty.
    QStringList leaks;
    int looked = 0;  // processes and files looked through while the secret was typed in

private:
    // Handles at most one dialog for each tick and returns. A question counts as new when its
    // askpass process has another pid than the last one handled.
    void poll() {
        for (qint64 pid : zarvik::test::descendantsOf(::getpid())) {
            if (pid == handled_ || !isAskpass(pid))
                continue;
            // The process can be there before its window is. Returning with handled_ unchanged
            // lets the next tick try the same process again.
            const QStringList windows = display_.windowsTitled(QStringLiteral("ZarvikV1"));
            if (windows.isEmpty())
                return;
            // Has to be set before the wait below, which runs events and so can enter poll()
            // again; the nested call then passes over this pid and does not answer twice.
            handled_ = pid;
            // The entries of cmdline are separated by NUL bytes, so index 0 is the program and
            // index 1 the prompt. value(1) gives an empty string when there is no argument.
            prompts << QString::fromUtf8(
                readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0').value(1));
            display_.xdotool(
                {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windows.front()});
            QTest::qWait(100);
            // A question beyond the planned ones is cancelled and does not leave the run hanging.
            // It was already added to prompts, so the test's count still shows it.
            const QString answer =
                answers_.isEmpty() ? QStringLiteral("escape") : answers_.takeFirst();
            if (answer == QLatin1String("escape")) {
                display_.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                return;
            }
            // The prompt was added above, so the wrong passwords run wrong-1, wrong-2, wrong-3.
            const QString typed = answer == QLatin1String("right")
                                      ? QString::fromUtf8(secret_)
                                      : QStringLiteral("wrong-%1").arg(prompts.size());
            display_.xdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), typed});
            // The search has to come between typing and Return: after Return the dialog ends, and
            // its command line and environment can no longer be read.
            if (answer == QLatin1String("right"))
                lookForTheSecret();
            display_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            return;
        }
    }

    // Searches the raw bytes of each file for the secret, so NUL separators and binary content do
    // not matter. It records paths and goes on, so that one run reports all the places found.
    void lookForTheSecret() {
        const QStringList processes =
            QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
        // The name filter keeps the entries of /proc that begin with a digit, which are the
        // process directories.
        for (const QString& pid : processes) {
            for (const char* file : {"cmdline", "environ"}) {
                // Counted before the read, so a process that ends in the meantime is counted too.
                ++looked;
                if (readFile(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(file)))
                        .contains(secret_))
                    leaks << QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(file));
            }
        }
        for (const QString& folder : folders_) {
            // Hidden files and subfolders are included. A folder that does not exist simply yields
            // no files.
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                ++looked;
                if (readFile(path).contains(secret_))
                    leaks << path;
            }
        }
    }

    const VirtualDisplay& display_;
    QStringList answers_;
    QByteArray secret_;
    QStringList folders_;
    QTimer timer_;
    // The pid of the last dialog answered; 0 is no process's pid. One value is enough because sudo
    // waits for one askpass to end before it starts the next.
    qint64 handled_ = 0;
};

// Goes through whichever remote provider is set at the time of the call, since the host alias is
// the same for every server. The provider therefore has to be in place first. The loop ends when
// Next() returns an empty optional.
std::vector<SWbemObject> processesNamed(const QString& name) {
    SWbemServices services =
        GetObject(buildMoniker(MonikerForm::Impersonate, SshServer::hostAlias()));
    SWbemObjectSet set = services.ExecQuery(
        QStringLiteral("Select * from Win32_Process where Name = ") + wqlStringLiteral(name));
    std::vector<SWbemObject> objects;
    while (std::optional<SWbemObject> object = set.Next())
        objects.push_back(*object);
    return objects;
}

}  // namespace

class TestSudo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedProcessesEndAsRoot_data();
    void refusedProcessesEndAsRoot();
    void aPasswordSudoCannotReadIsNotSent_data();
    void aPasswordSudoCannotReadIsNotSent();
    void rootLoginIsNotAsked();

private:
    // Stays null when initTestCase() skips, which is why cleanupTestCase() checks it.
    std::unique_ptr<SshServer> server_;
    std::unique_ptr<VirtualDisplay> display_;
};

void TestSudo::initTestCase() {
    if (::geteuid() != 0)
        QSKIP("the remote account with sudo rights is set up in a namespace of the test's own, "
              "which needs root");
    if (!QFileInfo(QStringLiteral("/usr/bin/sudo")).isExecutable())
        QSKIP("sudo is missing: install the package sudo");
    server_ = std::make_unique<SshServer>(SshServer::Logins::KeysAsSudoUser);
    QVERIFY2(server_->isValid(), qPrintable(server_->errorString()));
    display_ = std::make_unique<VirtualDisplay>();
    // A missing display is no failure here: the rows that need no dialog still run, and the others
    // skip themselves.
    if (display_->isValid()) {
        // For the helper's dialog; this program itself shows nothing.
        qputenv("DISPLAY", display_->name().toLocal8Bit());
        // The dialog is driven with xdotool, which works on X11 windows, so Qt has to use its xcb
        // plugin and must not find a Wayland session.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    }
    // The provider's lambda captures a copy of this string, so it holds no reference to server_.
    const QString config = server_->sshConfig();
    setRemoteProvider(
        makeRemoteProvider([config] { return SshServer::sshCommandFor(config); }, askpassPath));
}

void TestSudo::cleanupTestCase() {
    // The sessions close once nothing holds them; their ssh processes are freed after they end.
    setRemoteProvider(nullptr);
    // Waits up to a minute, running events meanwhile, so that no session is still open when the
    // server is destroyed.
    if (server_)
        QTRY_VERIFY_WITH_TIMEOUT(server_->sessionProcesses().isEmpty(), 60000);
    QTest::qWait(50);
    // Carries out pending deleteLater() calls now, while the server and display still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server_.reset();
    display_.reset();
}

// An empty rule leaves the account without sudo rights. The length of answers is also the number
// of dialogs expected, so a row with none runs without a display.
void TestSudo::refusedProcessesEndAsRoot_data() {
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("reason");  // empty: they end
    const QByteArray user = SshServer::sudoUser().toLatin1();
    QTest::newRow("no password") << user + " ALL=(root) NOPASSWD: ALL" << QStringList()
                                 << QString();
    QTest::newRow("password") << user + " ALL=(root) ALL" << QStringList({"right"}) << QString();
    // Three wrong answers use up sudo's default number of tries, so three prompts are expected
    // before it gives up.
    QTest::newRow("wrong password three times")
        << user + " ALL=(root) ALL" << QStringList({"wrong", "wrong", "wrong"})
        << QStringLiteral("sudo: 3 incorrect password attempts");
    // sudo checks the password before it says that the account has no rights, so even this row
    // needs one right answer.
    QTest::newRow("not in sudoers") << QByteArray() << QStringList({"right"})
                                    << QStringLiteral("zarvik-sudo is not in the sudoers file.");
    QTest::newRow("cancelled") << user + " ALL=(root) ALL" << QStringList({"escape"})
                               << QStringLiteral("cancelled");
}

void TestSudo::refusedProcessesEndAsRoot() {
    QFETCH(QByteArray, rule);
    QFETCH(QStringList, answers);
    QFETCH(QString, reason);
    if (!answers.isEmpty() && !display_->isValid())
        QSKIP(qPrintable(display_->errorString()));
    QVERIFY(server_->setSudoRule(rule));
    // Root's processes, which the session's unprivileged login may not signal.
    NamespaceProcesses victims(*server_, processName, 2);
    QVERIFY2(victims.isValid(), qPrintable(victims.errorString()));

    const std::vector<SWbemObject> objects = processesNamed(processName);
    QCOMPARE(objects.size(), std::size_t(2));
    // The plain attempt has to be refused first; otherwise a later Ended would prove nothing about
    // sudo.
    for (const TerminateOutcome& outcome : terminateAll(objects))
        QCOMPARE(outcome.result, std::optional<qint32>(TerminateResult::AccessDenied));
    QCOMPARE(administratorComputer(objects), std::optional<QString>(SshServer::hostAlias()));

    // The driver has to exist before the call below, which returns only once the dialogs are
    // answered. The timer started in its constructor fires while that call runs events.
    PasswordDriver driver(*display_, answers, server_->sudoPassword(),
                          {server_->filePath(QString()), QDir::tempPath() + "/zarvik-none"});
    const std::vector<TerminateOutcome> outcomes = terminateAllAsAdministrator(objects);
    QCOMPARE(outcomes.size(), objects.size());
    for (const TerminateOutcome& outcome : outcomes) {
        if (reason.isEmpty()) {
            QVERIFY2(!outcome.failure,
                     outcome.failure ? qPrintable(outcome.failure->description()) : "");
            QCOMPARE(outcome.result, std::optional<qint32>(TerminateResult::Ended));
        } else {
            // Checked before the failure is read. Both outcomes have to carry the same reason,
            // since one refused sudo run stands for the whole batch.
            QVERIFY(outcome.failure);
            QCOMPARE(outcome.failure->description(), reason);
        }
    }
    // All or nothing: either both victims are gone or both still run.
    QCOMPARE(victims.runningCount(), reason.isEmpty() ? 0 : 2);
    // One prompt serves the whole batch. In the row with the right password, two victims end after
    // a single question.
    QCOMPARE(driver.prompts.size(), answers.size());
    for (const QString& prompt : driver.prompts)
        QCOMPARE(prompt, QStringLiteral("[sudo] password for zarvik-sudo on zarvik-test"));
    QVERIFY2(driver.leaks.isEmpty(), qPrintable(driver.leaks.join(u' ')));
    // An empty list of leaks would also result from a search that never ran; this rules that out.
    if (answers.contains(QStringLiteral("right")))
        QVERIFY(driver.looked > 0);
}

void TestSudo::aPasswordSudoCannotReadIsNotSent_data() {
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("asked");  // how many times the user was asked
    QTest::addColumn<QString>("reason");
    const QString tooLong =
        QStringLiteral("the password is longer than sudo reads (1022 bytes at most)");
    const QString lineBreak =
        QStringLiteral("the password holds a line break, which sudo cannot take");
    // sudo reads all of it and its line break, and asks again after each wrong one.
    QTest::newRow("the longest sudo reads")
        << QByteArray(1022, 'a') << 3 << QStringLiteral("sudo: 3 incorrect password attempts");
    // One byte beyond the limit is refused by the caller after a single question. The 1022 bytes
    // of the row above reach sudo, which asks three times.
    QTest::newRow("one byte more") << QByteArray(1023, 'a') << 1 << tooLong;
    QTest::newRow("more than sudo reads, the rest a request")
        << QByteArray(1023, 'a') + "W" << 1 << tooLong;
    QTest::newRow("a line break, then a request") << QByteArray("wrong\nW") << 1 << lineBreak;
    QTest::newRow("a carriage return") << QByteArray("wrong\rW") << 1 << lineBreak;
}

// What the user gives as sudo's password and sudo would not read whole, up to its line break,
// is not sent at all: the rest would go to sudo's next attempt or to the agent's next request.
// The answer comes from a stand-in for the askpass dialog that gives exactly these bytes, as a
// paste into the dialog can.
void TestSudo::aPasswordSudoCannotReadIsNotSent() {
    QFETCH(QByteArray, typed);
    QFETCH(int, asked);
    QFETCH(QString, reason);
    QVERIFY(server_->setSudoRule(SshServer::sudoUser().toLatin1() + " ALL=(root) ALL"));
    NamespaceProcesses victims(*server_, processName, 2);
    QVERIFY2(victims.isValid(), qPrintable(victims.errorString()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString askpass = dir.filePath(QStringLiteral("askpass"));
    const QString answer = dir.filePath(QStringLiteral("answer"));
    const QString questions = dir.filePath(QStringLiteral("questions"));
    // The added line break ends the answer, so the row's own bytes are the password. The row with
    // a line break thus gives "wrong", a break, "W" and the final break.
    QVERIFY(writeFile(answer, typed + '\n'));
    // Each run adds one x to the questions file before it prints the answer, so the size of that
    // file is the number of times the password was asked for.
    QVERIFY(writeFile(askpass, "#!/bin/sh\nprintf 'x' >>'" + questions.toUtf8() + "'\ncat '" +
                                   answer.toUtf8() + "'\n"));
    // The kernel needs the execute right to start the script, and the shell needs the read right
    // to load it.
    QVERIFY(QFile::setPermissions(askpass, QFile::ReadOwner | QFile::ExeOwner));
    const QString config = server_->sshConfig();
    // Has to be in place before processesNamed() gets its objects, so that they come from the
    // provider that uses this script.
    ScopedProviderOverride scope(
        makeRemoteProvider([config] { return SshServer::sshCommandFor(config); }, askpass));

    const std::vector<SWbemObject> objects = processesNamed(processName);
    QCOMPARE(objects.size(), std::size_t(2));
    for (const TerminateOutcome& outcome : terminateAll(objects))
        QCOMPARE(outcome.result, std::optional<qint32>(TerminateResult::AccessDenied));
    for (const TerminateOutcome& outcome : terminateAllAsAdministrator(objects)) {
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->description(), reason);
    }
    // Three bytes for the longest password sudo reads, one for each password that is held back.
    QCOMPARE(readFile(questions).size(), asked);
    QCOMPARE(victims.runningCount(), 2);
}

// A login that is root already is not asked to become root.
void TestSudo::rootLoginIsNotAsked() {
    // A server of its own, because the shared one logs in as the sudo account. The alias is the
    // same, so the provider set below decides which server answers.
    SshServer rootServer;
    QVERIFY2(rootServer.isValid(), qPrintable(rootServer.errorString()));
    NamespaceProcesses victims(rootServer, processName, 1);
    QVERIFY2(victims.isValid(), qPrintable(victims.errorString()));
    const QString config = rootServer.sshConfig();
    ScopedProviderOverride scope(
        makeRemoteProvider([config] { return SshServer::sshCommandFor(config); }, askpassPath));
    const std::vector<SWbemObject> objects = processesNamed(processName);
    QCOMPARE(objects.size(), std::size_t(1));
    // An empty optional means that there is no computer to ask for administrator rights on,
    // although the victim is still running.
    QCOMPARE(administratorComputer(objects), std::optional<QString>());
}

// A QCoreApplication is enough here, since the dialog belongs to the askpass process.
QTEST_GUILESS_MAIN(TestSudo)
#include "test_sudo.moc"
