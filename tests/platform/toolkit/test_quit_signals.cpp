// Ended by SIGTERM, SIGINT or SIGHUP while its UI thread is blocked and reads no event: a
// program made of the real signal handling and the real end of the remote sessions (process
// groups of its own, as ssh runs in; one of them ignores SIGTERM) ends them first, off the UI
// thread, and then ends by that signal.
#include "platform/management/remote/remote_provider.h"
#include "platform/toolkit/quit_signals.h"
#include "support/ssh_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const BusyMarker = "ZARVIK_TEST_BUSY_PROGRAM";

// A process group of its own, as a remote session's ssh.
QProcess* startGroup(const QString& script) {
    auto* process = new QProcess;
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    process->waitForStarted();
    return process;
}

void say(const QByteArray& line) {
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.constData(), line.size());
}

// The program the test signals: two "sessions", then a UI thread that blocks in a read nobody
// answers, as a busy window thread handles no event.
int busyProgram(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const std::thread::id uiThread = std::this_thread::get_id();
    zarvik::toolkit::endOnQuitSignals([uiThread] {
        zarvik::wmi::endRemoteSessions();
        say(std::this_thread::get_id() == uiThread ? "cleaned on the UI thread\n"
                                                   : "cleaned off the UI thread\n");
    });
    QProcess* plain = startGroup(QStringLiteral("exec sleep 1000"));
    QProcess* stubborn = startGroup(QStringLiteral("trap '' TERM; exec sleep 1000"));
    say("ready " + QByteArray::number(plain->processId()) + ' ' +
        QByteArray::number(stubborn->processId()) + '\n');
    for (;;) {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            ::pause();
    }
}

}  // namespace

class TestQuitSignals : public QObject {
    Q_OBJECT
private slots:
    void endsWhileTheUiThreadIsBusy_data();
    void endsWhileTheUiThreadIsBusy();
};

void TestQuitSignals::endsWhileTheUiThreadIsBusy_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestQuitSignals::endsWhileTheUiThreadIsBusy() {
    QFETCH(int, signal);
    // The sessions' processes come back to this process once the program has ended.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    QList<qint64> groups;
    const auto cleanUp = qScopeGuard([&groups] {
        for (const qint64 group : groups)
            ::kill(-pid_t(group), SIGKILL);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    });
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(BusyMarker), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(program.waitForStarted());
    QByteArray said;
    QDeadlineTimer ready(60000);
    while (!said.contains('\n') && !ready.hasExpired() && program.waitForReadyRead(1000))
        said += program.readAllStandardOutput();
    QVERIFY2(said.startsWith("ready "), said.constData());
    for (const QByteArray& pid : said.trimmed().split(' ').mid(1))
        groups << pid.toLongLong();
    QCOMPARE(groups.size(), 2);

    ::kill(pid_t(program.processId()), signal);
    // A bound, not a timing: the program never ended by itself while its UI thread was busy.
    QVERIFY2(program.waitForFinished(60000), "the program did not end");
    said += program.readAllStandardOutput();
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signal);
    QVERIFY2(said.contains("cleaned off the UI thread\n"), said.constData());

    QDeadlineTimer deadline(60000);
    QList<qint64> left = groups;
    while (!left.isEmpty() && !deadline.hasExpired()) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        left.removeIf([](qint64 pid) { return !zarvik::test::isRunning(pid); });
        if (!left.isEmpty())
            QTest::qWait(50);
    }
    QCOMPARE(left, QList<qint64>());
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet(BusyMarker))
        return busyProgram(argc, argv);
    QCoreApplication application(argc, argv);
    TestQuitSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_quit_signals.moc"
