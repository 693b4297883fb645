#include "platform/management/remote/remote_provider.h"
#include "platform/management/remote/remote_session.h"
#include "platform/management/remote/remote_stream.h"
#include "platform/management/remote/shell_words.h"
#include "platform/management/service/provider.h"
#include "platform/text/byte_text.h"
#include "support/byte_names.h"
#include "support/child_process.h"
#include "support/procps.h"
#include "support/ssh_server.h"
#include "support/wbem_failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace zarvik::wmi;
using namespace std::chrono_literals;
using zarvik::test::ChildProcesses;
using zarvik::test::failOn;
using zarvik::test::NamespaceProcesses;
using zarvik::test::SshServer;
using zarvik::test::uniqueName;

namespace {

const QString alias = SshServer::hostAlias();

SWbemServices bindAlias() {
    return GetObject(QStringLiteral("winmgmts://") + alias);
}

std::vector<SWbemObject> allOf(SWbemObjectSet set) {
    std::vector<SWbemObject> objects;
    while (auto object = set.Next())
        objects.push_back(*object);
    return objects;
}

std::vector<SWbemObject> processesNamed(SWbemServices services, const QString& name) {
    return allOf(services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") +
                                    wqlStringLiteral(name)));
}

struct Enumeration {
    std::vector<SWbemObject> objects;
    int completions = 0;
    qint32 result = 0;
    QString description;
};

// Runs InstancesOfAsync to its OnCompleted; then (for a moment more) checks that nothing
// follows it.
Enumeration enumerate(SWbemServices services, const QString& className = "Win32_Process",
                      const std::function<void()>& whileRunning = {}) {
    Enumeration result;
    SWbemSink sink;
    QObject::connect(&sink, &SWbemSink::OnObjectReady,
                     [&](const SWbemObject& object) { result.objects.push_back(object); });
    QObject::connect(&sink, &SWbemSink::OnCompleted, [&](qint32 hResult, const WbemError& error) {
        ++result.completions;
        result.result = hResult;
        result.description = error.description();
    });
    services.InstancesOfAsync(sink, className);
    if (whileRunning)
        whileRunning();
    if (!QTest::qWaitFor([&] { return result.completions > 0; }, 60000))
        qWarning("the enumeration did not complete");
    QTest::qWait(20);
    return result;
}

// The ssh processes this test has running, which the sessions are.
int sshChildren() {
    int count = 0;
    for (qint64 pid : zarvik::test::descendantsOf(::getpid())) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ssh" &&
            zarvik::test::isRunning(pid))
            ++count;
    }
    return count;
}

qint64 handleOf(const SWbemObject& object) {
    return object.Get("Handle").toString().toLongLong();
}

QHash<qint64, quint64> residentBytesOf(const std::vector<SWbemObject>& objects) {
    QHash<qint64, quint64> sizes;
    for (const SWbemObject& object : objects)
        sizes.insert(handleOf(object), object.Get("WorkingSetSize").toULongLong());
    return sizes;
}

}  // namespace

class TestRemoteProvider : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsTheRemoteComputer();
    void wholeListAgreesWithPs();
    void listsAsynchronously();
    void namesCannotForgeRecords_data();
    void namesCannotForgeRecords();
    void terminatesAllOfOneName();
    void namesThatDifferInOneByteAreKeptApart_data();
    void namesThatDifferInOneByteAreKeptApart();
    void namedQueryFindsExactlyItsProcesses_data();
    void namedQueryFindsExactlyItsProcesses();
    void terminateOfEndedProcessGivesNine();
    void terminatesABatchTogether();
    void batchChecksEveryProcessAndSparesItsShell();
    void otherClassesAreInvalid();
    void reusesTheLiveSession();
    void bindFailures_data();
    void bindFailures();
    void unknownHostKeyIsNotAccepted();
    void injectionRunsNothing_data();
    void injectionRunsNothing();
    void cutConnectionFailsTheListing();
    void hostileStreamIsRejected_data();
    void hostileStreamIsRejected();
    void hostileBindIsRejected_data();
    void hostileBindIsRejected();
    void answerBeyondTheRequestIsRefused_data();
    void answerBeyondTheRequestIsRefused();
    void listingBeyondTheProgramsMemoryFails();
    void drippingAnswerRunsOutOfTime_data();
    void drippingAnswerRunsOutOfTime();
    void agentRunsUnderEveryShell_data();
    void agentRunsUnderEveryShell();

private:
    void useSshCommand(const QString& command);
    void useTimeouts(const remote::Timeouts& timeouts);
    QString standIn(const QString& name, const QByteArray& body);
    void useScriptedRemote(const QByteArray& listing, const QByteArray& onList,
                           const QByteArray& onCmdline, const QByteArray& onTerminate);
    void requireNamespace();
    // ps's resident sizes inside the server's namespace, where the remote side runs.
    std::optional<QHash<qint64, qint64>> remotePs() const {
        return zarvik::test::psResidentKib(server_->namespaceCommand());
    }

    std::unique_ptr<SshServer> server_;
    QString sshCommand_;
    QTemporaryDir scratch_;
};

void TestRemoteProvider::initTestCase() {
    if (const QString problem = SshServer::loginShellProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    server_ = std::make_unique<SshServer>();
    QVERIFY2(server_->isValid(), qPrintable(server_->errorString()));
    if (!server_->hasNamespace())
        qWarning("%s", qPrintable(server_->namespaceError()));
}

void TestRemoteProvider::init() {
    useTimeouts({});
    useSshCommand(SshServer::sshCommandFor(server_->sshConfig()));
}

void TestRemoteProvider::cleanup() {
    // Sessions end when their last services object goes; their ssh processes follow.
    QTRY_COMPARE_WITH_TIMEOUT(sshChildren(), 0, 10000);
}

void TestRemoteProvider::cleanupTestCase() {
    setRemoteProvider(nullptr);
    QTest::qWait(100);
    server_.reset();
}

void TestRemoteProvider::useSshCommand(const QString& command) {
    sshCommand_ = command;
}

// A provider of its own, so that a test can wait for a deadline in seconds, not minutes.
void TestRemoteProvider::useTimeouts(const remote::Timeouts& timeouts) {
    setRemoteProvider(makeRemoteProvider([this] { return sshCommand_; }, {}, timeouts));
}

// A stand-in for ssh, for what no real server sends.
QString TestRemoteProvider::standIn(const QString& name, const QByteArray& body) {
    const QString path = scratch_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(body) != body.size())
        return {};
    return path;
}

// A stand-in for ssh and the remote script that answers each request with a shell command of
// its own (an empty one ends the session): onList for "L" and "N ...", onCmdline for "C ...",
// onTerminate for the last line of a batch, "K ...". Each finds the listing's bytes in the file
// "$LISTING".
void TestRemoteProvider::useScriptedRemote(const QByteArray& listing, const QByteArray& onList,
                                           const QByteArray& onCmdline,
                                           const QByteArray& onTerminate) {
    const auto orEnd = [](const QByteArray& command) {
        return command.isEmpty() ? QByteArray("exit 0") : command;
    };
    const QByteArray script = "printf 'ZARVIK-READY 1 4096\\n'\n"
                              "while IFS= read -r line; do\n"
                              "  case $line in\n"
                              "  L | N | 'N '*) " +
                              orEnd(onList) + " ;;\n  'C '*) " + orEnd(onCmdline) +
                              " ;;\n  'K '*) " + orEnd(onTerminate) +
                              " ;;\n"
                              "  esac\n"
                              "done\n";
    useSshCommand("/usr/bin/env LISTING=" + standIn("listing", listing) + " /bin/sh " +
                  standIn("scripted_ssh", script));
}

void TestRemoteProvider::requireNamespace() {
    if (!server_->hasNamespace())
        QSKIP(qPrintable(QStringLiteral("the remote side needs its own PID namespace, and ") +
                         server_->namespaceError()));
}

// The rows come from the other side of the connection: a process started there is listed
// with its facts, and the test runner itself, which runs here, is not.
void TestRemoteProvider::listsTheRemoteComputer() try {
    requireNamespace();
    const QString name = uniqueName("zrlist", 12);
    const int pages = 1024;  // idle, with pages of their own: the size must be ps's exactly
    NamespaceProcesses children(*server_, name, 2, {}, false, pages);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    SWbemServices services = bindAlias();
    const std::vector<SWbemObject> all =
        allOf(services.ExecQuery(QStringLiteral("Select * from Win32_Process")));
    QSet<qint64> handles;
    for (const SWbemObject& object : all) {
        QVERIFY(object.Get("Name").toString() != QCoreApplication::applicationName());
        handles.insert(handleOf(object));
    }
    QCOMPARE(qsizetype(handles.size()), qsizetype(all.size()));

    const std::vector<SWbemObject> named = processesNamed(services, name);
    const auto ps = remotePs();
    QVERIFY(ps);
    QCOMPARE(named.size(), std::size_t(2));
    const QList<qint64> namespacePids = children.namespacePids();
    // The priority is 20 + nice, and the children run at the niceness of this test.
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, 0);
    QCOMPARE(errno, 0);
    for (const SWbemObject& object : named) {
        QVERIFY(namespacePids.contains(handleOf(object)));
        QCOMPARE(object.Get("Name").toString(), name);
        QCOMPARE(object.Get("ProcessId").toLongLong(), handleOf(object));
        QCOMPARE(object.Get("Priority").toLongLong(), 20 + niceness);
        QVERIFY(object.Get("WorkingSetSize").toULongLong() >=
                quint64(pages) * quint64(::getpagesize()));
        QCOMPARE(object.Get("WorkingSetSize").toULongLong() % quint64(::getpagesize()), 0u);
        QCOMPARE(object.Get("WorkingSetSize").toULongLong(),
                 quint64(ps->value(handleOf(object), -1)) * 1024);
    }
    // Inside the namespace the PIDs are its own, not this machine's.
    QVERIFY(!children.pids().contains(handleOf(named.front())));
} catch (const WbemError& error) {
    failOn(error);
}

// Processes change between the two reads, so a few may differ, but nearly all agree.
void TestRemoteProvider::wholeListAgreesWithPs() try {
    requireNamespace();
    NamespaceProcesses children(*server_, uniqueName("zrps", 12), 20, {}, false, 64);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    const QHash<qint64, quint64> listed = residentBytesOf(
        allOf(bindAlias().ExecQuery(QStringLiteral("Select * from Win32_Process"))));
    const auto ps = remotePs();
    QVERIFY(ps);
    const zarvik::test::PsAgreement agreement = zarvik::test::compareWithPs(listed, *ps);
    // The session's own processes (its shell, the commands of a listing) come and go.
    QVERIFY2(agreement.compared >= qsizetype(children.pids().size()) &&
                 agreement.compared >= listed.size() / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(agreement.compared).arg(listed.size())));
    QVERIFY2(agreement.differences.size() <= 3 + agreement.compared / 5,
             qPrintable(QStringLiteral("%1 of %2 differ: ")
                            .arg(agreement.differences.size())
                            .arg(agreement.compared) +
                        agreement.differences.join(", ")));
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::listsAsynchronously() try {
    requireNamespace();
    const QString name = uniqueName("zrasync-with-a-long-name");  // cut by the kernel
    NamespaceProcesses children(*server_, name, 1);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    const Enumeration result = enumerate(bindAlias(), "win32_PROCESS");
    QCOMPARE(result.completions, 1);
    QCOMPARE(result.result, 0);
    int found = 0;
    for (const SWbemObject& object : result.objects)
        found += object.Get("Name").toString() == name ? 1 : 0;
    QCOMPARE(found, 1);
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::namesCannotForgeRecords_data() {
    QTest::addColumn<QByteArray>("comm");

    QTest::newRow("line break") << QByteArray("a\nb");
    QTest::newRow("forged record") << QByteArray("\n3999 (x) S 1 1");
    QTest::newRow("forged end") << QByteArray("x) S\nE\nB 1\n");
    QTest::newRow("parentheses") << QByteArray(") (");
    QTest::newRow("quotes") << QByteArray("'\"\\");
    QTest::newRow("forged statm") << QByteArray("\n1 2 3 4 0 5 0");
    QTest::newRow("forged statm line") << QByteArray("x)\n9 9 9 9 0 9\n");
}

// A process name that holds line breaks or looks like records yields one correct row.
void TestRemoteProvider::namesCannotForgeRecords() try {
    requireNamespace();
    QFETCH(QByteArray, comm);
    NamespaceProcesses children(*server_, uniqueName("zrforge", 13), 1, comm);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    const std::vector<SWbemObject> all =
        allOf(bindAlias().ExecQuery(QStringLiteral("SELECT * FROM Win32_Process")));
    const auto ps = remotePs();
    QVERIFY(ps);
    const qint64 pid = children.namespacePids().front();
    int rows = 0;
    QSet<qint64> handles;
    for (const SWbemObject& object : all) {
        handles.insert(handleOf(object));
        QVERIFY(handleOf(object) != 3999);
        if (handleOf(object) == pid) {
            ++rows;
            QCOMPARE(object.Get("Name").toString(), QString::fromLatin1(comm));
            QCOMPARE(object.Get("WorkingSetSize").toULongLong(),
                     quint64(ps->value(pid, -1)) * 1024);
        }
    }
    QCOMPARE(rows, 1);
    QCOMPARE(qsizetype(handles.size()), qsizetype(all.size()));
} catch (const WbemError& error) {
    failOn(error);
}

// As the termination flow does it: one synchronous query for the name, then Terminate on each,
// also on one that ignores SIGTERM.
void TestRemoteProvider::terminatesAllOfOneName() try {
    requireNamespace();
    const QString name = uniqueName("zrkill", 12);
    NamespaceProcesses children(*server_, name, 3);
    NamespaceProcesses stubborn(*server_, name, 1, {}, true);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    QVERIFY2(stubborn.isValid(), qPrintable(stubborn.errorString()));

    SWbemServices services =
        GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//") + alias);
    const std::vector<SWbemObject> named = processesNamed(services, name);
    QCOMPARE(named.size(), std::size_t(4));
    for (const SWbemObject& object : named)
        QCOMPARE(object.Terminate(), 0);
    QCOMPARE(children.runningCount(), 0);
    QCOMPARE(stubborn.runningCount(), 0);
    QCOMPARE(processesNamed(services, name).size(), std::size_t(0));
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::namesThatDifferInOneByteAreKeptApart_data() {
    zarvik::test::addByteNameRows(uniqueName("zr", 9).toLatin1());
}

// The remote's names are the same bytes as local ones: each its own, and a query for one ends
// exactly its processes.
void TestRemoteProvider::namesThatDifferInOneByteAreKeptApart() try {
    requireNamespace();
    QFETCH(QByteArray, target);
    QFETCH(QList<QByteArray>, decoys);
    NamespaceProcesses targets(*server_, uniqueName("zrbytes"), 2, target);
    QVERIFY2(targets.isValid(), qPrintable(targets.errorString()));
    std::vector<std::unique_ptr<NamespaceProcesses>> others;
    for (const QByteArray& decoy : decoys) {
        others.push_back(
            std::make_unique<NamespaceProcesses>(*server_, uniqueName("zrdecoy"), 1, decoy));
        QVERIFY2(others.back()->isValid(), qPrintable(others.back()->errorString()));
    }

    SWbemServices services =
        GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//") + alias);
    for (std::size_t i = 0; i < others.size(); ++i) {
        const std::vector<SWbemObject> named =
            processesNamed(services, zarvik::text::decodeBytes(decoys[qsizetype(i)]));
        QCOMPARE(named.size(), std::size_t(1));
        QCOMPARE(handleOf(named.front()), others[i]->namespacePids().front());
    }
    const std::vector<SWbemObject> named =
        processesNamed(services, zarvik::text::decodeBytes(target));
    QCOMPARE(named.size(), std::size_t(2));
    for (const SWbemObject& object : named)
        QCOMPARE(object.Terminate(), 0);
    QCOMPARE(targets.runningCount(), 0);
    for (const auto& decoy : others)
        QCOMPARE(decoy->runningCount(), 1);
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::namedQueryFindsExactlyItsProcesses_data() {
    QTest::addColumn<QString>("program");  // the targets' file, the full name of a long one
    QTest::addColumn<QByteArray>("comm");  // their kernel name, when not the file's
    QTest::addColumn<QString>("decoyProgram");
    QTest::addColumn<QByteArray>("decoyComm");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("endFirst");  // the targets end before the query
    const QString stem = uniqueName("zrn", 9);
    const QByteArray bytes = stem.toLatin1();
    QTest::newRow("blanks") << stem + "p" << bytes + " a b" << stem + "q" << bytes + " a"
                            << stem + " a b" << false;
    QTest::newRow("line break") << stem + "p" << bytes + "\na)" << stem + "q" << QByteArray("\na)")
                                << stem + "\na)" << false;
    const QByteArray breakFirst = "\n" + bytes;
    QTest::newRow("line break first")
        << stem + "p" << breakFirst << stem + "q" << bytes << "\n" + stem << false;
    QTest::newRow("over 15 bytes") << stem + "_long_name_x" << QByteArray() << stem + "_long_name_y"
                                   << QByteArray() << stem + "_long_name_x" << false;
    QTest::newRow("exactly 15 bytes") << stem + "_abcde" << QByteArray() << stem + "_abcdef"
                                      << QByteArray() << stem + "_abcde" << false;
    QTest::newRow("no match") << stem + "p" << QByteArray() << stem + "q" << QByteArray()
                              << stem + "r" << false;
    QTest::newRow("ended before") << stem + "p" << QByteArray() << stem + "q" << QByteArray()
                                  << stem + "p" << true;
}

// The query for one name, which asks the agent for the processes of that name only, finds
// exactly the processes that the whole listing shows with it: names with blanks and line breaks,
// full names longer than the kernel's 15 bytes beside one that shares those bytes, none of a
// name nobody has, none that has ended.
void TestRemoteProvider::namedQueryFindsExactlyItsProcesses() try {
    requireNamespace();
    QFETCH(QString, program);
    QFETCH(QByteArray, comm);
    QFETCH(QString, decoyProgram);
    QFETCH(QByteArray, decoyComm);
    QFETCH(QString, query);
    QFETCH(bool, endFirst);
    NamespaceProcesses targets(*server_, program, 2, comm);
    NamespaceProcesses decoy(*server_, decoyProgram, 1, decoyComm);
    QVERIFY2(targets.isValid(), qPrintable(targets.errorString()));
    QVERIFY2(decoy.isValid(), qPrintable(decoy.errorString()));
    if (endFirst)
        targets.killAll();

    SWbemServices services = bindAlias();
    QSet<qint64> listed;
    for (const SWbemObject& object : allOf(services.ExecQuery("SELECT * FROM Win32_Process"))) {
        if (object.Get("Name").toString() == query)
            listed.insert(handleOf(object));
    }
    QSet<qint64> found;
    for (const SWbemObject& object : processesNamed(services, query)) {
        QCOMPARE(object.Get("Name").toString(), query);
        QVERIFY(object.Get("WorkingSetSize").toULongLong() > 0);
        found.insert(handleOf(object));
    }
    QCOMPARE(found, listed);
    const QList<qint64> pids = targets.namespacePids();
    const bool targetsFound = query == program || query == QString::fromLatin1(comm);
    QCOMPARE(found,
             !endFirst && targetsFound ? QSet<qint64>(pids.begin(), pids.end()) : QSet<qint64>());
    QCOMPARE(decoy.runningCount(), 1);
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::terminateOfEndedProcessGivesNine() try {
    requireNamespace();
    const QString name = uniqueName("zrgone", 12);
    NamespaceProcesses children(*server_, name, 1);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    SWbemServices services = bindAlias();
    const std::vector<SWbemObject> named = processesNamed(services, name);
    QCOMPARE(named.size(), std::size_t(1));
    children.killAll();
    QCOMPARE(named.front().Terminate(), 9);
} catch (const WbemError& error) {
    failOn(error);
}

// The batch as the flow makes it, in one request of several lines (more processes than one
// line carries): every process ends, one that ignores SIGTERM too, and one that ended after the
// query gives 9.
void TestRemoteProvider::terminatesABatchTogether() try {
    requireNamespace();
    const QString name = uniqueName("zrbatch");
    const int many = int(remote::batchLinePairs) + 10;
    NamespaceProcesses children(*server_, name, many);
    NamespaceProcesses stubborn(*server_, name, 2, {}, true);
    NamespaceProcesses gone(*server_, name, 1);
    QVERIFY2(children.isValid() && stubborn.isValid() && gone.isValid(),
             qPrintable(children.errorString() + stubborn.errorString() + gone.errorString()));
    SWbemServices services =
        GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//") + alias);
    const std::vector<SWbemObject> named = processesNamed(services, name);
    QCOMPARE(int(named.size()), many + 3);
    const qint64 gonePid = gone.namespacePids().front();
    gone.killAll();
    const std::vector<TerminateOutcome> outcomes = terminateAll(named);
    QCOMPARE(outcomes.size(), named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        QVERIFY(!outcomes[i].failure);
        QCOMPARE(*outcomes[i].result, handleOf(named[i]) == gonePid ? 9 : 0);
    }
    QCOMPARE(children.runningCount(), 0);
    QCOMPARE(stubborn.runningCount(), 0);
    QCOMPARE(processesNamed(services, name).size(), std::size_t(0));
} catch (const WbemError& error) {
    failOn(error);
}

// The agent checks each pair itself: a start time that differs is never signalled, and its own
// shell is refused, whatever the caller sends.
void TestRemoteProvider::batchChecksEveryProcessAndSparesItsShell() try {
    requireNamespace();
    const QString name = uniqueName("zrcheck");
    NamespaceProcesses children(*server_, name, 2);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    const auto session =
        remote::Session::open(remote::sshCommand(remote::sshCommandWords(sshCommand_), alias));
    const std::vector<ProcessFacts> listed = session->listNow();
    // The agent's shell: the session's sh, seen from inside the namespace.
    qint64 shell = 0;
    for (qint64 pid : server_->sessionProcesses()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll() == "sh\n")
            shell = zarvik::test::namespacePid(pid);
    }
    QVERIFY(shell > 0);
    std::vector<ListedProcess> keys;
    QList<qint32> expected;
    const QList<qint64> childPids = children.namespacePids();
    for (const ProcessFacts& facts : listed) {
        if (facts.pid == childPids[0]) {
            keys.push_back({facts.pid, facts.startTime + 1});
            expected.append(9);
        } else if (facts.pid == childPids[1]) {
            keys.push_back({facts.pid, facts.startTime});
            expected.append(0);
        } else if (facts.pid == shell) {
            keys.push_back({facts.pid, facts.startTime});
            expected.append(2);
        }
    }
    QCOMPARE(keys.size(), std::size_t(3));
    const std::vector<qint32> results = session->terminateAll(keys);
    QCOMPARE(QList<qint32>(results.begin(), results.end()), expected);
    QVERIFY(session->isAlive());
    QCOMPARE(children.runningCount(), 1);
    QVERIFY(zarvik::test::isRunning(children.pids()[0]));
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::otherClassesAreInvalid() try {
    SWbemServices services = bindAlias();
    const Enumeration result = enumerate(services, "Win32_OperatingSystem");
    QCOMPARE(result.completions, 1);
    QCOMPARE(quint32(result.result), WbemCode::InvalidClass);
    QVERIFY(result.objects.empty());
    try {
        services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Processor"));
        QFAIL("no failure");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::InvalidClass);
    }
} catch (const WbemError& error) {
    failOn(error);
}

// The termination flow binds right after the listing: while the listing's services live, the
// same session serves it; once none does, the session is closed.
void TestRemoteProvider::reusesTheLiveSession() try {
    SWbemServices first = bindAlias();
    QCOMPARE(sshChildren(), 1);
    {
        SWbemServices second =
            GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//") + alias);
        QCOMPARE(sshChildren(), 1);
        QVERIFY(!allOf(second.ExecQuery("SELECT * FROM Win32_Process")).empty());
    }
    QVERIFY(!allOf(first.ExecQuery("SELECT * FROM Win32_Process")).empty());
    first = SWbemServices();
    QTRY_COMPARE_WITH_TIMEOUT(sshChildren(), 0, 10000);
    SWbemServices third = bindAlias();
    QCOMPARE(sshChildren(), 1);
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::bindFailures_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("host");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("reason");

    const quint16 closedPort = [] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }();
    QTest::newRow("unreachable port")
        << server_->writeSshConfig("closed_config", server_->filePath("client_key"),
                                   server_->filePath("known_hosts"), closedPort)
        << alias << WbemCode::RpcUnavailable << "Connection refused";
    QTest::newRow("unknown host") << server_->sshConfig() << "nonexistent.invalid"
                                  << WbemCode::RpcUnavailable << "Could not resolve";
    QTest::newRow("wrong key") << server_->writeSshConfig(
                                      "wrong_key_config", server_->filePath("wrong_key"),
                                      server_->filePath("known_hosts"), server_->port())
                               << alias << WbemCode::AccessDenied << "Permission denied";
}

void TestRemoteProvider::bindFailures() {
    QFETCH(QString, config);
    QFETCH(QString, host);
    QFETCH(quint32, code);
    QFETCH(QString, reason);
    useSshCommand(SshServer::sshCommandFor(config));
    QElapsedTimer timer;
    timer.start();
    try {
        GetObject(QStringLiteral("winmgmts://") + host);
        QFAIL("bound");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), code);
        QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
    }
    // At once: not after waiting out the connect timeout.
    QVERIFY(timer.elapsed() < 10000);
}

// A host key that known_hosts does not hold is refused, and not added.
void TestRemoteProvider::unknownHostKeyIsNotAccepted() {
    const QString knownHosts = scratch_.filePath("empty_known_hosts");
    QFile(knownHosts).open(QIODevice::WriteOnly);
    useSshCommand(SshServer::sshCommandFor(server_->writeSshConfig(
        "unknown_host_config", server_->filePath("client_key"), knownHosts, server_->port())));
    try {
        bindAlias();
        QFAIL("bound");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::AccessDenied);
        QVERIFY2(error.description().contains("Host key verification failed") ||
                     error.description().contains("host key is known"),
                 qPrintable(error.description()));
    }
    QCOMPARE(QFileInfo(knownHosts).size(), 0);
}

void TestRemoteProvider::injectionRunsNothing_data() {
    QTest::addColumn<QString>("host");

    const QString file = scratch_.filePath("injected");
    QTest::newRow("option") << "-oProxyCommand=touch " + file;
    QTest::newRow("option without blank") << "-oProxyCommand=" + file;
    QTest::newRow("option after user") << "u@-oLocalCommand=touch";
    QTest::newRow("list") << "host;touch " + file;
    QTest::newRow("substitution") << "$(touch " + file + ")";
    QTest::newRow("backquotes") << "`touch " + file + "`";
    QTest::newRow("blank") << "host name";
    QTest::newRow("pipe") << "host|touch";
}

// An invalid destination is refused before any process starts: the ssh command here is a
// stand-in that would leave a mark.
void TestRemoteProvider::injectionRunsNothing() {
    QFETCH(QString, host);
    const QString injected = scratch_.filePath("injected");
    const QString mark = scratch_.filePath("ran");
    const QString fake = standIn("marking_ssh", "touch '" + QFile::encodeName(mark) + "'\n");
    useSshCommand("/bin/sh " + fake);

    try {
        makeRemoteProvider([this] { return sshCommand_; })->bind(Moniker{host, false});
        QFAIL("bound");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::InvalidParameter);
    }
    // Through a moniker the text may already fail to parse; either way it is a failure.
    QVERIFY_THROWS_EXCEPTION(WbemError, GetObject(QStringLiteral("winmgmts://") + host));
    QTest::qWait(100);
    QVERIFY(!QFile::exists(injected));
    QVERIFY(!QFile::exists(mark));
    QVERIFY(!QFile::exists("host"));
}

// The network goes while a listing is under way: the listing completes with a failure, and
// the dead session is not reused.
void TestRemoteProvider::cutConnectionFailsTheListing() try {
    SWbemServices services = bindAlias();
    const QList<qint64> sessionProcesses = server_->sessionProcesses();
    QVERIFY(!sessionProcesses.isEmpty());
    for (qint64 pid : sessionProcesses)
        ::kill(pid_t(pid), SIGSTOP);  // the server side stalls...

    const Enumeration result = enumerate(services, "Win32_Process", [&] {
        QTest::qWait(200);
        for (qint64 pid : sessionProcesses)
            ::kill(pid_t(pid), SIGKILL);  // ...and then is gone
    });
    QCOMPARE(result.completions, 1);
    QCOMPARE(quint32(result.result), WbemCode::RpcUnavailable);
    QVERIFY2(result.description.contains("connection was lost"), qPrintable(result.description));

    try {
        services.ExecQuery("SELECT * FROM Win32_Process");
        QFAIL("a dead session answered");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::RpcUnavailable);
    }
    SWbemServices again = bindAlias();
    QVERIFY(!allOf(again.ExecQuery("SELECT * FROM Win32_Process")).empty());
} catch (const WbemError& error) {
    failOn(error);
}

namespace {

QByteArray statOnly(qint64 pid, const QByteArray& comm) {
    QByteArray text = QByteArray::number(pid) + " (" + comm +
                      ") S 1 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 100 1000 5";
    for (int i = 25; i <= 52; ++i)
        text += " 0";
    return text + '\n';
}

// A process's stat and statm files, as the script sends them: 7 resident pages, where stat's
// field 24 has 5.
const QByteArray statm = "100 7 3 1 0 20 0\n";
QByteArray statFile(qint64 pid, const QByteArray& comm) {
    return statOnly(pid, comm) + statm;
}

QByteArray oneBatch(const QList<qint64>& pids) {
    QByteArray text = "B " + QByteArray::number(pids.size()) + '\n';
    for (qint64 pid : pids)
        text += "/proc/" + QByteArray::number(pid) + "/stat\n";
    return text;
}

// A stand-in for ssh and the remote script: ready, then this answer to the listing request.
QByteArray fakeRemote(const QByteArray& answerFile, const QByteArray& ready) {
    return "printf '" + ready +
           "'\n"
           "while IFS= read -r line; do\n"
           "  if [ \"$line\" = L ]; then cat '" +
           answerFile +
           "'; exit 0; fi\n"
           "done\n";
}

}  // namespace

void TestRemoteProvider::hostileStreamIsRejected_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("rows");  // -1: the listing fails

    const QByteArray good = oneBatch({1, 2}) + statFile(1, "init") + statFile(2, "agent");
    QTest::newRow("well formed") << good + "E\n" << 2;
    QTest::newRow("cut short") << good.chopped(30) << -1;
    QTest::newRow("ends without E") << good << -1;
    QTest::newRow("garbage") << QByteArray("Segmentation fault\n") << -1;
    QTest::newRow("binary") << QByteArray("\0\xff\x01\n\0", 5) << -1;
    QTest::newRow("forged PID") << oneBatch({1}) + statFile(2, "evil") + "E\n" << -1;
    QTest::newRow("stat of another PID") << oneBatch({1}) + "1 (a) " + statFile(2, "b") << -1;
    QTest::newRow("not a stat file")
        << oneBatch({1}) + "1 (a) S x y z" + QByteArray(80, ' ') + "\nE\n"
        << -1;
    QTest::newRow("endless record") << oneBatch({1}) + "1 (a) " + QByteArray(100000, '7') << -1;
    QTest::newRow("huge count") << QByteArray("B 4194304\n/proc/1/stat\n") << -1;
    QTest::newRow("nothing listed") << QByteArray("E\n") << 0;
    QTest::newRow("ended before statm")
        << oneBatch({1, 2}) + statOnly(1, "gone") + statFile(2, "agent") + "E\n"
        << 1;
    QTest::newRow("last ended before statm")
        << oneBatch({1, 2}) + statFile(1, "init") + statOnly(2, "gone") + "E\n"
        << 1;
    QTest::newRow("name like statm") << oneBatch({1}) + statFile(1, "\n1 2 3 4 0 5 0") + "E\n" << 1;
    QTest::newRow("statm of six fields") << oneBatch({1}) + statOnly(1, "a") + "1 2 3 4 0 5\nE\n"
                                         << -1;
    QTest::newRow("statm with a sign") << oneBatch({1}) + statOnly(1, "a") + "1 -2 3 4 0 5 0\nE\n"
                                       << -1;
    QTest::newRow("endless statm")
        << oneBatch({1}) + statOnly(1, "a") + QByteArray(300, '1') + "\nE\n"
        << -1;
    QTest::newRow("statm without stat")
        << oneBatch({1, 2}) + statFile(1, "a") + statm + statFile(2, "b") + "E\n"
        << -1;
}

// Whatever a remote sends, the listing never crashes, and a malformed answer is a failure.
void TestRemoteProvider::hostileStreamIsRejected() try {
    QFETCH(QByteArray, answer);
    QFETCH(int, rows);
    const QString answerFile = standIn("answer", answer);
    useSshCommand("/bin/sh " + standIn("fake_ssh", fakeRemote(QFile::encodeName(answerFile),
                                                              "ZARVIK-READY 1 4096\\n")));
    const Enumeration result = enumerate(bindAlias());
    QCOMPARE(result.completions, 1);
    if (rows < 0) {
        QVERIFY(result.result != 0);
    } else {
        QCOMPARE(result.result, 0);
        QCOMPARE(int(result.objects.size()), rows);
        for (const SWbemObject& object : result.objects)
            QCOMPARE(object.Get("WorkingSetSize").toULongLong(), 7u * 4096u);
    }
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::hostileBindIsRejected_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<quint32>("code");

    QTest::newRow("no proc") << QByteArray("echo ZARVIK-NOPROC; exit 3\n")
                             << WbemCode::NotSupported;
    QTest::newRow("no sh") << QByteArray("echo 'sh: not found' >&2; exit 127\n")
                           << WbemCode::NotSupported;
    QTest::newRow("something else answers")
        << QByteArray("echo hello; exit 0\n") << WbemCode::NotSupported;
    QTest::newRow("bad ready line")
        << QByteArray("echo 'ZARVIK-READY 1 x'; exec cat >/dev/null\n") << WbemCode::GenericFailure;
    QTest::newRow("refused") << QByteArray("echo 'u@h: Permission denied (publickey).' >&2; "
                                           "exit 255\n")
                             << WbemCode::AccessDenied;
    QTest::newRow("unreachable") << QByteArray("echo 'ssh: connect to host h port 22: No route "
                                               "to host' >&2; exit 255\n")
                                 << WbemCode::RpcUnavailable;
}

void TestRemoteProvider::hostileBindIsRejected() {
    QFETCH(QByteArray, script);
    QFETCH(quint32, code);
    useSshCommand("/bin/sh " + standIn("fake_bind", script));
    try {
        bindAlias();
        QFAIL("bound");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), code);
    }
}

namespace {

// One byte a second, for 90 seconds: far longer than any deadline, and each byte well within
// the longest pause. One process (perl is part of every Debian system), so that ending the
// session ends it.
const QByteArray drip = "exec perl -e '$| = 1; for (1 .. 90) { sleep 1; print 7 }'";

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory aside (up to 256 MiB) and shadows what is used.
constexpr qint64 allowedGrowthKib = 448 * 1024;
#else
constexpr qint64 allowedGrowthKib = 64 * 1024;
#endif

// The highest resident size this program has had, in KiB.
qint64 peakResidentKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

}  // namespace

void TestRemoteProvider::answerBeyondTheRequestIsRefused_data() {
    QTest::addColumn<QByteArray>("onCmdline");

    // PID stands for the one process whose full name was asked for.
    QTest::newRow("endless cmdline")
        << QByteArray("printf 'c PID\\n'; exec yes '" + QByteArray(" 61").repeated(16) + "'");
    QTest::newRow("endless records not asked for")
        << QByteArray("printf 'c PID\\n 61\\n.\\n'; exec yes 'c 7\n 61 62\n.'");
    QTest::newRow("the same record again and again") << QByteArray("exec yes 'c PID\n 61\n.'");
    QTest::newRow("one record not asked for") << QByteArray("printf 'c 7\\n 61\\n.\\nE\\n'");
}

// A remote that lists more processes than the program can hold in memory fails the listing
// with its own reason, as it reads them: here one process more than the bound allows.
// Both listings, of every process and of one name's: every row is of that name, so that the
// program would keep all of them.
void TestRemoteProvider::listingBeyondTheProgramsMemoryFails() {
    const qint64 perProcess =
        remote::listingPathBytes + remote::listingRowBytes + 8 * remote::listingNameUnitBytes;
    const qint64 count = remote::maxListingBytes / perProcess + 1;
    QByteArray listing = "B " + QByteArray::number(count) + '\n';
    for (qint64 pid = 1; pid <= count; ++pid)
        listing += "/proc/" + QByteArray::number(pid) + "/stat\n";
    for (qint64 pid = 1; pid <= count; ++pid)
        listing += statFile(pid, "zkmemory");
    listing += "E\n";
    useScriptedRemote(listing, "cat \"$LISTING\"", {}, {});
    for (const char* query :
         {"SELECT * FROM Win32_Process", "SELECT * FROM Win32_Process WHERE Name = 'zkmemory'"}) {
        try {
            bindAlias().ExecQuery(QString::fromLatin1(query));
            QFAIL("a listing beyond the program's memory was read");
        } catch (const WbemError& error) {
            QCOMPARE(error.code(), WbemCode::RpcUnavailable);
            QVERIFY2(error.description().contains(
                         "the remote computer sent more than the program can show"),
                     qPrintable(error.description()));
        }
    }
}

// The answer to the request for full names holds only the processes asked for, each once and
// of a bounded length. Whatever else a remote sends fails the listing at once, in both forms,
// kills the session, and leaves the program's size and every local process as they were; the
// listing names a process of this computer.
void TestRemoteProvider::answerBeyondTheRequestIsRefused() try {
    QFETCH(QByteArray, onCmdline);
    // Should a bound fail, the deadline still ends the call before memory runs out.
    remote::Timeouts timeouts;
    timeouts.answer = 10s;
    timeouts.listing = 10s;
    useTimeouts(timeouts);
    ChildProcesses local(uniqueName("zrbound"));
    QVERIFY2(local.isValid(), qPrintable(local.errorString()));
    const QByteArray pid = QByteArray::number(local.pid(0));
    QCOMPARE(QByteArray("zrbound-cutname").size(), 15);  // so its full name is asked for
    useScriptedRemote(oneBatch({local.pid(0)}) + statFile(local.pid(0), "zrbound-cutname") + "E\n",
                      "cat \"$LISTING\"", onCmdline.replace("PID", pid), {});
    const qint64 peakBefore = peakResidentKib();
    QVERIFY(peakBefore > 0);

    const Enumeration result = enumerate(bindAlias());
    QCOMPARE(result.completions, 1);
    QCOMPARE(quint32(result.result), WbemCode::RpcUnavailable);
    QVERIFY2(result.description.contains("the remote computer sent more than was asked for"),
             qPrintable(result.description));
    // At most the one process asked for, from a record before the excess.
    QVERIFY(result.objects.size() <= 1);
    for (const SWbemObject& object : result.objects)
        QCOMPARE(handleOf(object), local.pid(0));

    SWbemServices services = bindAlias();
    try {
        services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process"));
        QFAIL("a listing beyond the request was read");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::RpcUnavailable);
        QVERIFY2(error.description().contains("the remote computer sent more than was asked for"),
                 qPrintable(error.description()));
    }
    try {
        services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process"));
        QFAIL("the dead session answered");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::RpcUnavailable);
    }

    // A cmdline may be a few MiB; an unbounded answer grows by tens of MiB a second.
    const qint64 grown = peakResidentKib() - peakBefore;
    QVERIFY2(grown < allowedGrowthKib, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    QCOMPARE(local.runningCount(), 1);
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::drippingAnswerRunsOutOfTime_data() {
    QTest::addColumn<QByteArray>("comm");
    QTest::addColumn<QByteArray>("onList");
    QTest::addColumn<QByteArray>("onCmdline");
    QTest::addColumn<QByteArray>("onTerminate");
    QTest::addColumn<QString>("call");  // "query", "enumeration" or "terminate"

    const QByteArray list = "cat \"$LISTING\"";
    QTest::newRow("listing") << QByteArray("zrdrip") << drip << QByteArray() << QByteArray()
                             << "query";
    QTest::newRow("full names") << QByteArray("zrdrip-cut-name") << list << drip << QByteArray()
                                << "query";
    QTest::newRow("termination") << QByteArray("zrdrip") << list << QByteArray() << drip
                                 << "terminate";
    QTest::newRow("asynchronous listing")
        << QByteArray("zrdrip") << drip << QByteArray() << QByteArray() << "enumeration";
}

// A remote that answers one byte at a time holds no call beyond its deadline, however often a
// byte comes: the call fails then, the session is dead, and no local process is signalled,
// though the remote's listing names one.
void TestRemoteProvider::drippingAnswerRunsOutOfTime() try {
    QFETCH(QByteArray, comm);
    QFETCH(QByteArray, onList);
    QFETCH(QByteArray, onCmdline);
    QFETCH(QByteArray, onTerminate);
    QFETCH(QString, call);
    constexpr auto deadline = 3s;
    remote::Timeouts timeouts;
    timeouts.answer = deadline;
    timeouts.listing = deadline;
    useTimeouts(timeouts);
    ChildProcesses local(uniqueName("zrdrip"));
    QVERIFY2(local.isValid(), qPrintable(local.errorString()));
    useScriptedRemote(oneBatch({local.pid(0)}) + statFile(local.pid(0), comm) + "E\n", onList,
                      onCmdline, onTerminate);

    SWbemServices services = bindAlias();
    std::vector<SWbemObject> objects;
    if (call == "terminate") {
        objects = allOf(services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process")));
        QCOMPARE(objects.size(), std::size_t(1));
        QCOMPARE(handleOf(objects.front()), local.pid(0));
    }
    QElapsedTimer timer;
    timer.start();
    std::optional<WbemError> failure;
    if (call == "enumeration") {
        const Enumeration result = enumerate(services);
        QCOMPARE(result.completions, 1);
        failure = WbemError(quint32(result.result), result.description);
    } else {
        try {
            if (call == "terminate")
                objects.front().Terminate();
            else
                services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process"));
            QFAIL("the call completed");
        } catch (const WbemError& error) {
            failure = error;
        }
    }
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(failure->code(), WbemCode::RpcUnavailable);
    QVERIFY2(failure->description().contains("the remote computer stopped answering"),
             qPrintable(failure->description()));
    // Not before its deadline, and not as late as the drip would make it.
    QVERIFY2(elapsed >= std::chrono::milliseconds(deadline).count() && elapsed < 45000,
             qPrintable(QStringLiteral("failed after %1 ms").arg(elapsed)));
    QVERIFY_THROWS_EXCEPTION(WbemError, services.ExecQuery("SELECT * FROM Win32_Process"));
    QCOMPARE(local.runningCount(), 1);
} catch (const WbemError& error) {
    failOn(error);
}

void TestRemoteProvider::agentRunsUnderEveryShell_data() {
    QTest::addColumn<QStringList>("shell");
    QTest::addColumn<QString>("package");
    QTest::newRow("dash") << QStringList{"/bin/dash"} << "dash";
    QTest::newRow("bash") << QStringList{"/bin/bash"} << "bash";
    QTest::newRow("yash") << QStringList{"/usr/bin/yash"} << "yash";
    QTest::newRow("mksh") << QStringList{"/bin/mksh"} << "mksh";
    QTest::newRow("BusyBox sh") << QStringList{"/bin/busybox", "sh"} << "busybox-static";
}

// The agent as the remote computer's sh, whichever shell that is: it runs here, as ssh's
// stand-in runs it, against real processes whose names hold bytes that are not UTF-8 (some
// shells refuse or change such bytes). Every process is listed with its exact name, also one
// whose name waits for its full name, and a batch with them all ends every one of them,
// those after the names too.
void TestRemoteProvider::agentRunsUnderEveryShell() {
    QFETCH(QStringList, shell);
    QFETCH(QString, package);
    if (!QFile::exists(shell.front()))
        QSKIP(qPrintable(shell.front() + " is missing: install the package " + package));
    QString command = "exec";
    for (const QString& word : shell)
        command += " '" + word + "'";
    useSshCommand("/bin/sh " + standIn("shell_ssh", (command + " -s\n").toLocal8Bit()));

    const QByteArray cut = uniqueName("zr", 7).toLatin1() + "-\x80-cut-\xff";
    QCOMPARE(cut.size(), 15);  // so that the agent is asked for its full name
    const QList<QByteArray> comms = {
        uniqueName("zrbefore", 13).toLatin1(), uniqueName("zr", 8).toLatin1() + "\xff\xfe",
        uniqueName("zr", 8).toLatin1() + "\xe2\x82", cut, uniqueName("zrafter", 13).toLatin1()};
    std::vector<std::unique_ptr<ChildProcesses>> children;
    QHash<qint64, QByteArray> named;
    for (const QByteArray& comm : comms) {
        children.push_back(std::make_unique<ChildProcesses>(
            uniqueName("zrshell"), 2, zarvik::test::ChildOptions{false, comm}));
        QVERIFY2(children.back()->isValid(), qPrintable(children.back()->errorString()));
        for (qint64 pid : children.back()->pids())
            named.insert(pid, comm);
    }

    SWbemServices services = bindAlias();
    std::vector<SWbemObject> ours;
    for (const SWbemObject& object : allOf(services.ExecQuery("SELECT * FROM Win32_Process"))) {
        if (named.contains(handleOf(object))) {
            QCOMPARE(object.Get("Name").toString(),
                     zarvik::text::decodeBytes(named.value(handleOf(object))));
            ours.push_back(object);
        }
    }
    QCOMPARE(qsizetype(ours.size()), named.size());
    // The query for one name finds the same processes.
    for (const auto& group : children) {
        const QList<qint64> pids = group->pids();
        QSet<qint64> found;
        for (const SWbemObject& object :
             processesNamed(services, zarvik::text::decodeBytes(named.value(pids.front()))))
            found.insert(handleOf(object));
        QCOMPARE(found, QSet<qint64>(pids.begin(), pids.end()));
    }
    std::sort(ours.begin(), ours.end(),
              [](const SWbemObject& a, const SWbemObject& b) { return handleOf(a) < handleOf(b); });
    const std::vector<TerminateOutcome> outcomes = terminateAll(ours);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        QVERIFY(!outcomes[i].failure);
        QCOMPARE(*outcomes[i].result, 0);
    }
    for (const auto& group : children)
        QCOMPARE(group->runningCount(), 0);
}

QTEST_GUILESS_MAIN(TestRemoteProvider)
#include "test_remote_provider.moc"
