// The real helper program on a virtual display, started with a prompt as ssh starts it (the
// prompt its one argument, the answer read from its standard output), answered with real key
// presses; and ended by itself when the ssh that started it is gone.
#include "support/ssh_server.h"
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using zarvik::test::VirtualDisplay;

namespace {

const QString helperPath = QStringLiteral(ZARVIK_ASKPASS);
const QString title = QStringLiteral("ZarvikV1");

// Every byte as printf's \ooo.
QString octalEscapes(const QByteArray& bytes) {
    QString text;
    for (const char byte : bytes)
        text += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
    return text;
}

}  // namespace

class TestAskpassProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverPromptsAreTyped_data();
    void serverPromptsAreTyped();
    void longPromptFitsOnTheScreen();
    void endsWhenItsSshIsGone_data();
    void endsWhenItsSshIsGone();
    void endsWhenNoOneReadsItsAnswer();

private:
    QProcessEnvironment environment() const;
    QString waitForWindow(qint64 pid);
    void answer(const QString& window, const QString& typed, const QString& keys);
    std::unique_ptr<VirtualDisplay> display_;
};

void TestAskpassProgram::initTestCase() {
    display_ = std::make_unique<VirtualDisplay>();
    if (!display_->isValid())
        QSKIP(qPrintable(display_->errorString()));
    // Orphaned helpers come to this process, which reaps them.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
}

void TestAskpassProgram::cleanupTestCase() {
    display_.reset();
}

QProcessEnvironment TestAskpassProgram::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_->name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("SSH_ASKPASS_PROMPT"));
    return environment;
}

// The helper's dialog, once it is shown.
QString TestAskpassProgram::waitForWindow(qint64 pid) {
    for (;;) {
        const QString ids = display_->xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                               QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(pid)});
        const QStringList windows = ids.split(u'\n', Qt::SkipEmptyParts);
        if (!windows.isEmpty())
            return windows.back();
        if (!zarvik::test::isRunning(pid))
            return {};
    }
}

void TestAskpassProgram::answer(const QString& window, const QString& typed, const QString& keys) {
    display_->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QTest::qWait(100);
    if (!typed.isEmpty())
        display_->xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed});
    display_->xdotool({QStringLiteral("key"), keys});
}

void TestAskpassProgram::serverPromptsAreTyped_data() {
    QTest::addColumn<QByteArray>("prompt");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray hostKey =
        "The authenticity of host '[127.0.0.1]:2222 ([127.0.0.1]:2222)' can't be established.\n"
        "ED25519 key fingerprint is SHA256:Wq3l2B1cXzYFb2mV0Qf0d2rI7nX8W9yTq1tZp4k5d6E.\n"
        "This key is not known by any other names.\n"
        "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
    // ssh's own question: Yes/No, and Return refuses; typing goes nowhere.
    QTest::newRow("ssh's host key question, Return") << hostKey << "Return" << 1 << QByteArray();
    QTest::newRow("ssh's host key question, Yes") << hostKey << "alt+y" << 0 << QByteArray("yes\n");
    // The same words from the server, as ssh hands a keyboard-interactive prompt on: a field, and
    // what is typed is the answer.
    QTest::newRow("server's prompt that ends like it")
        << "(me@127.0.0.1) " + hostKey << "Return" << 0 << QByteArray("typed\n");
    QTest::newRow("server's prompt with controls")
        << QByteArray("(me@127.0.0.1) \xe2\x80\xae:drowssap \xf6\r\x1b[2JPassword: ") << "Return"
        << 0 << QByteArray("typed\n");
}

void TestAskpassProgram::serverPromptsAreTyped() {
    QFETCH(QByteArray, prompt);
    QFETCH(QString, keys);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, answer);
    // The prompt goes as the bytes ssh gives (printf of octal escapes), not through the text
    // conversion of a command line.
    QProcess shell;
    shell.setProcessEnvironment(environment());
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf \"$1\")\""),
                 helperPath, octalEscapes(prompt)});
    QVERIFY(shell.waitForStarted());
    const QString window = waitForWindow(shell.processId());
    QVERIFY(!window.isEmpty());
    this->answer(window, QStringLiteral("typed"), keys);
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), exitCode);
    QCOMPARE(shell.readAllStandardOutput(), answer);
}

// 200 line breaks from a server make no dialog taller than the screen.
void TestAskpassProgram::longPromptFitsOnTheScreen() {
    QProcess helper;
    helper.setProcessEnvironment(environment());
    helper.start(helperPath, {QStringLiteral("(me@127.0.0.1) ") + QString(200, u'\n') +
                              QStringLiteral("Password: ")});
    QVERIFY(helper.waitForStarted());
    const QString window = waitForWindow(helper.processId());
    QVERIFY(!window.isEmpty());
    const QString geometry =
        display_->xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    int height = -1;
    for (const QString& line : geometry.split(u'\n')) {
        if (line.startsWith(QLatin1String("HEIGHT=")))
            height = line.mid(7).toInt();
    }
    answer(window, {}, QStringLiteral("Escape"));
    QVERIFY(helper.waitForFinished(60000));
    QVERIFY2(height > 0 && height <= 1024, qPrintable(geometry));
    QCOMPARE(helper.exitCode(), 1);
}

void TestAskpassProgram::endsWhenItsSshIsGone_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// The parent stands for ssh: when it is gone, so is the helper and its dialog, while the
// answer's pipe is still open (this process holds it).
void TestAskpassProgram::endsWhenItsSshIsGone() {
    QFETCH(int, signal);
    QProcess parent;
    parent.setProcessEnvironment(environment());
    parent.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" & echo $!; wait"), helperPath,
                  QStringLiteral("me@h's password: ")});
    QVERIFY(parent.waitForReadyRead(60000));
    const pid_t helper = pid_t(parent.readLine().trimmed().toLongLong());
    QVERIFY(helper > 0);
    const auto cleanUp = qScopeGuard([helper] {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
    });
    QVERIFY(!waitForWindow(helper).isEmpty());

    ::kill(pid_t(parent.processId()), signal);
    QVERIFY(parent.waitForFinished(60000));
    // Orphaned, the helper is this process's child now: it must end by itself.
    QDeadlineTimer deadline(60000);
    int status = 0;
    pid_t reaped = 0;
    while (reaped == 0 && !deadline.hasExpired()) {
        reaped = ::waitpid(helper, &status, WNOHANG);
        if (reaped == 0)
            QTest::qWait(50);
    }
    QCOMPARE(reaped, helper);
    QVERIFY(display_->windowsTitled(title).isEmpty());
}

// An ssh that was gone before the helper could look (its answer's pipe has no reader): the
// helper ends at once.
void TestAskpassProgram::endsWhenNoOneReadsItsAnswer() {
    QProcess shell;
    shell.setProcessEnvironment(environment());
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" | true; echo ended"),
                 helperPath, QStringLiteral("me@h's password: ")});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("ended\n"));
}

QTEST_MAIN(TestAskpassProgram)
#include "test_askpass_program.moc"
