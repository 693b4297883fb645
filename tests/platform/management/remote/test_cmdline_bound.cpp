// One bound on the cmdline a listing reads, here and on another computer: the real agent sends
// as much of a real process's cmdline as the reader takes, and a process whose first argument
// is tens of kilobytes long has the same name from this computer's provider as through the
// test sshd.
#include "platform/management/procfs/listed_process.h"
#include "platform/management/procfs/proc_parse.h"
#include "platform/management/remote/remote_provider.h"
#include "platform/management/remote/remote_script.h"
#include "platform/management/remote/remote_stream.h"
#include "platform/management/service/provider.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/ssh_server.h"
#include "support/wbem_failure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace zarvik::wmi;
using zarvik::test::failOn;
using zarvik::test::readFile;
using zarvik::test::SshServer;
using zarvik::test::uniqueName;

namespace {

// The start time the listing would pair with the PID.
std::optional<quint64> startTimeOf(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const ListingDecision decision = decideListing(pid, stat);
    if (decision.verdict == ListingDecision::NotStat)
        return std::nullopt;
    return decision.stat.startTime;
}

// The ssh processes this test started, ended or not.
int sshChildren() {
    int count = 0;
    for (qint64 pid : zarvik::test::descendantsOf(::getpid()))
        count += readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == "ssh" ? 1 : 0;
    return count;
}

// The name a provider's listing gives the process with this handle; nothing when it is not
// listed.
std::optional<QString> listedName(SWbemServices services, qint64 handle) {
    SWbemObjectSet set = services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process"));
    while (auto object = set.Next()) {
        if (object->Get("Handle").toString().toLongLong() == handle)
            return object->Get("Name").toString();
    }
    return std::nullopt;
}

// A real process whose first argument is chosen and whose program file is named programName
// (which its comm is cut from), inside the server's PID namespace when it has one, where the
// remote side lists, else on this machine, where the remote side then lists too. It dies with
// the process that started it (the tests' child program), and is killed when the object goes.
class FirstArgumentChild {
public:
    FirstArgumentChild(const SshServer& server, const QString& programName,
                       const QByteArray& firstArgument) {
        const QString program = dir_.filePath(programName);
        if (!QFile::link(QStringLiteral(ZARVIK_TEST_CHILD), program)) {
            error_ = QStringLiteral("cannot link %1").arg(program);
            return;
        }
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            error_ = QStringLiteral("pipe failed");
            return;
        }
        // bash's exec -a starts the program with a first argument of its own.
        QStringList words = server.namespaceCommand();
        words << QStringLiteral("bash") << QStringLiteral("-c")
              << QStringLiteral("exec -a \"$0\" \"$1\"") << QString::fromLatin1(firstArgument)
              << program;
        const int writeEnd = ready[1];
        runner_.setChildProcessModifier([writeEnd] {
            ::dup2(writeEnd, 3);  // the child says on descriptor 3 that it is ready
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        runner_.start(words.front(), words.mid(1));
        ::close(ready[1]);
        pollfd entry{ready[0], POLLIN, 0};
        char said = 0;
        const QDeadlineTimer deadline(60000);
        int polled = 0;
        do
            polled = ::poll(&entry, 1, int(deadline.remainingTime()));
        while (polled < 0 && errno == EINTR);
        if (polled <= 0 || ::read(ready[0], &said, 1) != 1)
            error_ = QStringLiteral("the child did not start: ") +
                     QString::fromLocal8Bit(runner_.readAllStandardError());
        ::close(ready[0]);
        if (!error_.isEmpty())
            return;
        // The runner itself, or (through nsenter) one of its descendants.
        QList<qint64> candidates = zarvik::test::descendantsOf(runner_.processId());
        candidates.prepend(runner_.processId());
        for (qint64 pid : candidates) {
            if (readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)) == firstArgument + '\0')
                pid_ = pid;
        }
        if (pid_ == 0)
            error_ = QStringLiteral("the child is not among the runner's processes");
    }

    ~FirstArgumentChild() {
        if (pid_ > 0)
            ::kill(pid_t(pid_), SIGKILL);
        runner_.kill();
        runner_.waitForFinished(10000);
    }

    bool isValid() const { return error_.isEmpty(); }
    QString errorString() const { return error_; }
    qint64 pid() const { return pid_; }  // as seen from here

private:
    QTemporaryDir dir_;
    QProcess runner_;
    qint64 pid_ = 0;
    QString error_;
};

}  // namespace

class TestCmdlineBound : public QObject {
    Q_OBJECT
private slots:
    void agentSendsWhatTheReaderTakes_data();
    void agentSendsWhatTheReaderTakes();
    void longFirstArgumentHasOneName_data();
    void longFirstArgumentHasOneName();
};

void TestCmdlineBound::agentSendsWhatTheReaderTakes_data() {
    QTest::addColumn<int>("argumentBytes");  // each of two arguments
    QTest::addColumn<bool>("beyondTheBound");
    QTest::newRow("shorter") << 35000 << false;
    QTest::newRow("longer") << 100000 << true;
}

// The agent, as the session starts it (sh -s reading it on standard input), answers "C" for a
// real process with the first maxCmdlineBytes bytes of its cmdline, which the reader takes
// whole: no more (the reader would call it excess), no less.
void TestCmdlineBound::agentSendsWhatTheReaderTakes() {
    QFETCH(int, argumentBytes);
    QFETCH(bool, beyondTheBound);
    QProcess process;
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("sh"),
                   QString(argumentBytes, QLatin1Char('a')),
                   QString(argumentBytes, QLatin1Char('b'))});
    QVERIFY(process.waitForStarted());
    const auto ended = qScopeGuard([&] {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(10000);
    });
    const qint64 pid = process.processId();
    // Once sh runs, the cmdline is its arguments.
    QByteArray cmdline;
    QVERIFY(QTest::qWaitFor(
        [&] {
            cmdline = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
            return cmdline.endsWith(QByteArray(argumentBytes, 'b') + '\0');
        },
        10000));
    QCOMPARE(cmdline.size() > maxCmdlineBytes, beyondTheBound);
    const std::optional<quint64> start = startTimeOf(pid);
    QVERIFY(start);

    QProcess agent;
    agent.start(QStringLiteral("sh"), {QStringLiteral("-s")});
    QVERIFY(agent.waitForStarted());
    agent.write(remote::script());
    // Requests follow the ready line, as in a session: the shell may read ahead in the script.
    QByteArray answer;
    remote::ReadyReader ready;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += agent.readAllStandardOutput();
            return ready.read(answer) != remote::ReadStatus::NeedMore;
        },
        60000));
    QVERIFY(ready.hasProc());
    agent.write(remote::cmdlineRequest({ListedProcess{pid, *start}}));
    agent.closeWriteChannel();
    QVERIFY(agent.waitForFinished(60000));
    answer += agent.readAllStandardOutput();

    remote::CmdlineReader reader({pid});
    std::vector<remote::CmdlineRecord> records;
    QCOMPARE(int(reader.read(answer, records)), int(remote::ReadStatus::Done));
    QCOMPARE(int(records.size()), 1);
    QCOMPARE(records.front().pid, pid);
    QCOMPARE(records.front().cmdline, cmdline.left(maxCmdlineBytes));
    QVERIFY(answer.isEmpty());
}

void TestCmdlineBound::longFirstArgumentHasOneName_data() {
    QTest::addColumn<int>("bytes");
    QTest::newRow("70,000 bytes") << 70000;
    // The longest the kernel starts a program with: the bound with the NUL.
    QTest::newRow("the longest") << int(maxCmdlineBytes - 1);
}

// The program file's name is longer than a comm, so both providers read the first argument,
// whose base name begins with the comm, for the name.
void TestCmdlineBound::longFirstArgumentHasOneName() try {
    QFETCH(int, bytes);
    if (const QString problem = SshServer::loginShellProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    SshServer server;
    QVERIFY2(server.isValid(), qPrintable(server.errorString()));
    const QString programName = uniqueName(QStringLiteral("zarvikbound"), 24);
    const QByteArray firstArgument =
        programName.toLatin1() + QByteArray(bytes - programName.size(), 'x');
    FirstArgumentChild child(server, programName, firstArgument);
    QVERIFY2(child.isValid(), qPrintable(child.errorString()));

    const std::optional<QString> local = listedName(
        GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//.")), child.pid());
    QVERIFY(local);
    QCOMPARE(local->size(), bytes);
    QCOMPARE(*local, QString::fromLatin1(firstArgument));

    const QString command = SshServer::sshCommandFor(server.sshConfig());
    setRemoteProvider(makeRemoteProvider([command] { return command; }));
    // The session ends with its last services object; its ssh follows, and what held it goes.
    const auto noRemote = qScopeGuard([] {
        setRemoteProvider(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(sshChildren() == 0, 30000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    const qint64 remoteHandle =
        server.hasNamespace() ? zarvik::test::namespacePid(child.pid()) : child.pid();
    const std::optional<QString> remote =
        listedName(GetObject(QStringLiteral("winmgmts://") + SshServer::hostAlias()), remoteHandle);
    QVERIFY(remote);
    QCOMPARE(remote->size(), bytes);
    QCOMPARE(*remote, *local);
} catch (const WbemError& error) {
    failOn(error);
}

QTEST_GUILESS_MAIN(TestCmdlineBound)
#include "test_cmdline_bound.moc"
