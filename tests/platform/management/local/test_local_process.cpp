#include "platform/management/local/descriptor_room.h"
#include "platform/management/local/local_terminator.h"
#include "platform/management/local/proc_reader.h"
#include "platform/management/service/provider.h"
#include "support/child_process.h"
#include "support/procps.h"
#include "support/rerun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace zarvik::wmi;
using zarvik::test::ChildOptions;
using zarvik::test::ChildProcesses;
using zarvik::test::uniqueName;

namespace {

SWbemServices localServices() {
    return GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//."));
}

std::vector<SWbemObject> allOf(SWbemObjectSet set) {
    std::vector<SWbemObject> objects;
    while (auto object = set.Next())
        objects.push_back(*object);
    return objects;
}

std::vector<SWbemObject> processesNamed(const QString& name) {
    return allOf(localServices().ExecQuery(
        QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") + wqlStringLiteral(name)));
}

QSet<qint64> pidsOf(const std::vector<SWbemObject>& objects) {
    QSet<qint64> pids;
    for (const SWbemObject& object : objects)
        pids.insert(object.Get("Handle").toString().toLongLong());
    return pids;
}

QSet<qint64> pidsOf(const ChildProcesses& children) {
    const QList<qint64> pids = children.pids();
    return QSet<qint64>(pids.begin(), pids.end());
}

QHash<qint64, quint64> residentBytesOf(const std::vector<SWbemObject>& objects) {
    QHash<qint64, quint64> sizes;
    for (const SWbemObject& object : objects)
        sizes.insert(object.Get("ProcessId").toLongLong(),
                     object.Get("WorkingSetSize").toULongLong());
    return sizes;
}

// Kills a child without reaping it, so that it stays a zombie.
void makeZombie(qint64 pid) {
    ::kill(pid_t(pid), SIGKILL);
    for (int i = 0; i < 5000; ++i) {
        const auto stat = readProcStatNow(pid).stat;
        if (stat && stat->state == 'Z')
            return;
        ::usleep(1000);
    }
}

// The slots of this program's table of descriptors (FDSize in /proc/self/status); -1 unread.
qint64 descriptorSlots() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("FDSize:"))
            return line.mid(7).trimmed().toLongLong();
    }
    return -1;
}

// The pidfds this program holds now.
int openPidfds() {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        char target[64];
        const QByteArray path = fds.filePath(fd).toLocal8Bit();
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        if (n > 0 && QByteArrayView(target, n) == "anon_inode:[pidfd]")
            ++count;
    }
    return count;
}

rlim_t softDescriptorLimit() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0;
}

}  // namespace

class TestLocalProcess : public QObject {
    Q_OBJECT
private slots:
    void listsChildrenByName_data();
    void listsChildrenByName();
    void residentSizeIsWhatPsShows_data();
    void residentSizeIsWhatPsShows();
    void wholeListAgreesWithPs();
    void cutNameDoesNotMatch();
    void listsOwnProcess();
    void queriesByNumber();
    void rejectsUnknownPropertyAndClass();
    void leavesOutZombiesAndKernelThreads();
    void enumeratesAsynchronously();
    void asyncUnknownClassCompletesWithInvalidClass();
    void releasedSinkGetsNothing();
    void terminatesOneByOne();
    void terminatesAllOfOneName();
    void escalatesToSigkill();
    void endedProcessGivesNotThere();
    void startTimeMismatchIsNotSignalled();
    void neverSignalsPidZeroOrBelow();
    void refusedTerminationGivesAccessDenied();
    void batchGivesEachProcessItsOwnResult();
    void batchThroughTheServiceEndsEveryObject();
    void uncheckableProcessIsAFailure();
    void theQuerysPinsKeepTheGuarantee();
    void endsNothingThroughAnotherNamespacesProc();
    void reservedRoomHoldsThatManyDescriptors();
    void pinsLetGoCloseTheirDescriptors();
};

void TestLocalProcess::listsChildrenByName_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("comm");
    QTest::addColumn<QString>("name");

    const auto add = [](const char* row, const QString& program) {
        QTest::newRow(row) << program << QByteArray() << program;
    };
    add("plain", uniqueName("zk"));
    add("spaces", uniqueName("zk a b "));
    add("parentheses", uniqueName("zk) (x"));
    add("quotes", uniqueName("zk'\"q"));
    add("backslashes", uniqueName("zk\\\\a\\"));
    add("quote and escape", uniqueName("zk\\' OR Name = '"));
    add("exactly 15", uniqueName("zk15-", 15));
    add("16 or more", uniqueName("zk-long-name-", 24));
    const QByteArray withBreak = "zk\n" + uniqueName("b", 10).toUtf8();
    QTest::newRow("line break") << uniqueName("zkbreak") << withBreak << QString(withBreak);
}

void TestLocalProcess::listsChildrenByName() {
    QFETCH(QString, program);
    QFETCH(QByteArray, comm);
    QFETCH(QString, name);
    ChildProcesses children(program, 2, ChildOptions{false, comm});
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    const std::vector<SWbemObject> objects = processesNamed(name);
    const auto ps = zarvik::test::psResidentKib();
    QVERIFY(ps);
    QCOMPARE(pidsOf(objects), pidsOf(children));
    for (const SWbemObject& object : objects) {
        const qint64 pid = object.Get("ProcessId").toLongLong();
        QCOMPARE(object.Class(), "Win32_Process");
        QCOMPARE(object.Get("Name").toString(), name);
        QCOMPARE(object.Get("Handle").toString(), QString::number(pid));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, id_t(pid));
        QCOMPARE(errno, 0);
        QCOMPARE(object.Get("Priority"), QVariant(qint64(20 + nice)));
        QCOMPARE(object.Get("WorkingSetSize").toLongLong(), ps->value(pid, -1) * 1024);
        QCOMPARE(object.Get("WorkingSetSize").metaType().id(), QMetaType::ULongLong);
    }
}

void TestLocalProcess::residentSizeIsWhatPsShows_data() {
    QTest::addColumn<int>("pages");

    QTest::newRow("no pages") << 0;
    QTest::newRow("1 MiB") << int(1024 * 1024 / ::sysconf(_SC_PAGESIZE));
    QTest::newRow("64 MiB") << int(64 * 1024 * 1024 / ::sysconf(_SC_PAGESIZE));
}

// Idle processes that wrote to a known number of pages: their resident size is exactly what ps
// shows (the kernel's summed count, which field 24 of stat lags behind by up to hundreds of
// pages on a machine with many processors), and holds those pages.
void TestLocalProcess::residentSizeIsWhatPsShows() {
    QFETCH(int, pages);
    const QString name = uniqueName("zkresident");
    ChildProcesses children(name, 3, ChildOptions{false, {}, pages});
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    const QHash<qint64, quint64> listed = residentBytesOf(processesNamed(name));
    const auto ps = zarvik::test::psResidentKib();
    QVERIFY(ps);
    QCOMPARE(listed.size(), children.count());
    const zarvik::test::PsAgreement agreement = zarvik::test::compareWithPs(listed, *ps);
    QCOMPARE(agreement.compared, children.count());
    QCOMPARE(agreement.differences, QStringList());
    for (quint64 bytes : listed)
        QVERIFY2(bytes >= quint64(pages) * quint64(::sysconf(_SC_PAGESIZE)),
                 qPrintable(QString::number(bytes)));
}

// The machine's processes come, go and change while the list is read, whatever the test does.
// What holds for all of them: a process that ps shows before the listing and after it, with the
// same start, alive both times, was there throughout, so the list has it. Sizes are compared for
// the test's own idle children alone: another process's size may change and change back between
// ps's reads.
void TestLocalProcess::wholeListAgreesWithPs() {
    ChildProcesses children(uniqueName("zkwhole"), 3, ChildOptions{false, {}, 256});
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    const auto before = zarvik::test::psProcesses();
    QVERIFY(before);
    const QHash<qint64, quint64> listed =
        residentBytesOf(allOf(localServices().ExecQuery("SELECT * FROM Win32_Process")));
    const auto after = zarvik::test::psProcesses();
    QVERIFY(after);

    const auto asleep = [](const zarvik::test::PsProcess& process) {
        return process.state.startsWith('S');
    };
    QList<qint64> stable;
    QStringList problems;
    for (auto it = before->cbegin(); it != before->cend(); ++it) {
        const auto later = after->constFind(it.key());
        // Kernel threads (kthreadd, 2, and its children) are no processes of the list's.
        if (later == after->cend() || it.key() == 2 || it->parent == 2 ||
            later->started != it->started || it->state.startsWith('Z') ||
            later->state.startsWith('Z'))
            continue;
        stable.append(it.key());
        if (!listed.contains(it.key()))
            problems.append(QStringLiteral("%1 is not listed").arg(it.key()));
        else if (children.pids().contains(it.key()) &&
                 (later->residentKib != it->residentKib || !asleep(*it) || !asleep(*later) ||
                  listed.value(it.key()) != quint64(it->residentKib) * 1024))
            problems.append(QStringLiteral("%1: %2 K, ps %3 K")
                                .arg(it.key())
                                .arg(double(listed.value(it.key())) / 1024)
                                .arg(it->residentKib));
    }
    for (qint64 pid : children.pids())
        QVERIFY2(stable.contains(pid), qPrintable(QString::number(pid)));
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("of %1 processes there throughout: ").arg(stable.size()) +
                        problems.join(", ")));
}

void TestLocalProcess::cutNameDoesNotMatch() {
    const QString name = uniqueName("zk-cut-", 20);
    ChildProcesses children(name, 1);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    QCOMPARE(processesNamed(name).size(), 1u);
    QCOMPARE(processesNamed(name.left(15)).size(), 0u);
}

void TestLocalProcess::listsOwnProcess() {
    SWbemObjectSet set = localServices().ExecQuery(
        QStringLiteral("select * from win32_process where Handle = '%1'").arg(::getpid()));
    QCOMPARE(set.Count(), 1);
    const QString program = QCoreApplication::applicationFilePath().section('/', -1);
    QCOMPARE(set.Next()->Get("Name").toString(), program);
}

void TestLocalProcess::queriesByNumber() {
    ChildProcesses children(uniqueName("zk"), 3);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    SWbemObjectSet set = localServices().ExecQuery(
        QStringLiteral("SELECT * FROM Win32_Process WHERE ProcessId = %1").arg(children.pid(1)));
    QCOMPARE(set.Count(), 1);
    QCOMPARE(set.Next()->Get("Handle").toString(), QString::number(children.pid(1)));
}

void TestLocalProcess::rejectsUnknownPropertyAndClass() {
    SWbemServices services = localServices();
    try {
        services.ExecQuery("SELECT * FROM Win32_Process WHERE NoSuchProperty = 'x'");
        QFAIL("no failure raised");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::InvalidQuery);
    }
    try {
        services.ExecQuery("SELECT * FROM Win32_NoSuchClass");
        QFAIL("no failure raised");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::InvalidClass);
    }
}

void TestLocalProcess::leavesOutZombiesAndKernelThreads() {
    const QString name = uniqueName("zkzombie");
    ChildProcesses children(name, 2);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    makeZombie(children.pid(0));
    QCOMPARE(readProcStatNow(children.pid(0)).stat->state, 'Z');
    QCOMPARE(pidsOf(processesNamed(name)), QSet<qint64>{children.pid(1)});

    const QSet<qint64> listed =
        pidsOf(allOf(localServices().ExecQuery("SELECT * FROM Win32_Process")));
    int kernelThreads = 0;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        const auto stat = isPid ? readProcStatNow(pid).stat : std::nullopt;
        if (stat && (stat->flags & 0x00200000)) {
            ++kernelThreads;
            QVERIFY2(!listed.contains(pid), qPrintable(entry));
        }
    }
    if (kernelThreads == 0)
        qInfo("no kernel threads visible here");
}

void TestLocalProcess::enumeratesAsynchronously() {
    const QString name = uniqueName("zkasync");
    ChildProcesses children(name, 3);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    SWbemSink sink;
    QList<SWbemObject> objects;
    int completions = 0;
    int objectsAfterCompletion = 0;
    qint32 result = -1;
    connect(&sink, &SWbemSink::OnObjectReady, this, [&](const SWbemObject& object) {
        objects.append(object);
        objectsAfterCompletion += completions;
    });
    connect(&sink, &SWbemSink::OnCompleted, this, [&](qint32 hResult, const WbemError&) {
        ++completions;
        result = hResult;
    });
    GetObject("winmgmts://" + QHostInfo::localHostName()).InstancesOfAsync(sink, "win32_process");
    QCOMPARE(objects.size(), 0);  // returned before any object
    QTRY_COMPARE(completions, 1);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(completions, 1);
    QCOMPARE(result, 0);
    QCOMPARE(objectsAfterCompletion, 0);

    QSet<QString> handles;
    QSet<qint64> named;
    for (const SWbemObject& object : objects) {
        handles.insert(object.Get("Handle").toString());
        if (object.Get("Name").toString() == name)
            named.insert(object.Get("ProcessId").toLongLong());
    }
    QCOMPARE(handles.size(), objects.size());
    QCOMPARE(named, pidsOf(children));
    QVERIFY(handles.contains(QString::number(::getpid())));
}

void TestLocalProcess::asyncUnknownClassCompletesWithInvalidClass() {
    SWbemSink sink;
    QSignalSpy objects(&sink, &SWbemSink::OnObjectReady);
    QList<QPair<qint32, quint32>> completions;
    connect(&sink, &SWbemSink::OnCompleted, this, [&](qint32 hResult, const WbemError& error) {
        completions.append({hResult, error.code()});
    });
    localServices().InstancesOfAsync(sink, "Win32_NoSuchClass");
    QTRY_COMPARE(completions.size(), 1);
    QCOMPARE(completions.at(0).first, qint32(WbemCode::InvalidClass));
    QCOMPARE(completions.at(0).second, WbemCode::InvalidClass);
    QCOMPARE(objects.size(), 0);
}

void TestLocalProcess::releasedSinkGetsNothing() {
    int oldEvents = 0;
    int newCompletions = 0;
    auto* cancelled = new SWbemSink;
    auto* destroyed = new SWbemSink;
    SWbemSink current;
    for (SWbemSink* old : {cancelled, destroyed}) {
        connect(old, &SWbemSink::OnObjectReady, this, [&] { ++oldEvents; });
        connect(old, &SWbemSink::OnCompleted, this, [&] { ++oldEvents; });
    }
    connect(&current, &SWbemSink::OnCompleted, this, [&] { ++newCompletions; });

    SWbemServices services = localServices();
    services.InstancesOfAsync(*cancelled, "Win32_Process");
    services.InstancesOfAsync(*destroyed, "Win32_Process");
    cancelled->Cancel();
    delete destroyed;
    services.InstancesOfAsync(current, "Win32_Process");
    QTRY_COMPARE(newCompletions, 1);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(oldEvents, 0);
    delete cancelled;
}

void TestLocalProcess::terminatesOneByOne() {
    const QString name = uniqueName("zk one by one");
    ChildProcesses children(name, 3);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    for (int i = 0; i < children.count(); ++i) {
        SWbemObjectSet set = localServices().ExecQuery(
            QStringLiteral("SELECT * FROM Win32_Process WHERE Handle = '%1'").arg(children.pid(i)));
        QCOMPARE(set.Count(), 1);
        QCOMPARE(set.Next()->Terminate(), TerminateResult::Ended);
        QVERIFY(children.waitForEnd(i, 5000));
        QCOMPARE(children.runningCount(), children.count() - i - 1);
    }
    QVERIFY(processesNamed(name).empty());
}

void TestLocalProcess::terminatesAllOfOneName() {
    const QString name = uniqueName("zk'all\\");
    ChildProcesses children(name, 5);
    ChildProcesses others(name + "x", 1);
    QVERIFY2(children.isValid() && others.isValid(), qPrintable(children.errorString()));
    for (const SWbemObject& object : processesNamed(name))
        QCOMPARE(object.Terminate(), TerminateResult::Ended);
    QCOMPARE(children.runningCount(), 0);
    QCOMPARE(others.runningCount(), 1);
}

void TestLocalProcess::escalatesToSigkill() {
    const QString name = uniqueName("zkstubborn");
    ChildProcesses children(name, 1, ChildOptions{true, {}});
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    const std::vector<SWbemObject> objects = processesNamed(name);
    QCOMPARE(objects.size(), 1u);
    QCOMPARE(objects.front().Terminate(), TerminateResult::Ended);
    QVERIFY(children.waitForEnd(0, 5000));
}

void TestLocalProcess::endedProcessGivesNotThere() {
    const QString name = uniqueName("zkended");
    ChildProcesses children(name, 2);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    const std::vector<SWbemObject> objects = processesNamed(name);
    QCOMPARE(objects.size(), 2u);
    makeZombie(children.pid(0));  // ended, not yet reaped
    children.kill(1);             // ended and reaped: the PID is free
    for (const SWbemObject& object : objects)
        QCOMPARE(object.Terminate(), TerminateResult::NotThere);
}

void TestLocalProcess::startTimeMismatchIsNotSignalled() {
    ChildProcesses children(uniqueName("zkreused"), 1);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    const auto stat = readProcStatNow(children.pid(0)).stat;
    QVERIFY(stat);
    LocalTerminator terminator;
    for (quint64 startTime : {stat->startTime - 1, stat->startTime + 1, quint64(0)})
        QCOMPARE(terminator.terminateAll({{children.pid(0), startTime}}),
                 std::vector<qint32>{TerminateResult::NotThere});
    QVERIFY(!children.waitForEnd(0, 100));
    QCOMPARE(readProcStatNow(children.pid(0)).stat->state, 'S');
}

void TestLocalProcess::neverSignalsPidZeroOrBelow() {
    LocalTerminator terminator;
    for (qint64 pid : {qint64(0), qint64(-1), qint64(-2), std::numeric_limits<qint64>::min()})
        QCOMPARE(terminator.terminateAll({{pid, 0}}),
                 std::vector<qint32>{TerminateResult::OtherFailure});
}

// Only a privileged test can make a process that another user may not signal, and it does so
// with its own child: a batch of that one process, run as nobody.
void TestLocalProcess::refusedTerminationGivesAccessDenied() {
    if (::geteuid() != 0)
        QSKIP("needs root to let an unprivileged process meet one it may not signal");
    ChildProcesses children(uniqueName("zkrefused"), 1);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    const auto stat = readProcStatNow(children.pid(0)).stat;
    QVERIFY(stat);
    QProcess helper;
    helper.start(QStringLiteral(ZARVIK_TERMINATE_AS),
                 {QStringLiteral("65534"), QString::number(children.pid(0)),
                  QString::number(stat->startTime)});
    QVERIFY(helper.waitForFinished(30000));
    if (helper.exitCode() == 100)
        QSKIP("cannot drop privileges here");
    QCOMPARE(helper.exitCode(), 0);
    QCOMPARE(helper.readAllStandardOutput().trimmed(),
             QByteArray::number(TerminateResult::AccessDenied));
    QVERIFY(!children.waitForEnd(0));
}

// One batch that meets every case: processes that end at once, one that ignores SIGTERM, one
// that takes its time on it, one already gone, one whose PID now names another start time, and
// one of another user. Root may signal anything, so as root the batch runs as nobody against a
// process of root's; as an ordinary user, against init when it is root's.
void TestLocalProcess::batchGivesEachProcessItsOwnResult() {
    const bool root = ::geteuid() == 0;
    ChildOptions plain;
    plain.uid = root ? 65534 : -1;
    const QString name = uniqueName(QStringLiteral("zkbatch"));
    ChildProcesses ending(name, 2, plain);
    ChildOptions stubborn = plain;
    stubborn.ignoreSigterm = true;
    ChildProcesses ignoring(name, 1, stubborn);
    ChildOptions slow = plain;
    slow.slowSigtermMsecs = 300;
    ChildProcesses slowToEnd(name, 1, slow);
    ChildProcesses gone(name, 1, plain);
    ChildProcesses takenOver(name, 1, plain);
    ChildProcesses rootsOwn(name, root ? 1 : 0);
    for (const ChildProcesses* children :
         {&ending, &ignoring, &slowToEnd, &gone, &takenOver, &rootsOwn})
        QVERIFY2(children->isValid(), qPrintable(children->errorString()));

    qint64 foreign = root ? rootsOwn.pid(0) : 1;
    const auto foreignStat = readProcStatNow(foreign).stat;
    if (!root && (!foreignStat || QFileInfo(QStringLiteral("/proc/1")).ownerId() != 0))
        foreign = 0;  // no process of root's to be refused; the rest still runs

    QStringList arguments = {QString::number(plain.uid)};
    QList<int> expected;
    const auto add = [&](qint64 pid, quint64 startTime, int result) {
        arguments << QString::number(pid) << QString::number(startTime);
        expected.append(result);
    };
    const auto startOf = [](qint64 pid) {
        return readProcStatNow(pid).stat.value_or(ProcStat{}).startTime;
    };
    add(ending.pid(0), startOf(ending.pid(0)), TerminateResult::Ended);
    add(ignoring.pid(0), startOf(ignoring.pid(0)), TerminateResult::Ended);
    const quint64 goneStart = startOf(gone.pid(0));
    gone.kill(0);
    add(gone.pid(0), goneStart, TerminateResult::NotThere);
    add(takenOver.pid(0), startOf(takenOver.pid(0)) + 1, TerminateResult::NotThere);
    add(slowToEnd.pid(0), startOf(slowToEnd.pid(0)), TerminateResult::Ended);
    if (foreign > 0)
        add(foreign, foreignStat->startTime, TerminateResult::AccessDenied);
    add(ending.pid(1), startOf(ending.pid(1)), TerminateResult::Ended);

    QProcess helper;
    helper.start(QStringLiteral(ZARVIK_TERMINATE_AS), arguments);
    QVERIFY(helper.waitForFinished(30000));
    if (helper.exitCode() == 100)
        QSKIP("cannot drop privileges here");
    QCOMPARE(helper.exitCode(), 0);
    QList<int> results;
    for (const QByteArray& code : helper.readAllStandardOutput().simplified().split(' '))
        results.append(code.toInt());
    QCOMPARE(results, expected);
    QCOMPARE(ending.runningCount(), 0);
    QCOMPARE(ignoring.runningCount(), 0);
    QCOMPARE(slowToEnd.runningCount(), 0);
    // Never signalled: still running, not a zombie.
    QVERIFY(!takenOver.waitForEnd(0, 100));
    QCOMPARE(readProcStatNow(takenOver.pid(0)).stat->state, 'S');
    if (root)
        QCOMPARE(rootsOwn.runningCount(), 1);
    if (foreign == 0)
        QSKIP("no process of root's to be refused; the other cases passed");
}

// The batch as callers make it: every object of a query, through the service, ends, and each
// has its own result.
void TestLocalProcess::batchThroughTheServiceEndsEveryObject() {
    const QString name = uniqueName(QStringLiteral("zkall"));
    ChildProcesses plain(name, 3);
    ChildOptions stubborn;
    stubborn.ignoreSigterm = true;
    ChildProcesses ignoring(name, 3, stubborn);
    QVERIFY2(plain.isValid() && ignoring.isValid(), qPrintable(plain.errorString()));
    const std::vector<SWbemObject> objects = processesNamed(name);
    QCOMPARE(objects.size(), 6u);
    const std::vector<TerminateOutcome> outcomes = terminateAll(objects);
    QCOMPARE(outcomes.size(), 6u);
    for (const TerminateOutcome& outcome : outcomes)
        QCOMPARE(outcome.result, std::optional<qint32>(TerminateResult::Ended));
    QCOMPARE(plain.runningCount(), 0);
    QCOMPARE(ignoring.runningCount(), 0);
    QVERIFY(terminateAll({}).empty());
}

// With no descriptor left to read a process's stat by, the batch cannot check that the process
// is the one listed: that is a failure, never "gone", and the process is not signalled. Runs
// again in a process of its own whose limit of open files the batch cannot raise.
void TestLocalProcess::uncheckableProcessIsAFailure() {
    const QString marker = QStringLiteral("ZARVIK_FEW_OPEN_FILES");
    if (!qEnvironmentVariableIsSet(qPrintable(marker))) {
        const zarvik::test::Rerun rerun =
            zarvik::test::rerunWithOpenFileLimit("uncheckableProcessIsAFailure", marker, 64);
        QVERIFY2(rerun.finished && rerun.exitCode == 0, rerun.output.constData());
        return;
    }
    ChildProcesses children(uniqueName("zkfew"), 3);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    std::vector<ListedProcess> keys;
    for (qint64 pid : children.pids()) {
        const auto stat = readProcStatNow(pid).stat;
        QVERIFY(stat);
        keys.push_back({pid, stat->startTime});
    }
    // A batch of none first, so that the thread the batch runs on and its event loop hold the
    // descriptors they need. Then every descriptor but one taken: the pidfd of a process fits,
    // the read of its stat does not.
    LocalTerminator terminator(std::chrono::milliseconds(200));
    QVERIFY(terminator.terminateAll({}).empty());
    std::vector<int> taken;
    for (int fd = 0; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    QVERIFY(!taken.empty());
    ::close(taken.back());
    taken.pop_back();
    const std::vector<qint32> results = terminator.terminateAll(keys);
    for (int fd : taken)
        ::close(fd);
    QCOMPARE(results, std::vector<qint32>(3, TerminateResult::OtherFailure));
    QCOMPARE(children.runningCount(), 3);
}

// The termination's query pins what it finds: sizes read through the pins are what ps shows, the
// batch signals the processes through them, and one that ended and was reaped meanwhile (its
// PID free for any newer process) is no longer there, and is not signalled.
void TestLocalProcess::theQuerysPinsKeepTheGuarantee() {
    const QString name = uniqueName("zkpinned");
    ChildProcesses children(name, 3);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    const std::vector<SWbemObject> objects = processesNamed(name);
    QCOMPARE(objects.size(), 3u);
    QCOMPARE(pidsOf(objects), pidsOf(children));
    const auto ps = zarvik::test::psResidentKib();
    QVERIFY(ps);
    for (const SWbemObject& object : objects) {
        const qint64 pid = object.Get("ProcessId").toLongLong();
        QCOMPARE(object.Get("WorkingSetSize").toLongLong(), ps->value(pid, -1) * 1024);
    }
    children.kill(0);  // reaped: its pin now holds a process that is gone
    const std::vector<TerminateOutcome> outcomes = terminateAll(objects);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const qint64 pid = objects[i].Get("ProcessId").toLongLong();
        QCOMPARE(*outcomes[i].result,
                 pid == children.pid(0) ? TerminateResult::NotThere : TerminateResult::Ended);
    }
    QVERIFY(children.waitForEnd(1, 5000) && children.waitForEnd(2, 5000));
    // Once a process is gone, its size is Null, whatever has taken the PID since.
    for (const SWbemObject& object : objects)
        QVERIFY(object.Get("WorkingSetSize").isNull());
}

// In a PID namespace without a /proc of its own, the listing shows another namespace's
// processes: here a child of this test, whose number a process of that namespace is given too.
// The batch of the listed ones signals neither and says why.
void TestLocalProcess::endsNothingThroughAnotherNamespacesProc() {
    const QString name = uniqueName(QStringLiteral("zkforeign"));
    ChildProcesses listed(name, 1);
    QVERIFY2(listed.isValid(), qPrintable(listed.errorString()));
    QStringList words;
    if (::geteuid() != 0)
        words << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    words << QStringLiteral("--pid") << QStringLiteral("--fork")
          << QStringLiteral(ZARVIK_FOREIGN_PROC) << name << QString::number(listed.pid(0));
    QProcess run;
    run.start(QStringLiteral("unshare"), words);
    QVERIFY(run.waitForFinished(60000));
    const QByteArray said = run.readAllStandardOutput().trimmed();
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("no PID namespace of its own here: ") +
                         QString::fromLocal8Bit(run.readAllStandardError().trimmed())));
    if (said.startsWith("skip "))
        QSKIP(said.constData() + 5);
    QVERIFY2(said.startsWith("refused "), said.constData());
    QVERIFY2(said.contains("/proc shows the processes of another one"), said.constData());
    QVERIFY2(said.endsWith(" 0"), said.constData());  // the namespace's own process lives on
    QVERIFY(!listed.waitForEnd(0));
}

// Room reserved for many descriptors is made at once, before any of them is opened: the table
// then holds that many more than are open (up to the limit), whatever it held before.
void TestLocalProcess::reservedRoomHoldsThatManyDescriptors() {
    const auto room = DescriptorRoom::hold();
    const qint64 before = descriptorSlots();
    QVERIFY(before > 0);
    const rlim_t count = rlim_t(before) + 3000;
    room->reserve(count);
    const qint64 least = qint64(qMin(count, room->limit() - 1));
    const qint64 after = descriptorSlots();
    QVERIFY2(after > least,
             qPrintable(QStringLiteral("%1 slots, %2 wanted").arg(after).arg(least)));
}

// The pins of processes that a batch has ended are closed once their objects are let go (on a
// thread of their own), and the raised limit of descriptors is put back after them.
void TestLocalProcess::pinsLetGoCloseTheirDescriptors() {
    const int before = openPidfds();
    const rlim_t limit = softDescriptorLimit();
    const QString name = uniqueName(QStringLiteral("zkletgo"));
    ChildProcesses children(name, 40);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    {
        const std::vector<SWbemObject> objects = processesNamed(name);
        QCOMPARE(objects.size(), 40u);
        QCOMPARE(openPidfds(), before + 40);
        for (const TerminateOutcome& outcome : terminateAll(objects))
            QCOMPARE(*outcome.result, TerminateResult::Ended);
    }
    QTRY_COMPARE(openPidfds(), before);
    QTRY_COMPARE(softDescriptorLimit(), limit);
}

QTEST_GUILESS_MAIN(TestLocalProcess)
#include "test_local_process.moc"
