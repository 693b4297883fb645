// The page size the agent reports, on hosts without getconf (BusyBox systems often have none):
// the real agent under real shells with parts of the system hidden by bind mounts in a mount
// namespace of its own, and a real listing through the test sshd whose getconf is hidden.
#include "platform/management/remote/remote_provider.h"
#include "platform/management/service/provider.h"
#include "support/files.h"
#include "support/ssh_server.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace zarvik::wmi;
using zarvik::test::NamespaceProcesses;
using zarvik::test::readFile;
using zarvik::test::SshServer;

namespace {

const QString agentPath = QStringLiteral(ZARVIK_AGENT_SCRIPT);

// unshare's words for a mount namespace of its own, as root or as anyone.
QStringList mountNamespace() {
    QStringList words{QStringLiteral("unshare")};
    if (::geteuid() != 0)
        words << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    words << QStringLiteral("--mount");
    return words;
}

// The ssh processes this test started.
int sshChildren() {
    int count = 0;
    for (qint64 pid : zarvik::test::descendantsOf(::getpid()))
        count += readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == "ssh" ? 1 : 0;
    return count;
}

}  // namespace

class TestAgentPageSize : public QObject {
    Q_OBJECT
private slots:
    void readyLineNamesThePageSize_data();
    void readyLineNamesThePageSize();
    void listingWithoutGetconfHasMemUsage();
};

void TestAgentPageSize::readyLineNamesThePageSize_data() {
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("hidden");  // a shell prelude run in the agent's own process
    QTest::addColumn<bool>("known");
    const QString noGetconf = QStringLiteral("mount --bind /dev/null /usr/bin/getconf;");
    const QString badGetconf =
        QStringLiteral("printf '#!/bin/sh\\necho undefined\\n' >\"$TMPDIR/getconf\"; "
                       "chmod +x \"$TMPDIR/getconf\"; mount --bind \"$TMPDIR/getconf\" "
                       "/usr/bin/getconf;");
    const QString noSmaps = QStringLiteral("mount --bind /dev/null /proc/$$/smaps;");
    const QString noStatus = QStringLiteral("mount --bind /dev/null /proc/$$/status;");
    for (const QString& shell : {QStringLiteral("sh"), QStringLiteral("busybox sh")}) {
        const auto row = [&](const char* what, const QString& hidden, bool known) {
            QTest::addRow("%s, %s", qPrintable(shell), what) << shell << hidden << known;
        };
        row("getconf", QString(), true);
        row("no getconf", noGetconf, true);
        row("getconf without a number", badGetconf, true);
        row("no getconf, no smaps", noGetconf + noSmaps, true);
        row("nothing to tell", noGetconf + noSmaps + noStatus, false);
    }
}

// The agent, as the session starts it (`sh -s` reading it on standard input), answers with the
// ready line; its page size is this machine's, or 0 only when nothing tells it.
void TestAgentPageSize::readyLineNamesThePageSize() {
    QFETCH(QString, shell);
    QFETCH(QString, hidden);
    QFETCH(bool, known);
    if (shell.startsWith(QLatin1String("busybox")) &&
        QStandardPaths::findExecutable(QStringLiteral("busybox")).isEmpty())
        QSKIP("busybox is not installed (scripts/deps.sh installs busybox-static)");
    QTemporaryDir scratch;
    QProcess agent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    agent.setProcessEnvironment(environment);
    // exec keeps the PID, so $$ in the prelude is the agent shell's.
    agent.start(mountNamespace().front(),
                mountNamespace().mid(1) +
                    QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                hidden + QStringLiteral(" exec ") + shell + QStringLiteral(" -s")});
    QVERIFY(agent.waitForStarted());
    agent.write(readFile(agentPath));
    agent.closeWriteChannel();
    QVERIFY(agent.waitForFinished(60000));
    const QByteArray said = agent.readAllStandardOutput();
    if (said.isEmpty() && agent.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("no mount namespace here: ") +
                         QString::fromLocal8Bit(agent.readAllStandardError())));
    const QByteArray expected = known ? QByteArray::number(::getpagesize()) : QByteArray("0");
    QCOMPARE(said, "ZARVIK-READY 1 " + expected + '\n');
}

// Through ssh to a host whose getconf is gone, every process still has its memory.
void TestAgentPageSize::listingWithoutGetconfHasMemUsage() {
    ZARVIK_START_SSHD_WITH_NAMESPACE(server);
    // Into the server's mount namespace (as its root, to be allowed to mount there).
    QStringList hide{QStringLiteral("nsenter"), QStringLiteral("--target"),
                     QString::number(server.namespaceHolder())};
    if (::geteuid() != 0)
        hide << QStringLiteral("--user") << QStringLiteral("--preserve-credentials");
    hide << QStringLiteral("--mount") << QStringLiteral("--") << QStringLiteral("mount")
         << QStringLiteral("--bind") << QStringLiteral("/dev/null")
         << QStringLiteral("/usr/bin/getconf");
    QProcess mount;
    mount.start(hide.front(), hide.mid(1));
    QVERIFY(mount.waitForFinished(30000));
    QVERIFY2(mount.exitCode() == 0, mount.readAllStandardError().constData());
    NamespaceProcesses children(server, QStringLiteral("zk-pages"), 2, {}, false, 5);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    const QString command = SshServer::sshCommandFor(server.sshConfig());
    setRemoteProvider(makeRemoteProvider([command] { return command; }));
    int seen = 0;
    {
        SWbemServices services = GetObject(QStringLiteral("winmgmts://") + SshServer::hostAlias());
        SWbemObjectSet set = services.ExecQuery(
            QStringLiteral("SELECT * FROM Win32_Process WHERE Name = 'zk-pages'"));
        while (auto object = set.Next()) {
            ++seen;
            const QVariant size = object->Get(QStringLiteral("WorkingSetSize"));
            QVERIFY(!size.isNull());
            QVERIFY(size.toULongLong() >= 5u * quint64(::getpagesize()));
            QCOMPARE(size.toULongLong() % quint64(::getpagesize()), 0u);
        }
    }
    QCOMPARE(seen, 2);
    // The session ends with its last services object; its ssh follows.
    setRemoteProvider(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(sshChildren() == 0, 30000);
    QTest::qWait(100);
}

QTEST_MAIN(TestAgentPageSize)
#include "test_agent_page_size.moc"
