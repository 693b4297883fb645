// The main window listing a remote computer through the real SSH provider and a real sshd on
// loopback: a failed bind says why in one box, and a slow login does not freeze the window.
#include "platform/management/remote/remote_provider.h"
#include "platform/management/service/provider.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/list_view.h"
#include "support/ssh_server.h"
#include "window_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

using namespace zarvik::wmi;
using namespace zarvik::test;
using namespace zarvik;
using namespace zarvik::ui;

namespace {

// Clicks through a listing of a remote computer, with one window environment and one SSH server
// shared by all rows. Each test stores its own ssh command line in sshCommand_, which the
// installed provider fetches through a lambda, and then calls Command3_Click on a shown window.
// That call returns only when the bind has ended, yet events are handled meanwhile, so timers and
// the modal answerer can act during it. A failed bind must end in one message box and no
// ListingCompleted; a slow but good one must fill the list after the click has returned.
const QList<quint32> Working = {LightColour::Off, LightColour::Yellow, LightColour::Green};

// Counts the events of one kind that reach a widget.
class EventCounter : public QObject {
public:
    // The counter sees only events sent to the watched object itself, not those of its children.
    // Qt drops the filter when the counter is destroyed.
    EventCounter(QObject* watched, QEvent::Type type) : type_(type) {
        watched->installEventFilter(this);
    }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == type_ ? 1 : 0;
        // False lets the event travel on, so counting paints does not stop the widget from
        // painting.
        return false;
    }

private:
    QEvent::Type type_;
};

}  // namespace

class TestRemoteListing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { environment_->reset(); }

    void failedBindSaysWhy_data();
    void failedBindSaysWhy();
    void windowRepaintsDuringASlowLogin();

private:
    std::unique_ptr<WindowTestEnvironment> environment_;
    std::unique_ptr<SshServer> server_;
    QTemporaryDir scratch_;
    // Has to be set before the click, since the provider is installed once and asks for the
    // current value through its lambda.
    QString sshCommand_;
};

void TestRemoteListing::initTestCase() {
    // A skip in initTestCase leaves out all the tests, so an unusable login shell is reported as
    // the reason and not as a row of failures.
    if (const QString problem = SshServer::loginShellProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    environment_ = std::make_unique<WindowTestEnvironment>();
    server_ = std::make_unique<SshServer>();
    QVERIFY2(server_->isValid(), qPrintable(server_->errorString()));
    // No helper: no question can be answered here, so ssh refuses what it would ask about.
    setRemoteProvider(makeRemoteProvider([this] { return sshCommand_; }));
}

void TestRemoteListing::cleanupTestCase() {
    // The provider's lambda holds this object and reads its member, so the provider is withdrawn
    // before anything else is taken down.
    setRemoteProvider(nullptr);
    // Runs the event loop for a moment, so that work still queued finishes while the server and
    // the environment exist.
    QTest::qWait(100);
    // Resetting an empty pointer does nothing, so this also holds when initTestCase skipped before
    // creating either object.
    server_.reset();
    environment_.reset();
}

// Runs after initTestCase, so the server's key, port and files can go into the rows. Each row
// pairs an ssh configuration with a computer name so that the login fails at a different stage.
void TestRemoteListing::failedBindSaysWhy_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("computer");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("reason");

    // Static, because the rows run after this function has returned and the port must still be
    // listening then.
    static QTcpServer silent;  // accepts connections and never says a word
    if (!silent.isListening())
        silent.listen(QHostAddress::LocalHost, 0);
    // Port 0 makes the system pick a free port. The server closes when the lambda returns, so a
    // connection to that number is refused as long as no other program takes it.
    const quint16 closedPort = [] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }();
    const QString knownHosts = server_->filePath(QStringLiteral("known_hosts"));
    const QString key = server_->filePath(QStringLiteral("client_key"));
    const QString emptyKnownHosts = scratch_.filePath(QStringLiteral("empty_known_hosts"));
    // Opening for writing creates the file, and the temporary QFile closes it at once. With no
    // entry in it, the server's key counts as unknown.
    QFile(emptyKnownHosts).open(QIODevice::WriteOnly);

    QTest::newRow("connection refused")
        << server_->writeSshConfig(QStringLiteral("refused_config"), key, knownHosts, closedPort)
        << SshServer::hostAlias() << WbemCode::RpcUnavailable << "Connection refused";
    // The configuration is the working one; only the name fails, since the ending .invalid is
    // reserved and never resolves.
    QTest::newRow("unknown host") << server_->sshConfig() << "zarvik-no-such-host.invalid"
                                  << WbemCode::RpcUnavailable << "Could not resolve hostname";
    QTest::newRow("host key not known, refused")
        << server_->writeSshConfig(QStringLiteral("unknown_key_config"), key, emptyKnownHosts,
                                   server_->port())
        << SshServer::hostAlias() << WbemCode::AccessDenied << "Host key verification failed";
    // The connection itself succeeds but no SSH greeting follows, so only a time limit can end the
    // login.
    QTest::newRow("no answer in time")
        << server_->writeSshConfig(QStringLiteral("silent_config"), key, knownHosts,
                                   silent.serverPort())
        << SshServer::hostAlias() << WbemCode::RpcUnavailable << "timed out";
}

// One box, OK only, titled "ZarvikV1", with the reason OpenSSH gave and the code; the list
// stays empty, the pointer is back at the default and the lights keep their colours.
void TestRemoteListing::failedBindSaysWhy() {
    QFETCH(QString, config);
    QFETCH(QString, computer);
    QFETCH(quint32, code);
    QFETCH(QString, reason);
    sshCommand_ = SshServer::sshCommandFor(config);

    auto window = shownWindow(computer);
    setLights(*window, Working);
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    // Written only while a box is open, so it stays -1 if none appears.
    int pointerAtBox = -1;
    answers.then([&](QWidget* modal) {
        // Read before the click on OK, because the pointer must be back at the default while the
        // box is showing, not merely after it.
        pointerAtBox = toolkit::mousePointer(window.get());
        ModalAnswers::click(QMessageBox::Ok)(modal);
    });
    window->Command3_Click();

    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.unexpected, 0);
    const SeenModal& box = answers.seen.front();
    QCOMPARE(box.title, QStringLiteral("ZarvikV1"));
    QCOMPARE(box.buttons, QStringList({"OK"}));
    const QString start =
        QStringLiteral("Error: ") + WbemError::fromCode(code).description() + QStringLiteral(": ");
    // toUpper also changes the prefix, so it is put back: 0x800706ba becomes [0X800706BA] and then
    // [0x800706BA].
    const QString end = QStringLiteral(" [0x%1]")
                            .arg(code, 0, 16)
                            .toUpper()
                            .replace(QStringLiteral("[0X"), QStringLiteral("[0x"));
    // Only the two ends are compared exactly. The text between them comes from ssh, so it has to
    // contain the reason but may say more.
    QVERIFY2(box.text.startsWith(start) && box.text.endsWith(end) && box.text.contains(reason),
             qPrintable(box.text));
    QCOMPARE(box.lights, Working);
    QCOMPARE(pointerAtBox, toolkit::MousePointer::Default);
    QCOMPARE(control<toolkit::ListView>(*window, QStringLiteral("ListView"))->Count(), 0);
    // Gives a late ListingCompleted the chance to arrive before the count is checked to be zero.
    QTest::qWait(100);
    QCOMPARE(completed.size(), 0);
}

// A login that takes seconds: the window goes on painting and its timers ticking, the
// hourglass shows, and a click meanwhile does nothing.
void TestRemoteListing::windowRepaintsDuringASlowLogin() {
    // The word slow-ssh becomes $0 of the shell; -F, the configuration and whatever the provider
    // appends become "$@" and reach ssh unchanged. With exec, ssh takes over the shell's process,
    // so it keeps the same process id and pipes.
    sshCommand_ = QStringLiteral("/bin/sh -c 'sleep 3; exec ssh \"$@\"' slow-ssh -F '%1'")
                      .arg(server_->sshConfig());
    auto window = shownWindow(SshServer::hostAlias());
    EventCounter paints(window.get(), QEvent::Paint);
    QTimer changes;  // something on the window changes while the bind waits
    int pointerWhileWaiting = -1;
    // update only asks for a repaint; the paint event comes when the event loop runs. Paints
    // counted here therefore show that events are handled during the bind.
    connect(&changes, &QTimer::timeout, window.get(), [&] {
        pointerWhileWaiting = toolkit::mousePointer(window.get());
        window->update();
    });
    changes.start(50);
    // Falls one second into the three-second sleep, so the exit button is clicked while the bind
    // is still waiting.
    QTimer::singleShot(1000, window.get(), [&] {
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdExit")), Qt::LeftButton);
    });
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    QElapsedTimer clock;
    clock.start();
    window->Command3_Click();
    const qint64 bindMs = clock.elapsed();
    changes.stop();

    // A shorter time would mean that the click returned before the login was over, and the checks
    // on painting would prove nothing.
    QVERIFY2(bindMs >= 3000, qPrintable(QString::number(bindMs)));
    // A tick each 50 ms makes about 60 in the three seconds of sleep, so 10 leaves room for a slow
    // machine.
    QVERIFY2(paints.count >= 10, qPrintable(QString::number(paints.count)));
    QCOMPARE(pointerWhileWaiting, toolkit::MousePointer::Hourglass);
    QVERIFY(control<QLabel>(*window, QStringLiteral("Label3"))
                ->text()
                .startsWith(QLatin1String("Total Processes: ")));
    QCOMPARE(environment_->endCount(), 0);
    // wait is satisfied only by a signal emitted after it starts, so the listing must still be
    // running when the click returns.
    QVERIFY(completed.wait(60000));
    QVERIFY(control<toolkit::ListView>(*window, QStringLiteral("ListView"))->Count() > 0);
}

QTEST_MAIN(TestRemoteListing)
#include "test_remote_listing.moc"
