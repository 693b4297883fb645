// The built program reaching a remote computer whose key is locked by a passphrase, driven on
// a virtual display with real clicks and keys: the helper's dialog asks for the passphrase, the
// login goes through, and the passphrase is nowhere but in the keys typed: not in the
// program's output, its settings file, or the command line or environment of the program, ssh
// or the helper while the dialog is open.
#include "support/ssh_server.h"
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

using zarvik::test::SshServer;
using zarvik::test::VirtualDisplay;

namespace {

const QString program = QStringLiteral(ZARVIK_PROGRAM);
const QString helper = QStringLiteral(ZARVIK_ASKPASS);

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isProgram(qint64 pid, const QString& path) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
           QFileInfo(path).canonicalFilePath();
}

// A point of a control given in twips, as the window lays it out.
QString px(int twips) {
    return QString::number((twips + 7) / 15);
}

}  // namespace

class TestRemoteProgram : public QObject {
    Q_OBJECT
private slots:
    void passphraseGoesToSshAlone();
};

void TestRemoteProgram::passphraseGoesToSshAlone() {
    if (const QString problem = SshServer::loginShellProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    VirtualDisplay display;
    if (!display.isValid())
        QSKIP(qPrintable(display.errorString()));
    SshServer server;
    QVERIFY2(server.isValid(), qPrintable(server.errorString()));

    QTemporaryDir scratch;
    const QString passphrase = QStringLiteral("zk-Program-Secret-93");
    const QString key = scratch.filePath(QStringLiteral("locked_key"));
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                  QStringLiteral("-N"), passphrase, QStringLiteral("-f"), key});
    QVERIFY(keygen.waitForFinished(30000) && keygen.exitCode() == 0);
    QFile authorized(server.filePath(QStringLiteral("authorized_keys")));
    QVERIFY(authorized.open(QIODevice::Append));
    authorized.write(readFile(key + QStringLiteral(".pub")));
    authorized.close();
    const QString config =
        server.writeSshConfig(QStringLiteral("locked_config"), key,
                              server.filePath(QStringLiteral("known_hosts")), server.port());

    const QString configHome = scratch.filePath(QStringLiteral("config"));
    const QString settings = configHome + QStringLiteral("/ZarvikV1/settings.ini");
    QVERIFY(QDir().mkpath(configHome + QStringLiteral("/ZarvikV1")));
    QFile settingsFile(settings);
    QVERIFY(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write("[Remote]\nSshCommand=ssh -F " + QFile::encodeName(config) + "\n");
    settingsFile.close();

    QProcess zarvik;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
    zarvik.setProcessEnvironment(environment);
    zarvik.start(program, {});
    QVERIFY(zarvik.waitForStarted());
    const auto stop = qScopeGuard([&] {
        if (zarvik.state() != QProcess::NotRunning) {
            zarvik.kill();
            zarvik.waitForFinished(5000);
        }
    });

    QString main;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(main = display.windowsTitled(QStringLiteral("Zarvik.")).value(0)).isEmpty(), 20000);
    QTest::qWait(1500);  // the host name fills the box after half a second
    const auto click = [&](int left, int top, int width, int height) {
        display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main,
                         px(left + width / 2), px(top + height / 2)});
        display.xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(300);
    };
    click(288, 288, 2100, 312);  // the computer-name box
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    display.xdotool({QStringLiteral("type"), SshServer::hostAlias()});
    click(2460, 312, 1935, 324);  // Get Processes

    // The helper's dialog: a process of the helper program below the program.
    qint64 helperPid = 0;
    QDeadlineTimer deadline(30000);
    while (!helperPid && !deadline.hasExpired()) {
        for (qint64 pid : zarvik::test::descendantsOf(zarvik.processId())) {
            if (isProgram(pid, helper))
                helperPid = pid;
        }
        QTest::qWait(100);
    }
    QVERIFY(helperPid);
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

    click(288, 6310, 1800, 324);  // Exit
    QTRY_COMPARE_WITH_TIMEOUT(zarvik.state(), QProcess::NotRunning, 10000);
    const QByteArray output = zarvik.readAllStandardOutput() + zarvik.readAllStandardError();
    QVERIFY(!output.contains(passphrase.toUtf8()));
    const QByteArray stored = readFile(settings);
    QVERIFY(stored.contains("SshCommand="));
    QVERIFY(!stored.contains(passphrase.toUtf8()));
}

QTEST_GUILESS_MAIN(TestRemoteProgram)
#include "test_remote_program.moc"
