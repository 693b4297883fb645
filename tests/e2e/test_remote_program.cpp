// The built program reaching a remote computer whose key is locked by a passphrase, driven on
// a virtual display with real clicks and keys: the helper's dialog asks for the passphrase, the
// login goes through, and the passphrase is nowhere but in the keys typed: not in the
// program's output, its settings file, or the command line or environment of the program, ssh
// or the helper while the dialog is open.
#include "support/files.h"
#include "support/ssh_server.h"
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using zarvik::test::readFile;
using zarvik::test::SshServer;
using zarvik::test::VirtualDisplay;

namespace {

const QString program = QStringLiteral(ZARVIK_PROGRAM);
const QString helper = QStringLiteral(ZARVIK_ASKPASS);

bool isProgram(qint64 pid, const QString& path) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
           QFileInfo(path).canonicalFilePath();
}

// A point of a control given in twips, as the window lays it out.
QString px(int twips) {
    return QString::number((twips + 7) / 15);
}

}  // namespace

// The program started on a virtual display with a settings file whose ssh command reaches the
// test sshd with a key locked by a passphrase, and asked to list that computer: the helper's
// dialog opens. Every step checked; the program is killed when the object goes.
class AskingProgram {
public:
    AskingProgram(const VirtualDisplay& display, const SshServer& server, const QString& passphrase)
        : display_(display), server_(server), passphrase_(passphrase) {}
    ~AskingProgram() {
        if (zarvik.state() != QProcess::NotRunning) {
            zarvik.kill();
            zarvik.waitForFinished(5000);
        }
    }

    // Starts the program and clicks "Get Processes" for the test host; helperPid is the dialog's
    // process once it shows.
    void start();
    void click(int left, int top, int width, int height);

    QTemporaryDir scratch;
    QString settings;
    QProcess zarvik;
    QString main;
    qint64 helperPid = 0;

private:
    const VirtualDisplay& display_;
    const SshServer& server_;
    QString passphrase_;
};

void AskingProgram::click(int left, int top, int width, int height) {
    display_.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main,
                      px(left + width / 2), px(top + height / 2)});
    display_.xdotool({QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(300);
}

void AskingProgram::start() {
    const QString key = scratch.filePath(QStringLiteral("locked_key"));
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                  QStringLiteral("-N"), passphrase_, QStringLiteral("-f"), key});
    QVERIFY(keygen.waitForFinished(30000) && keygen.exitCode() == 0);
    QFile authorized(server_.filePath(QStringLiteral("authorized_keys")));
    QVERIFY(authorized.open(QIODevice::Append));
    authorized.write(readFile(key + QStringLiteral(".pub")));
    authorized.close();
    const QString config =
        server_.writeSshConfig(QStringLiteral("locked_config"), key,
                               server_.filePath(QStringLiteral("known_hosts")), server_.port());

    const QString configHome = scratch.filePath(QStringLiteral("config"));
    settings = configHome + QStringLiteral("/ZarvikV1/settings.ini");
    QVERIFY(QDir().mkpath(configHome + QStringLiteral("/ZarvikV1")));
    QFile settingsFile(settings);
    QVERIFY(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write("[Remote]\nSshCommand=ssh -F " + QFile::encodeName(config) + "\n");
    settingsFile.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
    zarvik.setProcessEnvironment(environment);
    zarvik.start(program, {});
    QVERIFY(zarvik.waitForStarted());

    // However loaded the machine: a program that ended instead says why.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(main = display_.windowsTitled(QStringLiteral("Zarvik.")).value(0)).isEmpty() ||
            zarvik.state() == QProcess::NotRunning,
        90000);
    QVERIFY2(!main.isEmpty(), zarvik.readAllStandardError().constData());
    QTest::qWait(1500);          // the host name fills the box after half a second
    click(288, 288, 2100, 312);  // the computer-name box
    display_.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    display_.xdotool({QStringLiteral("type"), SshServer::hostAlias()});
    click(2460, 312, 1935, 324);  // Get Processes

    // The helper's dialog: a process of the helper program below the program.
    QDeadlineTimer deadline(30000);
    while (!helperPid && !deadline.hasExpired()) {
        for (qint64 pid : zarvik::test::descendantsOf(zarvik.processId())) {
            if (isProgram(pid, helper))
                helperPid = pid;
        }
        QTest::qWait(100);
    }
    QVERIFY(helperPid);
}

class TestRemoteProgram : public QObject {
    Q_OBJECT
private slots:
    void passphraseGoesToSshAlone();
    void endedWhileAskingLeavesNothingBehind_data();
    void endedWhileAskingLeavesNothingBehind();
};

void TestRemoteProgram::passphraseGoesToSshAlone() {
    if (const QString problem = SshServer::loginShellProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    VirtualDisplay display;
    if (!display.isValid())
        QSKIP(qPrintable(display.errorString()));
    SshServer server;
    QVERIFY2(server.isValid(), qPrintable(server.errorString()));

    const QString passphrase = QStringLiteral("zk-Program-Secret-93");
    AskingProgram asking(display, server, passphrase);
    asking.start();
    if (QTest::currentTestFailed())
        return;
    QProcess& zarvik = asking.zarvik;
    const qint64 helperPid = asking.helperPid;
    const QString& settings = asking.settings;
    QString dialog;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(dialog = display.windowsTitled(QStringLiteral("ZarvikV1")).value(0)).isEmpty(), 20000);
    display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    QTest::qWait(100);
    display.xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), passphrase});

    // Typed, not yet sent: no process of the program's holds it on its command line or in its
    // environment.
    int looked = 0;
    QList<qint64> processes = zarvik::test::descendantsOf(zarvik.processId());
    processes << zarvik.processId();
    for (qint64 pid : processes) {
        for (const char* file : {"cmdline", "environ"}) {
            const QString path = QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file));
            if (!QFile::exists(path))
                continue;
            ++looked;
            QVERIFY2(!readFile(path).contains(passphrase.toUtf8()), qPrintable(path));
        }
    }
    QVERIFY(looked >= 6);  // the program, ssh and the helper
    display.xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    // Logged in: the remote side runs the program's script, and no box says otherwise.
    QTRY_VERIFY_WITH_TIMEOUT(!server.sessionProcesses().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!isProgram(helperPid, helper), 10000);
    QTest::qWait(1000);
    QVERIFY2(display.windowsTitled(QStringLiteral("ZarvikV1")).isEmpty(),
             "a box is open after the login");
    QVERIFY(zarvik.state() == QProcess::Running);

    asking.click(288, 6310, 1800, 324);  // Exit
    QTRY_COMPARE_WITH_TIMEOUT(zarvik.state(), QProcess::NotRunning, 10000);
    const QByteArray output = zarvik.readAllStandardOutput() + zarvik.readAllStandardError();
    QVERIFY(!output.contains(passphrase.toUtf8()));
    const QByteArray stored = readFile(settings);
    QVERIFY(stored.contains("SshCommand="));
    QVERIFY(!stored.contains(passphrase.toUtf8()));
}

void TestRemoteProgram::endedWhileAskingLeavesNothingBehind_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// Ended by a signal while the helper asks for the passphrase, the program takes its login with
// it: no ssh and no dialog of its own is left, and the program ends by that signal.
void TestRemoteProgram::endedWhileAskingLeavesNothingBehind() {
    QFETCH(int, signal);
    if (const QString problem = SshServer::loginShellProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    VirtualDisplay display;
    if (!display.isValid())
        QSKIP(qPrintable(display.errorString()));
    SshServer server;
    QVERIFY2(server.isValid(), qPrintable(server.errorString()));
    // What the program leaves orphaned comes to this process, which reaps it.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    const auto reap = qScopeGuard([] {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    });
    AskingProgram asking(display, server, QStringLiteral("zk-Program-Secret-94"));
    asking.start();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!display.windowsTitled(QStringLiteral("ZarvikV1")).isEmpty(), 20000);
    const QList<qint64> started = zarvik::test::descendantsOf(asking.zarvik.processId());
    QVERIFY(started.contains(asking.helperPid));
    QVERIFY(started.size() >= 2);  // ssh and the helper

    ::kill(pid_t(asking.zarvik.processId()), signal);
    QVERIFY(asking.zarvik.waitForFinished(60000));
    QCOMPARE(asking.zarvik.exitStatus(), QProcess::CrashExit);  // ended by the signal
    QCOMPARE(asking.zarvik.exitCode(), signal);
    QDeadlineTimer deadline(60000);
    QList<qint64> left = started;
    while (!left.isEmpty() && !deadline.hasExpired()) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        left.removeIf([](qint64 pid) { return !zarvik::test::isRunning(pid); });
        if (!left.isEmpty())
            QTest::qWait(50);
    }
    QCOMPARE(left, QList<qint64>());
    // The X server drops the dialog once it has read that its client is gone.
    QTRY_VERIFY_WITH_TIMEOUT(display.windowsTitled(QStringLiteral("ZarvikV1")).isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(server.sessionProcesses().isEmpty(), 60000);
}

QTEST_GUILESS_MAIN(TestRemoteProgram)
#include "test_remote_program.moc"
