// The agent with many processes at once, under every shell it meets: the real agent, started
// as a session starts it (`sh -s` reading it on standard input), with a batch whose lists are
// longer than one argument of a program may be (128 KiB), with a thousand processes that end
// while their files are read, and, in a mount namespace of its own, without awk, which it reads
// every file with: then it signals nothing and says so.
#include "support/child_process.h"
#include "support/files.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <unistd.h>

using zarvik::test::ChildProcesses;
using zarvik::test::readFile;

namespace {

const QString agentPath = QStringLiteral(ZARVIK_AGENT_SCRIPT);

// PIDs above the largest pid_max the kernel allows: no process has one.
constexpr qint64 noProcess = 4194305;

// Field 22 of a process's stat, its start time: after the name's last ") ", the 20th field.
QByteArray startTimeOf(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.mid(stat.lastIndexOf(") ") + 2).split(' ').value(19);
}

// The agent under shell, through prelude (a shell command run first in the agent's process),
// in a mount namespace of its own when prelude is not empty.
class Agent {
public:
    Agent(const QStringList& shell, const QString& prelude = QString()) {
        if (prelude.isEmpty()) {
            process_.start(shell.front(), shell.mid(1) << QStringLiteral("-s"));
        } else {
            QStringList words{QStringLiteral("unshare")};
            if (::geteuid() != 0)
                words << QStringLiteral("--user") << QStringLiteral("--map-root-user");
            words << QStringLiteral("--mount") << QStringLiteral("sh") << QStringLiteral("-c")
                  << prelude + QStringLiteral(" exec ") + shell.join(u' ') + QStringLiteral(" -s");
            process_.start(words.front(), words.mid(1));
        }
        process_.waitForStarted();
        process_.write(readFile(agentPath));
    }
    ~Agent() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished();
    }

    // The next line of the agent's answers, without its line break; empty when none came.
    QByteArray line() {
        const QDeadlineTimer deadline(60000);
        while (!process_.canReadLine() && process_.state() == QProcess::Running &&
               !deadline.hasExpired())
            process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        return process_.readLine().trimmed();
    }
    void send(const QByteArray& bytes) { process_.write(bytes); }
    QString errorText() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
};

// The k and K lines of a batch of pairs, 200 a line as the program writes them.
QByteArray batchLines(const QList<QByteArray>& pairs) {
    QByteArray lines;
    for (qsizetype i = 0; i < pairs.size(); i += 200) {
        lines += i + 200 >= pairs.size() ? "K" : "k";
        for (qsizetype j = i; j < qMin(i + 200, pairs.size()); ++j)
            lines += ' ' + pairs[j];
        lines += '\n';
    }
    return lines;
}

// BusyBox's sh runs its own awk, which no mount hides: only where withBusyBox.
void addShellRows(bool withBusyBox = true) {
    QTest::addColumn<QStringList>("shell");
    QTest::newRow("dash") << QStringList{"/bin/dash"};
    QTest::newRow("bash") << QStringList{"/bin/bash"};
    QTest::newRow("yash") << QStringList{"/usr/bin/yash"};
    QTest::newRow("mksh") << QStringList{"/bin/mksh"};
    if (withBusyBox)
        QTest::newRow("BusyBox sh") << QStringList{"/bin/busybox", "sh"};
}

}  // namespace

class TestAgentBatch : public QObject {
    Q_OBJECT
private slots:
    void longBatchIsAnsweredPairByPair_data() { addShellRows(); }
    void longBatchIsAnsweredPairByPair();
    void withoutAwkNothingIsSignalled_data() { addShellRows(false); }
    void withoutAwkNothingIsSignalled();
    void manyEndingAtOnceAreAllEnded();
};

// 20,000 pairs of processes that do not run, among them three that do and pairs that are not
// pairs: one code each, in order, and the three have ended. The batch's lists (its order alone
// is 160 KB) go from the shell to awk whole, also where printf is no built-in command (mksh).
void TestAgentBatch::longBatchIsAnsweredPairByPair() {
    QFETCH(QStringList, shell);
    if (!QFile::exists(shell.front()))
        QSKIP(qPrintable(shell.front() + " is not installed (scripts/deps.sh installs it)"));
    ChildProcesses children(QStringLiteral("zrbatch"), 3);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    QList<QByteArray> pairs;
    QList<QByteArray> expected;
    const auto add = [&](const QByteArray& pair, const char* code) {
        pairs << pair;
        expected << QByteArray("t ") + code;
    };
    for (int i = 0; i < 20000; ++i) {
        if (i % 7000 == 3500) {
            const qint64 pid = children.pid(i / 7000);
            add(QByteArray::number(pid) + ' ' + startTimeOf(pid), "0");
        }
        add(QByteArray::number(noProcess + i) + " 1", "9");
    }
    add("x 1", "8");
    add("12 012", "8");
    add(QByteArray::number(children.pid(0)) + ' ' + startTimeOf(children.pid(0)), "8");  // twice

    Agent agent(shell);
    QVERIFY(agent.line().startsWith("ZARVIK-READY 1 "));
    agent.send(batchLines(pairs));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QByteArray line = agent.line();
        if (line != expected[i])
            QFAIL(
                qPrintable(QStringLiteral("answer %1 of %2: \"%3\", not \"%4\"")
                               .arg(i + 1)
                               .arg(expected.size())
                               .arg(QString::fromLatin1(line), QString::fromLatin1(expected[i]))));
    }
    for (int i = 0; i < children.count(); ++i)
        QVERIFY(children.waitForEnd(i, 10000));
}

// Where awk cannot run, a batch signals nothing and answers OtherFailure (8) for every pair, and
// a listing fails ("?") instead of listing nothing.
void TestAgentBatch::withoutAwkNothingIsSignalled() {
    QFETCH(QStringList, shell);
    if (!QFile::exists(shell.front()))
        QSKIP(qPrintable(shell.front() + " is not installed (scripts/deps.sh installs it)"));
    ChildProcesses child(QStringLiteral("zrnoawk"));
    QVERIFY2(child.isValid(), qPrintable(child.errorString()));
    // The bind mount takes the place of the program awk leads to (a link, on Debian).
    Agent agent(shell, QStringLiteral("mount --bind /dev/null \"$(readlink -f \"$(command -v "
                                      "awk)\")\" || exit 9;"));
    const QByteArray ready = agent.line();
    if (ready.isEmpty())
        QSKIP(qPrintable("no mount namespace here: " + agent.errorText()));
    QVERIFY(ready.startsWith("ZARVIK-READY 1 "));
    const QByteArray pair =
        QByteArray::number(child.pid(0)) + ' ' + startTimeOf(child.pid(0)) + " 1 1";
    agent.send("K " + pair + "\nL\n");
    QCOMPARE(agent.line(), "t 8");
    QCOMPARE(agent.line(), "t 8");
    QCOMPARE(agent.line(), "?");
    QVERIFY(!child.waitForEnd(0));
}

// A thousand processes ending together while the agent reads their files, ten times, each reaped
// by its parent as it ends (as a system's processes are): a stat file can fail to read (ESRCH)
// after it was opened, which mawk takes for the end of everything. Each process is still
// reported ended or gone, none as a failure.
void TestAgentBatch::manyEndingAtOnceAreAllEnded() {
    Agent agent({QStringLiteral("/bin/sh")});
    QVERIFY(agent.line().startsWith("ZARVIK-READY 1 "));
    for (int round = 0; round < 10; ++round) {
        QProcess parent;
        parent.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("i=0; while [ $i -lt 1000 ]; do sleep 1000 & i=$((i + 1)); "
                                     "done; echo started; wait")});
        QVERIFY(parent.waitForStarted());
        QVERIFY(parent.waitForReadyRead(60000));
        const QList<QByteArray> pids =
            readFile(QStringLiteral("/proc/%1/task/%1/children").arg(parent.processId()))
                .split(' ');
        QList<QByteArray> pairs;
        for (const QByteArray& pid : pids) {
            if (!pid.trimmed().isEmpty())
                pairs << pid.trimmed() + ' ' + startTimeOf(pid.trimmed().toLongLong());
        }
        QCOMPARE(pairs.size(), 1000);
        agent.send(batchLines(pairs));
        // While the agent reads their files, they end by another hand too: each is then
        // either ended by the batch or no longer there, never a failure.
        // Spread over some 50 ms, so that some end while the agent reads.
        for (const QByteArray& pair : pairs) {
            ::kill(pid_t(pair.split(' ').front().toLongLong()), SIGKILL);
            ::usleep(50);
        }
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const QByteArray line = agent.line();
            if (line != "t 0" && line != "t 9") {
                parent.kill();
                parent.waitForFinished();
                QFAIL(qPrintable(QStringLiteral("round %1, answer %2: \"%3\"")
                                     .arg(round + 1)
                                     .arg(i + 1)
                                     .arg(QString::fromLatin1(line))));
            }
        }
        QVERIFY(parent.waitForFinished(10000));
    }
}

QTEST_GUILESS_MAIN(TestAgentBatch)
#include "test_agent_batch.moc"
