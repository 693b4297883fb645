// The helper that pkexec runs as root, run here directly on real processes of the test's own:
// it ends exactly the processes listed, refuses PID 1, and refuses any input that is not exactly
// COUNT pairs "PID START" without signalling anything.
#include "support/child_process.h"

#include <QFile>
#include <QProcess>
#include <QTest>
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
    void refusesInput_data();
    void refusesInput();
    void saysWhatIsWrongWithTheInput_data();
    void saysWhatIsWrongWithTheInput();
};

void TestTerminateHelper::endsExactlyTheListed_data() {
    // The input for children A and B: %A and %B are their PIDs, %a and %b their start times.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<bool>>("ended");  // A, B
    QTest::newRow("both") << QByteArray("%A %a\n%B %b\n") << QByteArray("0\n0\n")
                          << QList<bool>{true, true};
    QTest::newRow("one of them") << QByteArray("%B %b\n") << QByteArray("0\n")
                                 << QList<bool>{false, true};
    QTest::newRow("a newer process under the PID")
        << QByteArray("%A 1\n%B %b\n") << QByteArray("9\n0\n") << QList<bool>{false, true};
    QTest::newRow("a PID given twice")
        << QByteArray("%A %a\n%A %a\n") << QByteArray("0\n8\n") << QList<bool>{true, false};
    QTest::newRow("PID 1") << QByteArray("1 %1\n%B %b\n") << QByteArray("2\n0\n")
                           << QList<bool>{false, true};
    QTest::newRow("a PID nothing has")
        << QByteArray("4194304 5\n") << QByteArray("9\n") << QList<bool>{false, false};
}

void TestTerminateHelper::endsExactlyTheListed() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, answer);
    QFETCH(QList<bool>, ended);
    ChildProcesses children(QStringLiteral("zk-helper-kid"), 2);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    input.replace("%A", QByteArray::number(children.pid(0)))
        .replace("%B", QByteArray::number(children.pid(1)))
        .replace("%a", startTime(children.pid(0)))
        .replace("%b", startTime(children.pid(1)))
        .replace("%1", startTime(1));
    const Run run = runHelper({QString::number(input.count('\n'))}, input);
    QVERIFY2(run.status == 0, run.errors.constData());
    QCOMPARE(run.output, answer);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(children.waitForEnd(i, ended[i] ? 5000 : 0), ended[i]);
}

void TestTerminateHelper::refusesInput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");  // %A: the child's PID, %a: its start time
    const QByteArray pair = "%A %a\n";
    QTest::newRow("no count") << QStringList() << pair;
    QTest::newRow("two arguments") << QStringList({"1", "1"}) << pair;
    QTest::newRow("count 0") << QStringList({"0"}) << QByteArray();
    QTest::newRow("count with a leading zero") << QStringList({"01"}) << pair;
    QTest::newRow("count above the limit") << QStringList({"4194305"}) << pair;
    QTest::newRow("fewer pairs than counted") << QStringList({"2"}) << pair;
    QTest::newRow("more pairs than counted") << QStringList({"1"}) << pair + pair;
    QTest::newRow("more after the pairs") << QStringList({"1"}) << pair + "x";
    QTest::newRow("no line break") << QStringList({"1"}) << QByteArray("%A %a");
    QTest::newRow("carriage return") << QStringList({"1"}) << QByteArray("%A %a\r\n");
    QTest::newRow("two blanks") << QStringList({"1"}) << QByteArray("%A  %a\n");
    QTest::newRow("a sign") << QStringList({"1"}) << QByteArray("+%A %a\n");
    QTest::newRow("PID 0") << QStringList({"1"}) << QByteArray("0 %a\n");
    QTest::newRow("PID with a leading zero") << QStringList({"1"}) << QByteArray("0%A %a\n");
    QTest::newRow("PID above the limit") << QStringList({"1"}) << QByteArray("4194305 1\n");
    QTest::newRow("start time beyond 64 bits")
        << QStringList({"1"}) << QByteArray("%A 18446744073709551616\n");
    QTest::newRow("a shell's words") << QStringList({"1"}) << QByteArray("%A $(kill -9 %A)\n");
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
    const QByteArray pair = "%A %a\n";
    QTest::newRow("closed") << "1" << QByteArray() << QByteArray("standard input is closed");
    QTest::newRow("empty") << "1" << QByteArray("")
                           << QByteArray("standard input is empty: it holds no lines \"PID "
                                         "START\"");
    QTest::newRow("fewer lines") << "3" << pair + pair
                                 << QByteArray("standard input holds fewer than COUNT lines "
                                               "\"PID START\"");
    QTest::newRow("more lines") << "1" << pair.repeated(3)
                                << QByteArray("standard input holds more than COUNT lines \"PID "
                                              "START\"");
    QTest::newRow("a malformed line") << "1" << QByteArray("%A x\n")
                                      << QByteArray("standard input is not exactly COUNT lines "
                                                    "\"PID START\"");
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
