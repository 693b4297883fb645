// The termination flow of "Kill Process": every mode through the real flow, real processes of
// the local provider for the main paths, processes held in memory for the failures.
#include "platform/management/remote/remote_provider.h"
#include "platform/management/service/provider.h"
#include "platform/text/byte_text.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/list_view.h"
#include "state/module1.h"
#include "support/byte_names.h"
#include "support/child_process.h"
#include "support/other_user.h"
#include "support/rerun.h"
#include "support/ssh_server.h"
#include "ui/main/activity_lights.h"
#include "window_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <thread>
#include <unistd.h>

using namespace zarvik::wmi;

using namespace zarvik::test;
using namespace zarvik;
using namespace zarvik::ui;

namespace {

constexpr quint32 Off = LightColour::Off;
constexpr quint32 Red = LightColour::Red;
constexpr quint32 Yellow = LightColour::Yellow;
constexpr quint32 Green = LightColour::Green;
// The lists hold the lights in the order red, yellow, green, with Off in the place of a dark one:
// Waiting is yellow alone, Working is yellow with green. The checks compare by position, and
// before[2] further down relies on green being last.
const QList<quint32> Idle = {Red, Off, Off};
const QList<quint32> Waiting = {Off, Yellow, Off};
const QList<quint32> Working = {Off, Yellow, Green};

// How the test answers the box or the countdown of a mode.
enum class Reply { None, Yes, No, Escape, CancelButton, CloseBox, RunOut };

// Turns a row's reply into the action ModalAnswers takes on the open box. RunOut leaves the
// countdown open so that it ends by itself. The callers queue nothing at all for None, so that
// case is here to complete the switch.
ModalAnswers::Answer answerFor(Reply reply) {
    switch (reply) {
    case Reply::Yes:
        return ModalAnswers::click(QMessageBox::Yes);
    case Reply::No:
        return ModalAnswers::click(QMessageBox::No);
    case Reply::Escape:
        // Pressed where the focus is, as a user presses it.
        return [](QWidget* modal) {
            // A box may have no focused child, and then focusWidget() is null; the key goes to the
            // box itself instead.
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
        };
    case Reply::CancelButton:
        return ModalAnswers::clickChild(QStringLiteral("cmdCancel"));
    case Reply::CloseBox:
        return ModalAnswers::closeBox();
    case Reply::RunOut:
    case Reply::None:
        break;
    }
    return ModalAnswers::leaveOpen();
}

// The name of a process's row as the list draws it.
QString drawnName(const frmPrcsInfo& window, qint64 pid) {
    const auto* list = control<toolkit::ListView>(window, QStringLiteral("ListView"));
    for (int row = 0; row < list->Count(); ++row) {
        // Rows are looked up by key because several can carry the same name: process 42 has the
        // key "Handle:42". The drawn text is then read through the model's display role, which can
        // differ from the name the row holds.
        if (list->Item(row).Key() == QStringLiteral("Handle:%1").arg(pid))
            return list->model()->index(row, 0).data(Qt::DisplayRole).toString();
    }
    return QStringLiteral("<not listed>");
}

// Waits for the children one after the other, up to 20 seconds for each, and gives up at the first
// that is still running. For an empty set it returns true, so callers check isValid() first.
bool allEnded(ChildProcesses& children) {
    for (int i = 0; i < children.count(); ++i) {
        if (!children.waitForEnd(i, 20000))
            return false;
    }
    return true;
}

// What one run of the flow saw.
struct FlowRun {
    QList<SeenModal> seen;
    // Boxes nobody had queued an answer for. killNamed also sets it to -1 when the listing or the
    // selection failed and the flow never ran, so comparing it with 0 covers both.
    int unexpected = 0;
    // Completed listings counted from just before the click. The listing that prepares the run is
    // not among them, so 1 means the flow's own refresh and 0 that it made none.
    int completions = 0;
};

// Lists, selects the first row of name, and runs the flow with the reply to its box or
// countdown. Returns after the flow's own refresh has completed when it makes one.
FlowRun killNamed(frmPrcsInfo& window, const QString& name, Reply reply, bool expectRefresh,
                  const QList<quint32>& lightsBefore = {}) {
    FlowRun run;
    // The flow works on the selected row, so a fresh listing has to be complete and a row of the
    // name clicked first. If either fails, the click is not made and the other fields keep their
    // defaults.
    if (!listAndWait(window) || !clickRowNamed(window, name)) {
        run.unexpected = -1;
        return run;
    }
    // Set after the listing, because a completed listing puts the lights back to idle and would
    // wipe what the caller asked for.
    if (!lightsBefore.isEmpty())
        setLights(window, lightsBefore);
    // Created after listAndWait so that it counts from zero, and before the click so that no
    // completion is missed.
    QSignalSpy completed(&window, &frmPrcsInfo::ListingCompleted);
    // Has to exist before the click: the box or the countdown opens and is answered inside
    // cmdKillProcess_Click, which returns only after that.
    ModalAnswers answers(lightsOf(&window));
    if (reply != Reply::None)
        answers.then(answerFor(reply));
    window.cmdKillProcess_Click();
    // The refresh completes through the event loop after the click has returned, so it is waited
    // for here; if it never comes, completions stays 0 after a minute. Where none is expected, 200
    // ms of events give a wrong one the time to show up in the count.
    if (expectRefresh)
        completed.wait(60000);
    else
        QTest::qWait(200);
    run.seen = answers.seen;
    run.unexpected = answers.unexpected;
    run.completions = int(completed.size());
    return run;
}

}  // namespace

// Qt Test runs the private slots in turn, with one table row at a time for those that have a _data
// partner. The tests write to shared state, such as Module1's settings and the provider of remote
// computers, so they depend on init() running before each row and on guards that undo what they
// install.
class TestKillFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { environment_ = std::make_unique<WindowTestEnvironment>(); }
    // This reset() belongs to the unique_ptr and destroys the environment. The one in init() is
    // called through the arrow: it is the environment's own and keeps the object.
    void cleanupTestCase() { environment_.reset(); }
    void init() { environment_->reset(); }

    void everyProcessOfTheNameEndsAndTheListIsRefreshed();
    void namesWithQuotesAndBackslashesSelectExactlyThemselves_data();
    void namesWithQuotesAndBackslashesSelectExactlyThemselves();
    void namesThatDifferInOneByteAreKeptApart_data();
    void namesThatDifferInOneByteAreKeptApart();
    void aChildIgnoringSigtermStillEnds();
    void everyModeThroughTheRealFlow_data();
    void everyModeThroughTheRealFlow();
    void aCancelledCountdownDoesNotHoldBackTheNextOne();
    void countdownGetsACopyOfTheLength();
    void lightsAtEachMoment_data();
    void lightsAtEachMoment();
    void declinedFlowLeavesGreenAsItWas();
    void unboundServiceTerminatesNothingButStillRefreshes();
    void refusedTerminationGoesOnWithTheOthers();
    void failedFetchEndsTheWalkAndRefreshes();
    void aFailedQueryIsReportedAndTheRefreshFollows();
    void aQueryWithoutDescriptorsIsReported();
    void noSelectedRowTerminatesNothing();
    void queryNamesExactlyTheSelectedName();
    void emptyComputerNameKeepsTheWorkingLights();
    void blankNameTerminatesNothing_data();
    void blankNameTerminatesNothing();
    void partialFailureIsReportedOnceBeforeTheRefresh_data();
    void partialFailureIsReportedOnceBeforeTheRefresh();
    void aProcessOfAnotherUserIsReported();
    void theWindowStaysAliveWhileABatchRuns();
    void aCutSessionEndsTheBatchAndTheRefreshFollows();
    void fewDescriptorsStillEndEveryProcess();
    void aRemoteKillUsesTheWindowsSession_data();
    void aRemoteKillUsesTheWindowsSession();

private:
    std::unique_ptr<WindowTestEnvironment> environment_;
};

void TestKillFlow::everyProcessOfTheNameEndsAndTheListIsRefreshed() {
    const QString name = uniqueName(QStringLiteral("zk-three-"), 15);
    ChildProcesses children(name, 3);
    // Started under a different name as the control: it has to be running after the flow, which
    // shows that the name decides what is ended and not, say, the parent they share.
    ChildProcesses bystander(uniqueName(QStringLiteral("zk-other-"), 15), 1);
    QVERIFY2(children.isValid() && bystander.isValid(), qPrintable(children.errorString()));

    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window));
    // Checked before the flow, so that the 0 rows afterwards mean that the rows went away and not
    // that they were never listed.
    QCOMPARE(rowsNamed(*window, name).size(), 3);
    const FlowRun run = killNamed(*window, name, Reply::None, true);
    QCOMPARE(run.seen.size(), 0);
    QCOMPARE(run.completions, 1);
    QVERIFY(allEnded(children));
    QCOMPARE(rowsNamed(*window, name).size(), 0);
    QCOMPARE(bystander.runningCount(), 1);
    QCOMPARE(lights(*window), Idle);
}

void TestKillFlow::namesWithQuotesAndBackslashesSelectExactlyThemselves_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("decoys");
    // One tail for the whole table, so that a target and its decoys differ in nothing but the
    // quotes and backslashes.
    const QString tail = uniqueName(QStringLiteral("z"), 8);
    // The decoys are the names a wrong escaping would select. For zk'q they are zkq, with the
    // quote dropped, and zk''q, with it doubled.
    QTest::newRow("quote") << "zk'q" + tail << QStringList{"zkq" + tail, "zk''q" + tail};
    QTest::newRow("backslash") << "zk\\b" + tail << QStringList{"zkb" + tail, "zk\\\\b" + tail};
    QTest::newRow("both") << "zk\\'" + tail
                          << QStringList{"zk'" + tail, "zk\\" + tail, "zk'\\" + tail,
                                         "zk\\\\'" + tail};
}

void TestKillFlow::namesWithQuotesAndBackslashesSelectExactlyThemselves() {
    QFETCH(QString, name);
    QFETCH(QStringList, decoys);
    // Two targets, so that the flow has to find the second by its name and cannot pass by ending
    // the clicked row alone.
    ChildProcesses targets(name, 2);
    QVERIFY2(targets.isValid(), qPrintable(targets.errorString()));
    std::vector<std::unique_ptr<ChildProcesses>> others;
    for (const QString& decoy : decoys) {
        others.push_back(std::make_unique<ChildProcesses>(decoy, 1));
        QVERIFY2(others.back()->isValid(), qPrintable(others.back()->errorString()));
    }
    auto window = shownWindow(QHostInfo::localHostName());
    const FlowRun run = killNamed(*window, name, Reply::None, true);
    QCOMPARE(run.unexpected, 0);
    QVERIFY(allEnded(targets));
    for (const auto& decoy : others)
        QCOMPARE(decoy->runningCount(), 1);
    // The refresh has run by now, so this also shows that the window still lists the decoys under
    // their exact names.
    for (const QString& decoy : decoys)
        QCOMPARE(rowsNamed(*window, decoy).size(), 1);
}

void TestKillFlow::namesThatDifferInOneByteAreKeptApart_data() {
    // The shared helper fills the columns target and decoys, as bytes, that the test fetches
    // below.
    addByteNameRows(uniqueName(QStringLiteral("zk"), 9).toLatin1());
}

// Names that are not valid UTF-8 are listed as themselves and drawn apart, and the flow ends
// exactly the processes of the selected one.
void TestKillFlow::namesThatDifferInOneByteAreKeptApart() {
    QFETCH(QByteArray, target);
    QFETCH(QList<QByteArray>, decoys);
    // The name under test goes in as bytes through the options; the generated name in front of it
    // is not the one looked for in the list.
    ChildProcesses targets(uniqueName(QStringLiteral("zk-bytes")), 2, ChildOptions{false, target});
    QVERIFY2(targets.isValid(), qPrintable(targets.errorString()));
    std::vector<std::unique_ptr<ChildProcesses>> others;
    for (const QByteArray& decoy : decoys) {
        others.push_back(std::make_unique<ChildProcesses>(uniqueName(QStringLiteral("zk-decoy")), 1,
                                                          ChildOptions{false, decoy}));
        QVERIFY2(others.back()->isValid(), qPrintable(others.back()->errorString()));
    }
    // decodeBytes gives the text under which the window holds a name of such bytes. The same text
    // serves to count the rows, to click one and to run the flow.
    const QString name = text::decodeBytes(target);
    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window));
    QCOMPARE(rowsNamed(*window, name).size(), 2);
    // A set, so equal drawings collapse into one entry. Both targets together must leave one
    // entry, and each decoy must add one of its own: with three decoys the set ends at four. A
    // decoy drawn like the target would leave it short.
    QSet<QString> drawn = {drawnName(*window, targets.pid(0)), drawnName(*window, targets.pid(1))};
    QCOMPARE(drawn.size(), 1);
    for (std::size_t i = 0; i < others.size(); ++i) {
        QCOMPARE(rowsNamed(*window, text::decodeBytes(decoys[qsizetype(i)])).size(), 1);
        drawn.insert(drawnName(*window, others[i]->pid(0)));
    }
    QCOMPARE(drawn.size(), 1 + decoys.size());

    const FlowRun run = killNamed(*window, name, Reply::None, true);
    QCOMPARE(run.unexpected, 0);
    QVERIFY(allEnded(targets));
    for (const auto& decoy : others)
        QCOMPARE(decoy->runningCount(), 1);
}

void TestKillFlow::aChildIgnoringSigtermStillEnds() {
    const QString name = uniqueName(QStringLiteral("zk-stub-"), 15);
    ChildOptions options;
    // With SIGTERM ignored, the children end only if the flow goes on to a signal that cannot be
    // ignored, so this fails when it stops at the polite request.
    options.ignoreSigterm = true;
    ChildProcesses children(name, 2, options);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    auto window = shownWindow(QHostInfo::localHostName());
    killNamed(*window, name, Reply::None, true);
    QVERIFY(allEnded(children));
    QCOMPARE(rowsNamed(*window, name).size(), 0);
}

void TestKillFlow::everyModeThroughTheRealFlow_data() {
    QTest::addColumn<QString>("mode");
    // The reply travels through the table as an int and is cast back to Reply in the test.
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("terminates");
    QTest::addColumn<QString>("modal");
    QTest::newRow("at once") << "" << int(Reply::None) << true << "";
    // The modes are matched exactly, with their case: "Prompt" is not "prompt". Text that is
    // neither "prompt" nor "after" ends the processes at once, with no box.
    QTest::newRow("Prompt is no mode") << "Prompt" << int(Reply::None) << true << "";
    QTest::newRow("other text") << "later" << int(Reply::None) << true << "";
    QTest::newRow("prompt, No") << "prompt" << int(Reply::No) << false << "MsgBox";
    QTest::newRow("prompt, Yes") << "prompt" << int(Reply::Yes) << true << "MsgBox";
    // Esc and the box's close button count as No. For the countdown below, closing it counts as
    // Cancel; it terminates only when it runs out.
    QTest::newRow("prompt, Esc") << "prompt" << int(Reply::Escape) << false << "MsgBox";
    QTest::newRow("prompt, close box") << "prompt" << int(Reply::CloseBox) << false << "MsgBox";
    QTest::newRow("after, cancelled")
        << "after" << int(Reply::CancelButton) << false << "frmDialogBoc";
    QTest::newRow("after, close box") << "after" << int(Reply::CloseBox) << false << "frmDialogBoc";
    QTest::newRow("after, run out") << "after" << int(Reply::RunOut) << true << "frmDialogBoc";
}

void TestKillFlow::everyModeThroughTheRealFlow() {
    QFETCH(QString, mode);
    QFETCH(int, reply);
    QFETCH(bool, terminates);
    QFETCH(QString, modal);
    Module1::KillMode = mode;
    // One second keeps the row in which the countdown runs out short. The rows that cancel it
    // answer before that.
    Module1::CountdownSeconds = 1;
    const QString name = uniqueName(QStringLiteral("zk-mode-"), 15);
    ChildProcesses children(name, 2);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    auto window = shownWindow(QHostInfo::localHostName());
    // Green as an earlier run can leave it, to show that a declined flow does not touch it.
    const FlowRun run = killNamed(*window, name, Reply(reply), terminates, {Red, Off, Green});
    // Also fails when killNamed could not list or select the name, since it reports that as -1.
    QCOMPARE(run.unexpected, 0);
    QCOMPARE(run.seen.size(), modal.isEmpty() ? 0 : 1);
    if (!modal.isEmpty())
        QCOMPARE(run.seen[0].objectName, modal);
    if (modal == QLatin1String("MsgBox")) {
        QCOMPARE(run.seen[0].text, QStringLiteral("Do you really want to kill that process ?"));
        QCOMPARE(run.seen[0].title, QStringLiteral("ZARVIK."));
        QCOMPARE(run.seen[0].buttons, QStringList({"Yes", "No"}));
        QCOMPARE(run.seen[0].defaultButton, QStringLiteral("No"));
        QCOMPARE(run.seen[0].icon, int(QMessageBox::Critical));
    }
    if (terminates) {
        QVERIFY(allEnded(children));
        QCOMPARE(run.completions, 1);
        QCOMPARE(rowsNamed(*window, name).size(), 0);
        QCOMPARE(lights(*window), Idle);
    } else {
        // A declined flow leaves the processes alone and makes no refresh, so the two rows below
        // are those of the listing made before the click.
        QCOMPARE(children.runningCount(), 2);
        QCOMPARE(run.completions, 0);
        QCOMPARE(rowsNamed(*window, name).size(), 2);
        // Red back on, yellow off, green as it was.
        QCOMPARE(lights(*window), QList<quint32>({Red, Off, Green}));
        // Cancelling or closing the countdown leaves "DA" here. In prompt mode no countdown runs
        // and the value stays empty, whatever the answer to the box was.
        QCOMPARE(Module1::CancelAnswer, mode == QLatin1String("after") ? "DA" : "");
    }
}

void TestKillFlow::aCancelledCountdownDoesNotHoldBackTheNextOne() {
    Module1::KillMode = QStringLiteral("after");
    Module1::CountdownSeconds = 1;
    const QString name = uniqueName(QStringLiteral("zk-again-"), 15);
    ChildProcesses children(name, 1);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    auto window = shownWindow(QHostInfo::localHostName());
    // The first run leaves "DA" behind in the shared CancelAnswer. The second has to replace it
    // with "NE", or it would take the old cancellation for its own and end nothing.
    killNamed(*window, name, Reply::CancelButton, false);
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("DA"));
    QCOMPARE(children.runningCount(), 1);
    const FlowRun run = killNamed(*window, name, Reply::RunOut, true);
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("NE"));
    QCOMPARE(run.completions, 1);
    QVERIFY(allEnded(children));
}

void TestKillFlow::countdownGetsACopyOfTheLength() {
    MemoryScope memory;
    memory.processes().add(1, QStringLiteral("victim"));
    Module1::KillMode = QStringLiteral("after");
    Module1::CountdownSeconds = 7;
    auto window = shownWindow(QStringLiteral("memhost"));
    QString caption;
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    ModalAnswers answers(lightsOf(window.get()));
    // The caption is read while the countdown is open, because the dialog no longer exists once
    // the click returns, as the last check shows. Cancelling straight away saves waiting the seven
    // seconds.
    answers.then([&](QWidget* modal) {
        caption = modal->findChild<QLabel*>(QStringLiteral("Label1"))->text();
        ModalAnswers::clickChild(QStringLiteral("cmdCancel"))(modal);
    });
    window->cmdKillProcess_Click();
    QCOMPARE(caption, QStringLiteral("Process will be terminated after 7 seconds."));
    // The countdown must count on a value of its own. If it counted on the setting itself, the
    // next run would start from whatever was left of the 7.
    QCOMPARE(Module1::CountdownSeconds, 7);
    QVERIFY(!window->findChild<QWidget*>(QStringLiteral("frmDialogBoc")));
}

void TestKillFlow::lightsAtEachMoment_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("reply");
    QTest::newRow("at once") << "" << int(Reply::None);
    QTest::newRow("prompt, Yes") << "prompt" << int(Reply::Yes);
    QTest::newRow("after, run out") << "after" << int(Reply::RunOut);
}

// Idle before, waiting while the box or countdown is open, working while the processes are
// terminated and until the refresh completes, idle after it.
void TestKillFlow::lightsAtEachMoment() {
    QFETCH(QString, mode);
    QFETCH(int, reply);
    Module1::KillMode = mode;
    Module1::CountdownSeconds = 1;
    MemoryScope memory;
    memory.processes().add(10, QStringLiteral("victim"));
    memory.processes().add(11, QStringLiteral("victim"));
    // Has to survive, and is the one name left in the list after the refresh.
    memory.processes().add(12, QStringLiteral("bystander"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    QCOMPARE(lights(*window), Idle);

    QList<QList<quint32>> atTerminate;
    // Called for each termination with its process id, it notes the lights of that moment. Two
    // victims therefore give two entries, and both have to show Working.
    memory.processes().onTerminate = [&](qint64) { atTerminate.append(lights(*window)); };
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    if (Reply(reply) != Reply::None)
        answers.then(answerFor(Reply(reply)));
    window->cmdKillProcess_Click();

    if (Reply(reply) != Reply::None) {
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].lights, Waiting);
    }
    QCOMPARE(atTerminate, QList<QList<quint32>>({Working, Working}));
    // The click has returned but its refresh has not completed, so the lights still show work.
    // Looking at them only after the wait below would miss this state.
    QCOMPARE(lights(*window), Working);
    QVERIFY(completed.wait(60000));
    QCOMPARE(lights(*window), Idle);
    // Both victims were ended, in the order in which they were added, and the bystander's 12 is
    // not among them.
    QCOMPARE(memory.processes().terminated(), QList<qint64>({10, 11}));
    QCOMPARE(names(*window), QStringList({"bystander"}));
}

void TestKillFlow::declinedFlowLeavesGreenAsItWas() {
    MemoryScope memory;
    memory.processes().add(10, QStringLiteral("victim"));
    Module1::KillMode = QStringLiteral("prompt");
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    // Run once with green dark and once with it lit. For {Red, Off, Green} the lights are {Off,
    // Yellow, Green} while the box is open and {Red, Off, Green} after No: the flow changes red
    // and yellow and leaves green to itself.
    for (const QList<quint32>& before : {Idle, QList<quint32>{Red, Off, Green}}) {
        setLights(*window, before);
        ModalAnswers answers(lightsOf(window.get()));
        answers.then(ModalAnswers::click(QMessageBox::No));
        window->cmdKillProcess_Click();
        // value(0) gives a default entry when no box was seen, so the comparison fails in the
        // normal way where an index would go out of range.
        QCOMPARE(answers.seen.value(0).lights, QList<quint32>({Off, Yellow, before[2]}));
        QCOMPARE(lights(*window), QList<quint32>({Red, Off, before[2]}));
    }
    QVERIFY(memory.processes().terminated().isEmpty());
}

void TestKillFlow::unboundServiceTerminatesNothingButStillRefreshes() {
    MemoryScope memory;
    memory.processes().add(10, QStringLiteral("victim"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    // The termination's bind fails; the refresh's bind works.
    memory.processes().failBinds(1, WbemError::fromCode(WbemCode::RpcUnavailable));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    // Unlike a failed query, a computer that cannot be bound for the termination brings up no box
    // here; the flow just goes on to its refresh.
    QCOMPARE(answers.seen.size(), 0);
    QVERIFY(memory.processes().terminated().isEmpty());
    QCOMPARE(names(*window), QStringList({"victim"}));
    QCOMPARE(lights(*window), Idle);
}

void TestKillFlow::refusedTerminationGoesOnWithTheOthers() {
    MemoryScope memory;
    for (qint64 pid : {10, 11, 12})
        memory.processes().add(pid, QStringLiteral("victim"));
    // The refused process is the middle one of three, so that 12 in the list of terminated ones
    // shows the walk going on after the failure.
    memory.processes().refuseTerminate(11);
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    // One refusal brings one box, which is answered inside the click, before the refresh is waited
    // for.
    answers.then(ModalAnswers::click(QMessageBox::Ok));
    window->cmdKillProcess_Click();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(completed.wait(60000));
    QCOMPARE(memory.processes().terminated(), QList<qint64>({10, 12}));
    QCOMPARE(rows(*window).size(), 1);
    // Only the first two columns, name and process id, are compared; the rest of the row does not
    // matter here.
    QCOMPARE(rows(*window)[0].mid(0, 2), QStringList({"victim", "11"}));
}

void TestKillFlow::failedFetchEndsTheWalkAndRefreshes() {
    MemoryScope memory;
    for (qint64 pid : {10, 11, 12})
        memory.processes().add(pid, QStringLiteral("victim"));
    // Position 1 is the second process, counted from 0. With 10, 11 and 12, the walk gets 10 and
    // ends it, fails on the next fetch and stops, so 11 and 12 are the two rows left after the
    // refresh.
    memory.processes().provider().setFetchFailure(
        1, WbemError::fromCode(WbemCode::GenericFailure, QStringLiteral("lost")));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    QCOMPARE(memory.processes().terminated(), QList<qint64>({10}));
    QCOMPARE(rows(*window).size(), 2);
}

// The query itself fails on a computer that was bound: one box says so, nothing is ended, and
// the refresh follows.
void TestKillFlow::aFailedQueryIsReportedAndTheRefreshFollows() {
    MemoryScope memory;
    memory.processes().add(10, QStringLiteral("victim"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    const WbemError failure = WbemError::fromCode(WbemCode::GenericFailure, QStringLiteral("lost"));
    // Set after the listing and the selection, so that the flow has a name to ask for and fails at
    // its own query.
    memory.processes().provider().setQueryFailure(failure);
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers modals(lightsOf(window.get()));
    modals.then(ModalAnswers::click(QMessageBox::Ok));
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    QCOMPARE(modals.unexpected, 0);
    QCOMPARE(modals.seen.size(), 1);
    QCOMPARE(modals.seen[0].text, "The processes named \"victim\" could not be ended: the query "
                                  "for them failed (" +
                                      failure.description() + ").");
    QCOMPARE(modals.seen[0].buttons, QStringList({"OK"}));
    QCOMPARE(modals.seen[0].title, QStringLiteral("ZarvikV1"));
    QVERIFY(memory.processes().terminated().isEmpty());
    QCOMPARE(names(*window), QStringList({"victim"}));
}

// The same on this computer for real: every descriptor the program may have is taken when
// "Kill Process" is clicked, so /proc cannot be opened for the query. The box says so; the
// descriptors are given back before it is answered, and the refresh lists the process still
// there. Runs again in a process of its own with a limit of open files it cannot raise.
void TestKillFlow::aQueryWithoutDescriptorsIsReported() {
#ifdef ZARVIK_SANITIZED
    // UBSan looks at a pointer's dynamic type through descriptors of its own (to read the object
    // without faulting); with none free, every such check reports a fault that is not there.
    QSKIP("the sanitizers' own checks need the descriptors this test takes away");
#endif
    const QString marker = QStringLiteral("ZARVIK_QUERY_WITHOUT_DESCRIPTORS");
    // Without the marker in the environment, this is the outer run: it starts this same test again
    // under the limit and judges it by its exit code, showing its output when it fails. With the
    // marker, it goes on to the real test below.
    if (!qEnvironmentVariableIsSet(qPrintable(marker))) {
        const Rerun rerun = rerunWithOpenFileLimit(
            QStringLiteral("aQueryWithoutDescriptorsIsReported"), marker, 64, true);
        QVERIFY2(rerun.finished && rerun.exitCode == 0, rerun.output.constData());
        return;
    }
    QCOMPARE(QThread::idealThreadCount(), 1);
    const QString name = uniqueName(QStringLiteral("zk-nofd-"), 15);
    // The child, the window and the first listing need descriptors of their own, so they come
    // before the loop that takes the rest.
    ChildProcesses child(name, 1);
    QVERIFY2(child.isValid(), qPrintable(child.errorString()));
    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, name));
    std::vector<int> taken;
    // Called from the answer to the box, after the click and by the guard at the end. Clearing the
    // list makes a repeated call do nothing; without that, it would close numbers that something
    // else has been given since.
    const auto giveBack = [&] {
        for (int descriptor : taken)
            ::close(descriptor);
        taken.clear();
    };
    // A failed check returns from the test at once; the guard then still gives the descriptors
    // back.
    const auto given = qScopeGuard(giveBack);
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers modals(lightsOf(window.get()));
    // They are given back before OK is pressed, because the refresh comes after the box and has to
    // be able to open /proc again.
    modals.then([&](QWidget* modal) {
        giveBack();
        ModalAnswers::click(QMessageBox::Ok)(modal);
    });
    // Each dup takes one more descriptor until the limit makes it return -1. That failing dup is
    // the last call of the loop, so errno is still its own when it is checked next and shows that
    // the limit was the reason.
    for (int descriptor = ::dup(STDERR_FILENO); descriptor >= 0; descriptor = ::dup(STDERR_FILENO))
        taken.push_back(descriptor);
    QCOMPARE(errno, EMFILE);
    window->cmdKillProcess_Click();
    // Covers the case that no box opened: without descriptors the refresh could not list, and the
    // test would report that in place of the box that did not come.
    giveBack();
    QVERIFY(completed.wait(60000));
    QCOMPARE(modals.unexpected, 0);
    QCOMPARE(modals.seen.size(), 1);
    const QString& text = modals.seen[0].text;
    // Compared at its two ends only. What must hold is the name at the start and, at the end,
    // /proc with the system's own text for EMFILE.
    QVERIFY2(text.startsWith("The processes named \"" + name +
                             "\" could not be ended: the query for them failed (") &&
                 text.endsWith("/proc: " + qt_error_string(EMFILE) + ")."),
             qPrintable(text));
    QCOMPARE(child.runningCount(), 1);
    QCOMPARE(rowsNamed(*window, name).size(), 1);
}

void TestKillFlow::noSelectedRowTerminatesNothing() {
    MemoryScope memory;
    memory.processes().add(10, QStringLiteral("victim"));
    // A process with an empty name is what a flow would hit if it took "no row selected" for an
    // empty name and queried for it.
    memory.processes().add(11, QString());
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    // Not even the process whose name is empty.
    QVERIFY(memory.processes().terminated().isEmpty());
    QCOMPARE(rows(*window).size(), 2);
}

void TestKillFlow::queryNamesExactlyTheSelectedName() {
    const QString name = QStringLiteral("it's a \\share\\ 'x'");
    MemoryScope memory;
    memory.processes().add(10, name);
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, name));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    const QList<WqlQuery> queries = memory.processes().provider().queries();
    // One query, the flow's own: the listing before the click and the refresh after it do not show
    // up in this list.
    QCOMPARE(queries.size(), 1);
    QCOMPARE(queries[0].className, QStringLiteral("Win32_Process"));
    QCOMPARE(queries[0].whereProperty, QStringLiteral("Name"));
    QCOMPARE(queries[0].whereValue, QVariant(name));
    QCOMPARE(memory.processes().terminated(), QList<qint64>({10}));
}

void TestKillFlow::emptyComputerNameKeepsTheWorkingLights() {
    MemoryScope memory;
    memory.processes().add(10, QStringLiteral("victim"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    // Emptied after the listing, which needs a name to list anything. The click then meets an
    // empty name twice, first for the termination and then for the refresh.
    control<QLineEdit>(*window, QStringLiteral("Text1"))->clear();
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    // This box is the refresh's refusal to list without a name. It opens inside the click, after
    // the termination, and because no listing follows, nothing puts the lights back to idle.
    answers.then(ModalAnswers::click(QMessageBox::Ok));
    window->cmdKillProcess_Click();
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].text, QStringLiteral("Please enter a Computername"));
    QTest::qWait(200);
    QCOMPARE(completed.size(), 0);
    QCOMPARE(lights(*window), Working);
    // An empty name is the local computer's: the terminations happened there.
    QCOMPARE(memory.processes().terminated(), QList<qint64>({10}));
}

void TestKillFlow::blankNameTerminatesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("   ");
}

// Whatever state the button is in when it is clicked, a blank name selects nothing to end.
void TestKillFlow::blankNameTerminatesNothing() {
    QFETCH(QString, name);
    MemoryScope memory;
    memory.processes().add(10, name);
    memory.processes().add(11, QStringLiteral("victim"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, name));
    // Enabled by hand and then bypassed, since the handler is called directly. The protection must
    // therefore lie in the handler and not in a disabled button.
    control<QPushButton>(*window, QStringLiteral("cmdKillProcess"))->setEnabled(true);
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    QCOMPARE(answers.seen.size(), 0);
    QVERIFY(memory.processes().terminated().isEmpty());
    // The flow stops before it asks for anything. Had it queried for the blank name, process 10,
    // which has exactly that name, would have matched.
    QCOMPARE(memory.processes().provider().queries().size(), 0);
    QCOMPARE(rows(*window).size(), 2);
}

// Stand-ins in the tables below for a Terminate that ends the process (Ends) or whose call
// fails (Refuses); any other value is the result code Terminate gives.
constexpr int Ends = -1;
constexpr int Refuses = -2;

void TestKillFlow::partialFailureIsReportedOnceBeforeTheRefresh_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("message");
    const QString denied = QStringLiteral("access denied (they belong to another user)");
    QTest::newRow("all end") << QList<int>{Ends, Ends, Ends} << QString();
    // Code 9 counts as success, because a process that has already gone needs no ending. It brings
    // up no box, even when it is the answer for all of them.
    QTest::newRow("one already gone") << QList<int>{Ends, 9, Ends} << QString();
    QTest::newRow("all already gone") << QList<int>{9, 9} << QString();
    QTest::newRow("one of another user")
        << QList<int>{Ends, 2, Ends}
        << "1 of 3 processes named \"victim\" could not be ended: access denied (it belongs to "
           "another user).";
    // A process already gone is still part of the total: of 2, Ends, 2, 9 and Ends, two were
    // refused out of five. The wording follows the number refused, "they belong" here and "it
    // belongs" in the row above.
    QTest::newRow("two of another user")
        << QList<int>{2, Ends, 2, 9, Ends}
        << "2 of 5 processes named \"victim\" could not be ended: " + denied + ".";
    // With a single process of the name, the message drops the counts and speaks of "The process".
    QTest::newRow("the only one, another user's")
        << QList<int>{2}
        << "The process named \"victim\" could not be ended: access denied (it belongs to "
           "another user).";
    QTest::newRow("other failure")
        << QList<int>{8, Ends}
        << "1 of 2 processes named \"victim\" could not be ended: the system could not end it.";
    // When the reasons differ, each gets its own count: one 2 and two 8s make 3 of 4, split into 1
    // denied and 2 that the system could not end.
    QTest::newRow("mixed")
        << QList<int>{2, 8, Ends, 8}
        << "3 of 4 processes named \"victim\" could not be ended: access denied for 1 (it "
           "belongs to another user), the system could not end 2.";
    QTest::newRow("failed call")
        << QList<int>{Ends, Refuses}
        << "1 of 2 processes named \"victim\" could not be ended: the request failed (Access "
           "denied).";
}

void TestKillFlow::partialFailureIsReportedOnceBeforeTheRefresh() {
    QFETCH(QList<int>, answers);
    QFETCH(QString, message);
    MemoryScope memory;
    for (int i = 0; i < answers.size(); ++i) {
        // The place in the table decides the process id: the first answer belongs to 10, the
        // second to 11. A process marked Ends gets no special setting and ends normally.
        memory.processes().add(10 + i, QStringLiteral("victim"));
        if (answers[i] == Refuses)
            memory.processes().refuseTerminate(10 + i);
        else if (answers[i] != Ends)
            memory.processes().answerTerminate(10 + i, answers[i]);
    }
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    // Starts at -1, a count that cannot occur, so the 0 expected at the end proves both that the
    // box opened and that no refresh had completed by then.
    int completionsAtBox = -1;
    ModalAnswers modals(lightsOf(window.get()));
    modals.then([&](QWidget* modal) {
        completionsAtBox = int(completed.size());
        ModalAnswers::click(QMessageBox::Ok)(modal);
    });
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    QCOMPARE(modals.unexpected, 0);
    // For these rows the queued OK is never used. They pass only if no box was seen at all.
    if (message.isEmpty()) {
        QCOMPARE(modals.seen.size(), 0);
        return;
    }
    QCOMPARE(modals.seen.size(), 1);
    QCOMPARE(modals.seen[0].objectName, QStringLiteral("MsgBox"));
    QCOMPARE(modals.seen[0].text, message);
    QCOMPARE(modals.seen[0].title, QStringLiteral("ZarvikV1"));
    QCOMPARE(modals.seen[0].buttons, QStringList({"OK"}));
    QCOMPARE(modals.seen[0].lights, Working);
    QCOMPARE(completionsAtBox, 0);  // before the refresh
}

// A real refusal: root may end anything, so as root this case runs again as nobody, where two
// processes of the name are nobody's and one is root's: nobody's end and root's is reported.
// What nobody runs is a copy of this program in a folder it can enter.
void TestKillFlow::aProcessOfAnotherUserIsReported() {
    // Set only for the second run, as nobody. It carries the name to look for and marks this
    // process as the one that does the clicking; the outer run as root skips this branch and
    // prepares things below.
    const QString rerunName = qEnvironmentVariable("ZARVIK_REFUSED_NAME");
    if (!rerunName.isEmpty()) {
        auto window = shownWindow(QHostInfo::localHostName());
        QVERIFY(listAndWait(*window));
        // Two processes of nobody's and one of root's. All three have to be listed for the "1 of
        // 3" below to mean anything.
        QCOMPARE(rowsNamed(*window, rerunName).size(), 3);
        QVERIFY(clickRowNamed(*window, rerunName));
        QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
        ModalAnswers modals(lightsOf(window.get()));
        modals.then(ModalAnswers::click(QMessageBox::Ok));
        window->cmdKillProcess_Click();
        QVERIFY(completed.wait(60000));
        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(modals.seen[0].text, "1 of 3 processes named \"" + rerunName +
                                          "\" could not be ended: access denied (it belongs to "
                                          "another user).");
        QCOMPARE(rowsNamed(*window, rerunName).size(), 1);
        return;
    }
    if (::geteuid() != 0)
        QSKIP("needs root to start a process that this user may not end");
    OtherUserFolder folder;
    if (!folder.isValid())
        QSKIP(qPrintable("cannot run as nobody here: " + folder.errorString()));
    const QString program = folder.copy(QCoreApplication::applicationFilePath());
    QVERIFY2(!program.isEmpty(), qPrintable(folder.errorString()));
    const QString name = uniqueName(QStringLiteral("zk-root-"), 15);
    ChildProcesses roots(name, 1);
    QVERIFY2(roots.isValid(), qPrintable(roots.errorString()));
    ChildOptions asNobody;
    // This number has to agree with the owner of the runtime folder and with the ids given to
    // setpriv below. With another user here, the second run could not end these two processes
    // either.
    asNobody.uid = 65534;
    ChildProcesses ofNobody(name, 2, asNobody);
    QVERIFY2(ofNobody.isValid(), qPrintable(ofNobody.errorString()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARVIK_REFUSED_NAME"), name);
    environment.insert(QStringLiteral("HOME"), folder.path());
    const QString runtime = folder.privateFolder(QStringLiteral("runtime"), 65534);
    QVERIFY2(!runtime.isEmpty(), qPrintable(folder.errorString()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Without this variable, settings are looked for under HOME, which now points into the folder
    // made for nobody; root's own value would lead to a place that nobody may not be able to use.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    const auto reachable = folder.reachable(environment);
    QVERIFY2(reachable, qPrintable(folder.errorString()));
    QProcess rerun;
    rerun.setProcessEnvironment(*reachable);
    rerun.setWorkingDirectory(folder.path());
    // setpriv writes its complaints to standard error; merged, they are in the output searched
    // below.
    rerun.setProcessChannelMode(QProcess::MergedChannels);
    // Changes user and group, drops the extra groups and the inheritable capabilities, and then
    // runs the copied program with this one test's name, so that nothing else of the suite runs a
    // second time.
    rerun.start(QStringLiteral("setpriv"),
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", "--",
                 program, "aProcessOfAnotherUserIsReported"});
    QVERIFY(rerun.waitForFinished(120000));
    const QByteArray output = rerun.readAll();
    // A line that starts like this is setpriv's own and means that it could not switch user. That
    // says nothing about the flow, so the test is skipped, and this has to be decided before the
    // exit code is judged.
    if (output.contains("setpriv: "))
        QSKIP(qPrintable("cannot run as nobody here: " + QString::fromLocal8Bit(output)));
    QVERIFY2(rerun.exitStatus() == QProcess::NormalExit && rerun.exitCode() == 0,
             output.constData());
    // Checked again from root's side on the processes themselves, so the result does not rest on
    // the list the second run saw.
    QVERIFY(allEnded(ofNobody));
    QCOMPARE(roots.runningCount(), 1);
}

// A batch that lasts (processes that ignore SIGTERM cost a second of grace) keeps the window's
// timers and painting going, shows the hourglass, and drops a second click.
void TestKillFlow::theWindowStaysAliveWhileABatchRuns() {
    const QString name = uniqueName(QStringLiteral("zk-alive-"), 15);
    ChildOptions stubborn;
    stubborn.ignoreSigterm = true;
    ChildProcesses children(name, 3, stubborn);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, name));

    // Counts the window's paint events and returns false, so that they still reach the window and
    // it really paints.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    auto* list = control<QWidget>(*window, QStringLiteral("ListView"));
    QVERIFY(list);
    int ticks = 0;
    int paintsAtStart = -1;
    bool hourglass = false;
    bool clicked = false;
    QTimer heartbeat;
    heartbeat.setInterval(20);
    connect(&heartbeat, &QTimer::timeout, [&] {
        // The hourglass marks the batch, so ticks outside it do not count. On the third tick
        // within it, the paints so far are noted and the button is clicked a second time.
        if (toolkit::mousePointer(window.get()) != toolkit::MousePointer::Hourglass)
            return;  // not yet, or no longer, in the batch
        hourglass = true;
        if (++ticks == 3) {
            paintsAtStart = counter.paints;
            QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdKillProcess")),
                              Qt::LeftButton);
            clicked = true;
        }
        // Asks for a repaint at each tick, so that there is something to paint. If the batch held
        // up the event loop, neither ticks nor paints would come.
        window->update();
    });
    window->installEventFilter(&counter);
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    heartbeat.start();
    window->cmdKillProcess_Click();
    // Taken as soon as the click returns. The waits below run the event loop too, and their ticks
    // and paints would prove nothing about the batch.
    const int ticksDuring = ticks;
    const int paintsDuring = counter.paints - paintsAtStart;
    heartbeat.stop();
    QVERIFY(completed.wait(60000));
    // The first completion is in; this leaves time for a second one, which a click that was not
    // dropped would bring.
    QTest::qWait(300);
    QVERIFY(hourglass);
    // Also guards the paint count: if the third tick never came, paintsAtStart would still be -1
    // and the difference would be above 0 without a single paint.
    QVERIFY(clicked);
    QVERIFY2(ticksDuring >= 3, qPrintable(QString::number(ticksDuring)));
    QVERIFY(paintsDuring > 0);
    QCOMPARE(completed.size(), 1);  // the second click started nothing
    QVERIFY(allEnded(children));
    QCOMPARE(toolkit::mousePointer(window.get()), toolkit::MousePointer::Default);
}

// The connection goes while the remote batch waits: the flow reports the processes as not
// ended, the refresh follows on a new session, and nothing of the same name here is touched.
void TestKillFlow::aCutSessionEndsTheBatchAndTheRefreshFollows() {
    ZARVIK_START_SSHD_WITH_NAMESPACE(server);
    const QString command = SshServer::sshCommandFor(server.sshConfig());
    setRemoteProvider(makeRemoteProvider([command] { return command; }));
    // Takes the provider out again on every way out, failed checks included. It is declared after
    // the server, so it runs before the server goes.
    const auto noRemote = qScopeGuard([] { setRemoteProvider(nullptr); });

    const QString name = uniqueName(QStringLiteral("zk-cut-"), 14);
    NamespaceProcesses remote(server, name, 3, {}, true);
    // Has the same name as the remote ones but runs on this computer. It has to survive, and it
    // must not be counted in the window, which lists 3.
    ChildProcesses local(name, 1);
    QVERIFY2(remote.isValid() && local.isValid(), qPrintable(remote.errorString()));
    auto window = shownWindow(SshServer::hostAlias());
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, name));
    QCOMPARE(rowsNamed(*window, name).size(), 3);

    // The agent sleeps only while it waits for a batch: that is the moment to cut.
    std::atomic_bool cut = false;
    std::atomic_bool stop = false;
    // A thread of its own, because the click does not return until the batch is over, and the cut
    // has to come in the middle. It looks every 2 ms and gives up after a minute or when told to
    // stop.
    std::thread cutter([&] {
        QElapsedTimer timer;
        timer.start();
        while (!stop && timer.elapsed() < 60000) {
            const QList<qint64> session = server.sessionProcesses();
            bool waiting = false;
            for (qint64 pid : session) {
                QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                // The kernel ends the name in comm with a newline, so that is part of the
                // comparison. A process that has gone since the list was made cannot be opened and
                // counts as not sleeping.
                waiting =
                    waiting || (comm.open(QIODevice::ReadOnly) && comm.readAll() == "sleep\n");
            }
            if (waiting) {
                // The whole session is killed, not just the sleeping process, so that nothing is
                // left on the far side to answer.
                for (qint64 pid : session)
                    ::kill(pid_t(pid), SIGKILL);
                cut = true;
                return;
            }
            ::usleep(2000);
        }
    });
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers modals(lightsOf(window.get()));
    modals.then(ModalAnswers::click(QMessageBox::Ok));
    window->cmdKillProcess_Click();
    // The thread is stopped and joined before the first check after it. A failing check returns at
    // once, and destroying a thread that is still joinable ends the whole program.
    stop = true;
    cutter.join();
    // If the sleeping agent was never seen, no cut was made, and the checks below would not be
    // about a lost connection.
    QVERIFY(cut);
    QVERIFY(completed.wait(60000));
    QCOMPARE(modals.seen.size(), 1);
    // Once the connection is lost, none of the three has a result, so all of them count as not
    // ended. What follows the bracket depends on how the connection broke, so only the start is
    // compared.
    QVERIFY2(modals.seen[0].text.startsWith("3 of 3 processes named \"" + name +
                                            "\" could not be ended: the request failed ("),
             qPrintable(modals.seen[0].text));
    QCOMPARE(local.runningCount(), 1);
    QCOMPARE(remote.runningCount(), 3);  // SIGTERM ignored, and no SIGKILL came
    QCOMPARE(rowsNamed(*window, name).size(), 3);
    // The refresh's session ends with the window; let its ssh go before the server does.
    window.reset();
    const auto sshChildren = [] {
        int count = 0;
        for (qint64 pid : zarvik::test::descendantsOf(::getpid())) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            count += comm.open(QIODevice::ReadOnly) && comm.readAll() == "ssh\n" &&
                     zarvik::test::isRunning(pid);
        }
        return count;
    };
    // Tries again while the event loop runs, up to 10 seconds, because the ssh processes go only
    // some time after the window.
    QTRY_COMPARE_WITH_TIMEOUT(sshChildren(), 0, 10000);
    QTest::qWait(100);
}

// With 64 open files at most, a limit the batch cannot raise, "Kill Process" on 200 processes
// of one name ends them in rounds of as many as the descriptors allow, and any it could not
// end, the box counts. Runs again in a process of its own with that limit.
void TestKillFlow::fewDescriptorsStillEndEveryProcess() {
    const QString marker = QStringLiteral("ZARVIK_FEW_OPEN_FILES");
    if (!qEnvironmentVariableIsSet(qPrintable(marker))) {
        // The outer run does nothing but start this test again under the limit and pass on its
        // result.
        const Rerun rerun = rerunWithOpenFileLimit(
            QStringLiteral("fewDescriptorsStillEndEveryProcess"), marker, 64);
        QVERIFY2(rerun.finished && rerun.exitCode == 0, rerun.output.constData());
        return;
    }
    // Far above the limit of 64, so holding one descriptor for each process at the same time
    // cannot work.
    const int count = 200;
    const QString name = uniqueName(QStringLiteral("zk-few-"), 15);
    ChildProcesses children(name, count);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window));
    QCOMPARE(rowsNamed(*window, name).size(), count);
    QVERIFY(clickRowNamed(*window, name));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers modals(lightsOf(window.get()));
    // Queued in case some could not be ended. Without an answer, the box would hold up the click;
    // when all of them end, it is not used.
    modals.then(ModalAnswers::click(QMessageBox::Ok));
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    const int left = children.runningCount();
    // First the box has to agree with what is really left: none when nothing is, otherwise a text
    // that starts with, say, "3 of 200 processes named". Only then is it required that nothing is
    // left.
    if (left == 0)
        QCOMPARE(modals.seen.size(), 0);
    else {
        QCOMPARE(modals.seen.size(), 1);
        QVERIFY2(modals.seen[0].text.startsWith(
                     QStringLiteral("%1 of %2 processes named").arg(left).arg(count)),
                 qPrintable(modals.seen[0].text));
    }
    QCOMPARE(left, 0);
    QCOMPARE(rowsNamed(*window, name).size(), 0);
}

namespace {

// How many times the server has let someone log in.
int loginsTo(const SshServer& server) {
    QFile log(server.filePath(QStringLiteral("sshd.log")));
    // sshd writes one such line for each login by key. A log that cannot be read gives -1, which
    // fails the check for exactly one login.
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("Accepted publickey")) : -1;
}

// The ssh processes this test has running.
int sshChildren() {
    int count = 0;
    for (qint64 pid : zarvik::test::descendantsOf(::getpid())) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // Goes by the name the kernel gives, newline included. A process that ends while this
        // looks at it cannot be opened or is no longer running, and is not counted.
        count += comm.open(QIODevice::ReadOnly) && comm.readAll() == "ssh\n" &&
                 zarvik::test::isRunning(pid);
    }
    return count;
}

}  // namespace

void TestKillFlow::aRemoteKillUsesTheWindowsSession_data() {
    QTest::addColumn<bool>("sessionDies");
    QTest::newRow("live session") << false;
    QTest::newRow("session died") << true;
}

// After "Get Processes" has listed a remote computer, "Kill Process" ends its processes of the
// name over the session the window has, without logging in again; when that session has died
// meanwhile (its server side killed just before the click, with no event read since), it logs
// in again, and still ends every one of them.
void TestKillFlow::aRemoteKillUsesTheWindowsSession() {
    QFETCH(bool, sessionDies);
    ZARVIK_START_SSHD_WITH_NAMESPACE(server);
    const QString command = SshServer::sshCommandFor(server.sshConfig());
    setRemoteProvider(makeRemoteProvider([command] { return command; }));
    const auto noRemote = qScopeGuard([] { setRemoteProvider(nullptr); });

    const QString name = uniqueName(QStringLiteral("zk-kept-"), 14);
    NamespaceProcesses remote(server, name, 3);
    QVERIFY2(remote.isValid(), qPrintable(remote.errorString()));
    auto window = shownWindow(SshServer::hostAlias());
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, name));
    QCOMPARE(rowsNamed(*window, name).size(), 3);
    const int logins = loginsTo(server);
    // The listing logged in once. This is the number that the flow is measured against.
    QCOMPARE(logins, 1);
    if (sessionDies) {
        for (qint64 pid : server.sessionProcesses())
            ::kill(pid_t(pid), SIGKILL);
    }
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers modals(lightsOf(window.get()));
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    // No box in either case: a session that died is replaced without the user being told of a
    // failure.
    QCOMPARE(modals.seen.size(), 0);
    QCOMPARE(remote.runningCount(), 0);
    QCOMPARE(rowsNamed(*window, name).size(), 0);
    // After a dead session, at least one more login is needed, and how many more is left open.
    // With a live one the number has to stay exactly the same, although the termination and the
    // refresh both reached the server.
    if (sessionDies)
        QVERIFY(loginsTo(server) > logins);
    else
        QCOMPARE(loginsTo(server), logins);
    // The sessions end with the window; their ssh goes before the server does, and the window's
    // events deliver its end.
    window.reset();
    QTRY_COMPARE_WITH_TIMEOUT(sshChildren(), 0, 10000);
    QTest::qWait(100);
}

// The main made here takes names of test functions as arguments. The second run as nobody relies
// on that to run a single test.
QTEST_MAIN(TestKillFlow)
#include "test_kill_flow.moc"
