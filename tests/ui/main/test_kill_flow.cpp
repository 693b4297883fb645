// The termination flow of "Kill Process": every mode through the real flow, real processes of
// the local provider for the main paths, processes held in memory for the failures.
#include "app/module1.h"
#include "platform/management/procfs/process_name.h"
#include "platform/toolkit/list_view.h"
#include "support/byte_names.h"
#include "support/child_process.h"
#include "ui/main/activity_lights.h"
#include "window_fixture.h"

#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace zarvik::wmi;

using namespace zarvik::test;

namespace {

constexpr quint32 Off = LightColour::Off;
constexpr quint32 Red = LightColour::Red;
constexpr quint32 Yellow = LightColour::Yellow;
constexpr quint32 Green = LightColour::Green;
const QList<quint32> Idle = {Red, Off, Off};
const QList<quint32> Waiting = {Off, Yellow, Off};
const QList<quint32> Working = {Off, Yellow, Green};

// How the test answers the box or the countdown of a mode.
enum class Reply { None, Yes, No, Escape, CancelButton, CloseBox, RunOut };

ModalAnswers::Answer answerFor(Reply reply) {
    switch (reply) {
    case Reply::Yes:
        return ModalAnswers::click(QMessageBox::Yes);
    case Reply::No:
        return ModalAnswers::click(QMessageBox::No);
    case Reply::Escape:
        // Pressed where the focus is, as a user presses it.
        return [](QWidget* modal) {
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
        if (list->Item(row).Key() == QStringLiteral("Handle:%1").arg(pid))
            return list->model()->index(row, 0).data(Qt::DisplayRole).toString();
    }
    return QStringLiteral("<not listed>");
}

bool allEnded(ChildProcesses& children) {
    for (int i = 0; i < children.count(); ++i) {
        if (!children.waitForEnd(i, 20000))
            return false;
    }
    return true;
}

// Lists, selects the first row of name, and runs the flow with the reply to its box or
// countdown. Returns after the flow's own refresh has completed when it makes one.
struct FlowRun {
    QList<SeenModal> seen;
    int unexpected = 0;
    int completions = 0;
};

FlowRun killNamed(frmPrcsInfo& window, const QString& name, Reply reply, bool expectRefresh,
                  const QList<quint32>& lightsBefore = {}) {
    FlowRun run;
    if (!listAndWait(window) || !clickRowNamed(window, name)) {
        run.unexpected = -1;
        return run;
    }
    if (!lightsBefore.isEmpty())
        setLights(window, lightsBefore);
    QSignalSpy completed(&window, &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(&window);
    if (reply != Reply::None)
        answers.then(answerFor(reply));
    window.cmdKillProcess_Click();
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

class TestKillFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { environment_ = std::make_unique<WindowTestEnvironment>(); }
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
    void noSelectedRowTerminatesNothing();
    void queryNamesExactlyTheSelectedName();
    void emptyComputerNameKeepsTheWorkingLights();

private:
    std::unique_ptr<WindowTestEnvironment> environment_;
};

void TestKillFlow::everyProcessOfTheNameEndsAndTheListIsRefreshed() {
    const QString name = uniqueName(QStringLiteral("zk-three-"), 15);
    ChildProcesses children(name, 3);
    ChildProcesses bystander(uniqueName(QStringLiteral("zk-other-"), 15), 1);
    QVERIFY2(children.isValid() && bystander.isValid(), qPrintable(children.errorString()));

    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window));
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
    const QString tail = uniqueName(QStringLiteral("z"), 8);
    QTest::newRow("quote") << "zk'q" + tail << QStringList{"zkq" + tail, "zk''q" + tail};
    QTest::newRow("backslash") << "zk\\b" + tail << QStringList{"zkb" + tail, "zk\\\\b" + tail};
    QTest::newRow("both") << "zk\\'" + tail
                          << QStringList{"zk'" + tail, "zk\\" + tail, "zk'\\" + tail,
                                         "zk\\\\'" + tail};
}

void TestKillFlow::namesWithQuotesAndBackslashesSelectExactlyThemselves() {
    QFETCH(QString, name);
    QFETCH(QStringList, decoys);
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
    for (const QString& decoy : decoys)
        QCOMPARE(rowsNamed(*window, decoy).size(), 1);
}

void TestKillFlow::namesThatDifferInOneByteAreKeptApart_data() {
    addByteNameRows(uniqueName(QStringLiteral("zk"), 9).toLatin1());
}

// Names that are not valid UTF-8 are listed as themselves and drawn apart, and the flow ends
// exactly the processes of the selected one.
void TestKillFlow::namesThatDifferInOneByteAreKeptApart() {
    QFETCH(QByteArray, target);
    QFETCH(QList<QByteArray>, decoys);
    ChildProcesses targets(uniqueName(QStringLiteral("zk-bytes")), 2, ChildOptions{false, target});
    QVERIFY2(targets.isValid(), qPrintable(targets.errorString()));
    std::vector<std::unique_ptr<ChildProcesses>> others;
    for (const QByteArray& decoy : decoys) {
        others.push_back(std::make_unique<ChildProcesses>(uniqueName(QStringLiteral("zk-decoy")), 1,
                                                          ChildOptions{false, decoy}));
        QVERIFY2(others.back()->isValid(), qPrintable(others.back()->errorString()));
    }
    const QString name = decodeProcessName(target);
    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window));
    QCOMPARE(rowsNamed(*window, name).size(), 2);
    QSet<QString> drawn = {drawnName(*window, targets.pid(0)), drawnName(*window, targets.pid(1))};
    QCOMPARE(drawn.size(), 1);
    for (std::size_t i = 0; i < others.size(); ++i) {
        QCOMPARE(rowsNamed(*window, decodeProcessName(decoys[qsizetype(i)])).size(), 1);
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
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("terminates");
    QTest::addColumn<QString>("modal");
    QTest::newRow("at once") << "" << int(Reply::None) << true << "";
    QTest::newRow("Prompt is no mode") << "Prompt" << int(Reply::None) << true << "";
    QTest::newRow("other text") << "later" << int(Reply::None) << true << "";
    QTest::newRow("prompt, No") << "prompt" << int(Reply::No) << false << "MsgBox";
    QTest::newRow("prompt, Yes") << "prompt" << int(Reply::Yes) << true << "MsgBox";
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
    Module1::CountdownSeconds = 1;
    const QString name = uniqueName(QStringLiteral("zk-mode-"), 15);
    ChildProcesses children(name, 2);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));
    auto window = shownWindow(QHostInfo::localHostName());
    // Green as an earlier run can leave it, to show that a declined flow does not touch it.
    const FlowRun run = killNamed(*window, name, Reply(reply), terminates, {Red, Off, Green});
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
        QCOMPARE(children.runningCount(), 2);
        QCOMPARE(run.completions, 0);
        QCOMPARE(rowsNamed(*window, name).size(), 2);
        // Red back on, yellow off, green as it was.
        QCOMPARE(lights(*window), QList<quint32>({Red, Off, Green}));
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
    ModalAnswers answers(window.get());
    answers.then([&](QWidget* modal) {
        caption = modal->findChild<QLabel*>(QStringLiteral("Label1"))->text();
        ModalAnswers::clickChild(QStringLiteral("cmdCancel"))(modal);
    });
    window->cmdKillProcess_Click();
    QCOMPARE(caption, QStringLiteral("Process will be terminated after 7 seconds."));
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
    memory.processes().add(12, QStringLiteral("bystander"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    QCOMPARE(lights(*window), Idle);

    QList<QList<quint32>> atTerminate;
    memory.processes().onTerminate = [&](qint64) { atTerminate.append(lights(*window)); };
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(window.get());
    if (Reply(reply) != Reply::None)
        answers.then(answerFor(Reply(reply)));
    window->cmdKillProcess_Click();

    if (Reply(reply) != Reply::None) {
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].lights, Waiting);
    }
    QCOMPARE(atTerminate, QList<QList<quint32>>({Working, Working}));
    QCOMPARE(lights(*window), Working);
    QVERIFY(completed.wait(60000));
    QCOMPARE(lights(*window), Idle);
    QCOMPARE(memory.processes().terminated(), QList<qint64>({10, 11}));
    QCOMPARE(names(*window), QStringList({"bystander"}));
}

void TestKillFlow::declinedFlowLeavesGreenAsItWas() {
    MemoryScope memory;
    memory.processes().add(10, QStringLiteral("victim"));
    Module1::KillMode = QStringLiteral("prompt");
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    for (const QList<quint32>& before : {Idle, QList<quint32>{Red, Off, Green}}) {
        setLights(*window, before);
        ModalAnswers answers(window.get());
        answers.then(ModalAnswers::click(QMessageBox::No));
        window->cmdKillProcess_Click();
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
    ModalAnswers answers(window.get());
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    QCOMPARE(answers.seen.size(), 0);
    QVERIFY(memory.processes().terminated().isEmpty());
    QCOMPARE(names(*window), QStringList({"victim"}));
    QCOMPARE(lights(*window), Idle);
}

void TestKillFlow::refusedTerminationGoesOnWithTheOthers() {
    MemoryScope memory;
    for (qint64 pid : {10, 11, 12})
        memory.processes().add(pid, QStringLiteral("victim"));
    memory.processes().refuseTerminate(11);
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window) && clickRowNamed(*window, QStringLiteral("victim")));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    window->cmdKillProcess_Click();
    QVERIFY(completed.wait(60000));
    QCOMPARE(memory.processes().terminated(), QList<qint64>({10, 12}));
    QCOMPARE(rows(*window).size(), 1);
    QCOMPARE(rows(*window)[0].mid(0, 2), QStringList({"victim", "11"}));
}

void TestKillFlow::failedFetchEndsTheWalkAndRefreshes() {
    MemoryScope memory;
    for (qint64 pid : {10, 11, 12})
        memory.processes().add(pid, QStringLiteral("victim"));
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

void TestKillFlow::noSelectedRowTerminatesNothing() {
    MemoryScope memory;
    memory.processes().add(10, QStringLiteral("victim"));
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
    control<QLineEdit>(*window, QStringLiteral("Text1"))->clear();
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(window.get());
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

QTEST_MAIN(TestKillFlow)
#include "test_kill_flow.moc"
