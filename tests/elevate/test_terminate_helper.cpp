// The helper that pkexec runs as root, run here directly on real processes of the test's own:
// it ends exactly the processes listed, refuses PID 1, refuses a process whose PID and start time
// a newer one has taken over (also within one clock tick, where the kernel gives each process an
// identity), and refuses any input that is not exactly COUNT lines "PID START IDENTITY" without
// signalling anything.
#include "support/child_process.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using zarvik::test::ChildProcesses;

namespace {

QByteArray startTime(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
}

// The inode of a pidfd of pid, which pidfs (Linux 6.9 and later) makes unique per process; empty
// when no pidfd can be opened.
QByteArray identity(qint64 pid) {
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    struct stat file = {};
    const bool known = fd >= 0 && ::fstat(fd, &file) == 0;
    if (fd >= 0)
        ::close(fd);
    return known ? QByteArray::number(quint64(file.st_ino)) : QByteArray();
}

struct Run {
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

// With closedInput, the helper starts with no standard input at all.
Run runHelper(const QStringList& arguments, const QByteArray& input, bool closedInput = false) {
    QProcess helper;
    if (closedInput)
        helper.setChildProcessModifier([] { ::close(STDIN_FILENO); });
    helper.start(QStringLiteral(ZARVIK_TERMINATE), arguments);
    helper.write(input);
    helper.closeWriteChannel();
    Run run;
    if (!helper.waitForFinished(60000) || helper.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = helper.exitCode();
    run.output = helper.readAllStandardOutput();
    run.errors = helper.readAllStandardError();
    return run;
}

}  // namespace

class TestTerminateHelper : public QObject {
    Q_OBJECT
private slots:
    void endsExactlyTheListed_data();
    void endsExactlyTheListed();
    void refusesAPidReusedWithinATick();
    void refusesInput_data();
    void refusesInput();
    void saysWhatIsWrongWithTheInput_data();
    void saysWhatIsWrongWithTheInput();
};

void TestTerminateHelper::endsExactlyTheListed_data() {
    // The input for children A and B: %A and %B are their PIDs, %a and %b their start times, %i
    // and %j their identities (0: none known, which leaves the start time to tell).
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<bool>>("ended");  // A, B
    QTest::addColumn<bool>("identities");    // whether the row needs the kernel's identities
    QTest::newRow("both") << QByteArray("%A %a 0\n%B %b 0\n") << QByteArray("0\n0\n")
                          << QList<bool>{true, true} << false;
    QTest::newRow("both with identities")
        << QByteArray("%A %a %i\n%B %b %j\n") << QByteArray("0\n0\n") << QList<bool>{true, true}
        << true;
    QTest::newRow("one of them") << QByteArray("%B %b 0\n") << QByteArray("0\n")
                                 << QList<bool>{false, true} << false;
    QTest::newRow("a newer process under the PID")
        << QByteArray("%A 1 0\n%B %b 0\n") << QByteArray("9\n0\n") << QList<bool>{false, true}
        << false;
    QTest::newRow("a newer process under the PID and start time")
        << QByteArray("%A %a %j\n%B %b %j\n") << QByteArray("9\n0\n") << QList<bool>{false, true}
        << true;
    QTest::newRow("a PID given twice") << QByteArray("%A %a 0\n%A %a 0\n") << QByteArray("0\n8\n")
                                       << QList<bool>{true, false} << false;
    QTest::newRow("PID 1") << QByteArray("1 %1 0\n%B %b 0\n") << QByteArray("2\n0\n")
                           << QList<bool>{false, true} << false;
    QTest::newRow("a PID nothing has")
        << QByteArray("4194304 5 0\n") << QByteArray("9\n") << QList<bool>{false, false} << false;
}

void TestTerminateHelper::endsExactlyTheListed() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, answer);
    QFETCH(QList<bool>, ended);
    QFETCH(bool, identities);
    ChildProcesses children(QStringLiteral("zk-helper-kid"), 2);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    const QByteArray a = identity(children.pid(0));
    const QByteArray b = identity(children.pid(1));
    if (identities && (a.isEmpty() || a == b))
        QSKIP("every pidfd has the same inode on this kernel (no pidfs): no process identities");
    input.replace("%A", QByteArray::number(children.pid(0)))
        .replace("%B", QByteArray::number(children.pid(1)))
        .replace("%a", startTime(children.pid(0)))
        .replace("%b", startTime(children.pid(1)))
        .replace("%i", a)
        .replace("%j", b)
        .replace("%1", startTime(1));
    const Run run = runHelper({QString::number(input.count('\n'))}, input);
    QVERIFY2(run.status == 0, run.errors.constData());
    QCOMPARE(run.output, answer);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(children.waitForEnd(i, ended[i] ? 5000 : 0), ended[i]);
}

void TestTerminateHelper::refusesAPidReusedWithinATick() {
    // A namespace of PIDs of its own, where ns_last_pid may be written: as root, or as anyone
    // where user namespaces are allowed.
    QStringList words;
    if (::geteuid() != 0)
        words << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    words << QStringLiteral("--pid") << QStringLiteral("--fork") << QStringLiteral("--mount-proc")
          << QStringLiteral(ZARVIK_PID_REUSE) << QStringLiteral(ZARVIK_TERMINATE);
    QProcess reuse;
    reuse.start(QStringLiteral("unshare"), words);
    QVERIFY(reuse.waitForFinished(120000));
    const QByteArray said = reuse.readAllStandardOutput().trimmed();
    if (reuse.exitStatus() != QProcess::NormalExit || reuse.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("no PID namespace of its own here: ") +
                         QString::fromLocal8Bit(reuse.readAllStandardError().trimmed())));
    if (said.startsWith("skip "))
        QSKIP(said.constData() + 5);
    // The process under the reused PID and start time is not the one asked for.
    QCOMPARE(said, QByteArray("reused 9 0"));
}

void TestTerminateHelper::refusesInput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");  // %A: the child's PID, %a: its start time
    const QByteArray line = "%A %a 0\n";
    QTest::newRow("no count") << QStringList() << line;
    QTest::newRow("two arguments") << QStringList({"1", "1"}) << line;
    QTest::newRow("count 0") << QStringList({"0"}) << QByteArray();
    QTest::newRow("count with a leading zero") << QStringList({"01"}) << line;
    QTest::newRow("count above the limit") << QStringList({"4194305"}) << line;
    QTest::newRow("fewer lines than counted") << QStringList({"2"}) << line;
    QTest::newRow("more lines than counted") << QStringList({"1"}) << line + line;
    QTest::newRow("more after the lines") << QStringList({"1"}) << line + "x";
    QTest::newRow("no line break") << QStringList({"1"}) << QByteArray("%A %a 0");
    QTest::newRow("carriage return") << QStringList({"1"}) << QByteArray("%A %a 0\r\n");
    QTest::newRow("two blanks") << QStringList({"1"}) << QByteArray("%A  %a 0\n");
    QTest::newRow("a sign") << QStringList({"1"}) << QByteArray("+%A %a 0\n");
    QTest::newRow("PID 0") << QStringList({"1"}) << QByteArray("0 %a 0\n");
    QTest::newRow("PID with a leading zero") << QStringList({"1"}) << QByteArray("0%A %a 0\n");
    QTest::newRow("PID above the limit") << QStringList({"1"}) << QByteArray("4194305 1 0\n");
    QTest::newRow("start time beyond 64 bits")
        << QStringList({"1"}) << QByteArray("%A 18446744073709551616 0\n");
    QTest::newRow("no identity") << QStringList({"1"}) << QByteArray("%A %a\n");
    QTest::newRow("identity with a leading zero") << QStringList({"1"}) << QByteArray("%A %a 01\n");
    QTest::newRow("identity with a sign") << QStringList({"1"}) << QByteArray("%A %a -1\n");
    QTest::newRow("identity beyond 64 bits")
        << QStringList({"1"}) << QByteArray("%A %a 18446744073709551616\n");
    QTest::newRow("a fourth number") << QStringList({"1"}) << QByteArray("%A %a 0 0\n");
    QTest::newRow("a blank at the end") << QStringList({"1"}) << QByteArray("%A %a 0 \n");
    QTest::newRow("a shell's words") << QStringList({"1"}) << QByteArray("%A $(kill -9 %A) 0\n");
}

void TestTerminateHelper::refusesInput() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    ChildProcesses child(QStringLiteral("zk-helper-kid"));
    QVERIFY2(child.isValid(), qPrintable(child.errorString()));
    input.replace("%A", QByteArray::number(child.pid(0))).replace("%a", startTime(child.pid(0)));
    const Run run = runHelper(arguments, input);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.output, QByteArray());
    QVERIFY(run.errors.startsWith("zarvik-terminate: "));
    QVERIFY(!child.waitForEnd(0));  // nothing was signalled
}

void TestTerminateHelper::saysWhatIsWrongWithTheInput_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QByteArray>("input");  // null: standard input closed
    QTest::addColumn<QByteArray>("said");
    const QByteArray pair = "%A %a 0\n";
    QTest::newRow("closed") << "1" << QByteArray() << QByteArray("standard input is closed");
    QTest::newRow("empty") << "1" << QByteArray("")
                           << QByteArray("standard input is empty: it holds no lines \"PID "
                                         "START IDENTITY\"");
    QTest::newRow("fewer lines") << "3" << pair + pair
                                 << QByteArray("standard input holds fewer than COUNT lines "
                                               "\"PID START IDENTITY\"");
    QTest::newRow("more lines") << "1" << pair.repeated(8)  // beyond what one line may hold
                                << QByteArray("standard input holds more than COUNT lines \"PID "
                                              "START IDENTITY\"");
    QTest::newRow("a malformed line") << "1" << QByteArray("%A x 0\n")
                                      << QByteArray("standard input is not exactly COUNT lines "
                                                    "\"PID START IDENTITY\"");
}

// The one line the helper writes when it refuses its input says what the input is.
void TestTerminateHelper::saysWhatIsWrongWithTheInput() {
    QFETCH(QString, count);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, said);
    ChildProcesses child(QStringLiteral("zk-helper-kid"));
    QVERIFY2(child.isValid(), qPrintable(child.errorString()));
    const bool closed = input.isNull();
    input.replace("%A", QByteArray::number(child.pid(0))).replace("%a", startTime(child.pid(0)));
    const Run run = runHelper({count}, input, closed);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.output, QByteArray());
    QCOMPARE(run.errors, "zarvik-terminate: " + said + "\n");
    QVERIFY(!child.waitForEnd(0));
}

QTEST_GUILESS_MAIN(TestTerminateHelper)
#include "test_terminate_helper.moc"
