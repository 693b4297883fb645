// What the agent does with a password that sudo did not read whole: the real agent under the
// real shell, in a mount namespace of its own where a stand-in takes the place of sudo. The
// stand-in wants a password and then reads none of it (as a sudo that gave up first) or only
// its first four bytes (as a sudo with a shorter buffer than the program allows); what is left
// is neither a command of the root shell nor a request of the agent.
#include "platform/management/remote/remote_script.h"
#include "support/files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using zarvik::test::readFile;
using zarvik::test::writeFile;

namespace {

const QString agentPath = QStringLiteral(ZARVIK_AGENT_SCRIPT);

// A password whose first four bytes are a wrong one and whose rest is a command, which a root
// shell that read it would run, and not a request, which the agent would answer with "?".
const QByteArray leftover = "passprintf 'EXECUTED\\n'";

// The stand-in sudo: "-n" refuses as sudo does without a password; "-S -p PROMPT -- COMMAND"
// prompts, then either gives up without reading or reads four bytes and runs the command.
QByteArray standInSudo(bool readsSome) {
    return QByteArray("#!/bin/sh\n"
                      "[ \"$1\" = -n ] && exit 1\n"
                      "shift 4\n"
                      "printf 'ZARVIK-SUDO-PASSWORD tester\\n' >&2\n") +
           (readsSome ? "dd bs=1 count=4 >/dev/null 2>&1\nexec \"$@\"\n"
                      : "printf 'sudo: timed out reading password\\n' >&2\nexit 1\n");
}

}  // namespace

class TestAgentSudo : public QObject {
    Q_OBJECT
private slots:
    void whatSudoLeftIsSkipped_data();
    void whatSudoLeftIsSkipped();
};

void TestAgentSudo::whatSudoLeftIsSkipped_data() {
    QTest::addColumn<bool>("readsSome");
    QTest::newRow("sudo read none of it") << false;
    QTest::newRow("sudo read four bytes and ran the root shell") << true;
}

void TestAgentSudo::whatSudoLeftIsSkipped() {
    QFETCH(bool, readsSome);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString sudo = scratch.filePath(QStringLiteral("sudo"));
    QVERIFY(writeFile(sudo, standInSudo(readsSome)));
    QVERIFY(QFile::setPermissions(sudo, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther));
    const QByteArray script = readFile(agentPath);
    // A user namespace of its own even for root: its root there is nobody's outside.
    QStringList words{QStringLiteral("unshare"), QStringLiteral("--user"),
                      QStringLiteral("--map-root-user")};
    // A PID namespace too: the agent runs as root there, and touches no process of others.
    words << QStringLiteral("--mount") << QStringLiteral("--pid") << QStringLiteral("--fork")
          << QStringLiteral("--mount-proc") << QStringLiteral("--kill-child")
          << QStringLiteral("sh") << QStringLiteral("-c")
          << QStringLiteral("mount --bind \"$1\" /usr/bin/sudo && exec sh -s")
          << QStringLiteral("sh") << sudo;
    if (!QFile::exists(QStringLiteral("/usr/bin/sudo")))
        QSKIP("no /usr/bin/sudo to put the stand-in in place of (scripts/deps.sh installs sudo)");
    QProcess agent;
    agent.start(words.front(), words.mid(1));
    QVERIFY(agent.waitForStarted());
    QByteArray said;
    // Each step waits for the line the program waits for before it writes, as a session does.
    const auto waitFor = [&](const QByteArray& line, int times = 1) {
        QElapsedTimer bound;
        bound.start();
        while (said.count("\n" + line + "\n") + (said.startsWith(line + "\n") ? 1 : 0) < times &&
               agent.state() == QProcess::Running && bound.elapsed() < 60000) {
            agent.waitForReadyRead(1000);
            said += agent.readAllStandardOutput();
        }
        return said.count("\n" + line + "\n") + (said.startsWith(line + "\n") ? 1 : 0) >= times;
    };
    agent.write(script);
    if (!waitFor("ZARVIK-READY 1 " + QByteArray::number(::getpagesize()))) {
        agent.kill();
        agent.waitForFinished();
        QSKIP(qPrintable(QStringLiteral("no mount namespace here: ") +
                         QString::fromLocal8Bit(said + agent.readAllStandardError())));
    }
    const QByteArray sync = zarvik::wmi::remote::sudoSyncLine();
    agent.write(zarvik::wmi::remote::sudoRequest(sync));
    QVERIFY2(waitFor("p tester"), said.constData());
    // The password, and after it what the program writes next.
    agent.write(leftover + '\n');
    if (readsSome) {
        QVERIFY2(waitFor("r"), said.constData());
        agent.write(sync + '\n' + script);
        QVERIFY2(waitFor("ZARVIK-READY 1 " + QByteArray::number(::getpagesize()), 2),
                 said.constData());
        agent.write("K\n");
    }
    QVERIFY2(waitFor("s"), said.constData());
    agent.write(sync + '\n' + zarvik::wmi::remote::whoRequest());
    QVERIFY2(waitFor("w 0 1"), said.constData());
    agent.closeWriteChannel();
    QVERIFY(agent.waitForFinished(60000));
    said += agent.readAllStandardOutput();
    QVERIFY2(!said.contains("EXECUTED"), said.constData());
    QCOMPARE(said.count("\nw "), 1);
    QVERIFY2(!said.contains("\n?\n"), said.constData());
}

QTEST_GUILESS_MAIN(TestAgentSudo)
#include "test_agent_sudo.moc"
