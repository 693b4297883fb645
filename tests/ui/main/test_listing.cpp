// The process listing: Get Processes, the sink's events, sorting and the row click, over real
// processes of the local provider and, for failures, over processes held in memory.
#include "platform/toolkit/application.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/resume_next.h"
#include "support/child_process.h"
#include "support/procps.h"
#include "ui/main/activity_lights.h"
#include "window_fixture.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zarvik::wmi;

using namespace zarvik::test;
using namespace zarvik;
using namespace zarvik::ui;

namespace {

// Drives a shown main window through a listing and reads back its rows, lights, mouse pointer and
// Kill button. The processes come either from the local computer, with children started under a
// unique name, or from a MemoryScope, where null values and failures can be planted. A test
// prepares the processes first, then the window, then starts the listing with listAndWait or
// Command3_Click. Answers for message boxes must be queued before the call that opens the box,
// because that call does not return until the box is closed.
const QList<quint32> Idle = {LightColour::Red, LightColour::Off, LightColour::Off};
// Both lists are in the order red, yellow, green. Tests set Working by hand before an action, so
// that lights left alone (still Working) can be told from lights that a completed listing has
// reset to Idle.
const QList<quint32> Working = {LightColour::Off, LightColour::Yellow, LightColour::Green};

QPushButton* killButton(const frmPrcsInfo& window) {
    return control<QPushButton>(window, QStringLiteral("cmdKillProcess"));
}

toolkit::ListView* list(const frmPrcsInfo& window) {
    return control<toolkit::ListView>(window, QStringLiteral("ListView"));
}

// Records the window's mouse pointer at each bind.
class PointerAtBind : public zarvik::wmi::WbemProvider {
public:
    PointerAtBind(std::shared_ptr<MemoryProcesses> processes) : processes_(std::move(processes)) {}
    // The pointer is noted before the call is passed on, so the entry shows the state in which the
    // window asked for the bind, not the state after it.
    std::shared_ptr<WbemServicesImpl> bind(const zarvik::wmi::Moniker& moniker) override {
        pointers.append(window ? toolkit::mousePointer(window) : -1);
        return processes_->bind(moniker);
    }
    // Set after construction, because the provider has to be in place before the window exists. A
    // bind made while this is still null records -1, which would show up as a wrong entry in the
    // comparison.
    QWidget* window = nullptr;
    // One entry for each bind, in order, so a second bind would also be noticed.
    QList<int> pointers;

private:
    std::shared_ptr<MemoryProcesses> processes_;
};

}  // namespace

class TestListing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { environment_ = std::make_unique<WindowTestEnvironment>(); }
    void cleanupTestCase() { environment_.reset(); }
    void init() { environment_->reset(); }

    void listsRealProcessesWithTheirFields();
    void twoQuickClicksListEachProcessOnce();
    void nameHeadingSortsAndLaterListingsStaySorted();
    void otherHeadingsChangeNothing();
    void rowClickEnablesKillUnlessTheNameIsBlank();
    void killFollowsADragOntoABlankRow();
    void emptyBoxAsksForAComputerName();
    void badComputerNamesLeaveAnEmptyListAndSayWhy_data();
    void badComputerNamesLeaveAnEmptyListAndSayWhy();
    void hourglassShowsWhileBinding();
    void nullCellsStayEmpty();
    void memUsageShowsKilobytes_data();
    void memUsageShowsKilobytes();
    void failedEnumerationShowsItsFailure_data();
    void failedEnumerationShowsItsFailure();
    void unreadableProcessesAreLeftOut();
    void aListingStartedFromTheFailureBoxTakesOver();

private:
    // One environment serves the whole run, so a test may rely on a fresh state only because
    // init() resets it before each test function.
    std::unique_ptr<WindowTestEnvironment> environment_;
};

void TestListing::listsRealProcessesWithTheirFields() {
    // The name is unique so that rowsNamed picks out just these three children among everything
    // else running on the computer.
    const QString name = uniqueName(QStringLiteral("zk-list-"), 15);
    // Idle children with 2 MiB of their own, so that "Mem Usage" must be ps's exact count.
    ChildProcesses children(name, 3, ChildOptions{false, {}, 512});
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window));
    // Read after the listing, yet compared exactly with it. That holds because the children are
    // idle and their resident memory does not move between the two readings.
    const auto ps = psResidentKib();
    QVERIFY(ps);

    QList<QStringList> listed = rowsNamed(*window, name);
    QCOMPARE(listed.size(), 3);
    QStringList pids;
    for (const QStringList& row : listed) {
        pids.append(row[1]);
        bool numeric = false;
        // The priority is checked just for being a whole number, as its value depends on the
        // system. An empty cell fails too, since toInt then reports false.
        row[2].toInt(&numeric);
        QVERIFY2(numeric, qPrintable(row[2]));
        // A PID that ps does not know falls back to -1 and so expects "-1 K", which makes the
        // comparison fail instead of passing by accident. A child with 2600 KiB resident must read
        // "2600 K".
        QCOMPARE(row[3], QStringLiteral("%1 K").arg(ps->value(row[1].toLongLong(), -1)));
        QVERIFY(list(*window)->FindKey(QStringLiteral("Handle:") + row[1]));
    }
    QStringList expected;
    for (qint64 pid : children.pids())
        expected.append(QString::number(pid));
    // The listing promises no order for the children, so both lists are sorted. They are sorted as
    // text, "1000" before "999", which does no harm as both sides follow the same rule.
    pids.sort();
    expected.sort();
    QCOMPARE(pids, expected);
    // This very test program is listed too.
    QVERIFY(list(*window)->FindKey(
        QStringLiteral("Handle:%1").arg(QCoreApplication::applicationPid())));

    // The count label is refreshed by the timer's handler, not by the listing. Calling the handler
    // directly saves waiting for the next tick and lets the label be compared with the list at the
    // same moment.
    window->Timer1_Timer();
    QCOMPARE(control<QLabel>(*window, QStringLiteral("Label3"))->text(),
             QStringLiteral("Total Processes: %1").arg(list(*window)->Count()));
    QCOMPARE(lights(*window), Idle);
    QVERIFY(!killButton(*window)->isEnabled());
    QCOMPARE(toolkit::mousePointer(window.get()), toolkit::MousePointer::Default);
}

// The second click comes while the first listing is still under way and must replace it. If both
// ran to their end there would be two completions, and the children could be listed twice.
void TestListing::twoQuickClicksListEachProcessOnce() {
    const QString name = uniqueName(QStringLiteral("zk-twice-"), 15);
    ChildProcesses children(name, 2);
    QVERIFY2(children.isValid(), qPrintable(children.errorString()));

    auto window = shownWindow(QHostInfo::localHostName());
    // The spy has to exist before the clicks, or a quick completion could be missed and the wait
    // would run into its time limit.
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("Command3")), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("Command3")), Qt::LeftButton);
    QVERIFY(completed.wait(60000));
    // Whatever the first enumeration still had on its way must not arrive.
    QTest::qWait(300);
    QCOMPARE(completed.size(), 1);
    // Two children, two rows: four would mean that both enumerations had delivered into the list.
    QCOMPARE(rowsNamed(*window, name).size(), 2);
    QVERIFY(list(*window)->FindKey(
        QStringLiteral("Handle:%1").arg(QCoreApplication::applicationPid())));
}

void TestListing::nameHeadingSortsAndLaterListingsStaySorted() {
    MemoryScope memory;
    // "Alpha" arrives before "alpha", which lets the sorted result show whether names that differ
    // just in case keep their order of arrival.
    const QStringList arrival = {"beta", "Alpha", "gamma", "alpha", "Delta"};
    for (int i = 0; i < arrival.size(); ++i)
        memory.processes().add(100 + i, arrival[i]);
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    QCOMPARE(names(*window), arrival);

    // A real click on the "Name" heading.
    QHeaderView* header = list(*window)->header();
    // The click goes to the header's viewport, which is the widget that receives the mouse in an
    // item view. Ten pixels in from the left edge of section 0 lies within the "Name" heading.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    QCOMPARE(list(*window)->SortKey(), 0);
    QVERIFY(list(*window)->Sorted());
    // Ascending, without regard to case; equal names keep their order of arrival.
    QCOMPARE(names(*window), QStringList({"Alpha", "alpha", "beta", "Delta", "gamma"}));

    // These two arrive last but belong at the two ends of the sorted list, so rows added after the
    // heading was clicked must be placed by name. "Zulu" also tests the case rule: compared by
    // character code it would come before "alpha".
    memory.processes().add(200, QStringLiteral("aardvark"));
    memory.processes().add(201, QStringLiteral("Zulu"));
    QVERIFY(listAndWait(*window));
    QCOMPARE(names(*window),
             QStringList({"aardvark", "Alpha", "alpha", "beta", "Delta", "gamma", "Zulu"}));
}

// The values are chosen so that sorting by another column would show. Arrival is c, a, b; by PID
// the order would be a, b, c, and by priority or memory c, b, a. The reverse orders differ from
// the arrival as well.
void TestListing::otherHeadingsChangeNothing() {
    MemoryScope memory;
    memory.processes().add(3, QStringLiteral("c"), qint64(1), quint64(1024));
    memory.processes().add(1, QStringLiteral("a"), qint64(3), quint64(3072));
    memory.processes().add(2, QStringLiteral("b"), qint64(2), quint64(2048));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    // The handler counts columns from 1, so 2, 3 and 4 are PID, Priority and Mem Usage. SortKey,
    // by contrast, is 0 for the "Name" column.
    for (int column : {2, 3, 4})
        window->ListView_ColumnClick(column);
    QVERIFY(!list(*window)->Sorted());
    QCOMPARE(names(*window), QStringList({"c", "a", "b"}));
}

void TestListing::rowClickEnablesKillUnlessTheNameIsBlank() {
    MemoryScope memory;
    memory.processes().add(1, QStringLiteral("worker"));
    memory.processes().add(2, QStringLiteral("   "));
    memory.processes().add(3, QString());
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    // Processes with a blank or empty name are still listed; it is just the Kill button that
    // treats them differently.
    QCOMPARE(list(*window)->Count(), 3);

    QVERIFY(clickRowNamed(*window, QStringLiteral("worker")));
    QVERIFY(killButton(*window)->isEnabled());
    QVERIFY(clickRowNamed(*window, QStringLiteral("   ")));
    QVERIFY(!killButton(*window)->isEnabled());
    // Clicking the named row again enables the button first. Without this step it would still be
    // disabled from the blank row, and the check after the empty name would prove nothing.
    QVERIFY(clickRowNamed(*window, QStringLiteral("worker")));
    QVERIFY(clickRowNamed(*window, QString()));
    QVERIFY(!killButton(*window)->isEnabled());

    // A completed listing disables it again.
    QVERIFY(clickRowNamed(*window, QStringLiteral("worker")));
    QVERIFY(listAndWait(*window));
    QVERIFY(!killButton(*window)->isEnabled());
}

// A press on one row released on another selects the second without a click on either: the
// button still follows, and a click on it then ends nothing.
void TestListing::killFollowsADragOntoABlankRow() {
    ChildOptions blank;
    // The children report three spaces as their name, so rowsNamed with the unique name could not
    // find them; the test looks them up by PID instead.
    blank.comm = "   ";
    ChildProcesses blanks(uniqueName(QStringLiteral("zk-blank-")), 2, blank);
    QVERIFY2(blanks.isValid(), qPrintable(blanks.errorString()));
    auto window = shownWindow(QHostInfo::localHostName());
    QVERIFY(listAndWait(*window));

    toolkit::ListView* view = list(*window);
    const toolkit::ListItem* target = view->FindKey(QStringLiteral("Handle:%1").arg(blanks.pid(0)));
    QVERIFY(target);
    int row = 0;
    // Compares addresses, not texts, since several rows may have blank names. The loop needs no
    // bound because the target was just found in this same view.
    while (&view->Item(row) != target)
        ++row;
    // A neighbour whose name is not blank, so that both rows are in sight.
    int from = row > 0 ? row - 1 : row + 1;
    // The row above may itself be blank, for example the other child. With the target in row 5,
    // row 4 is tried first and row 6 is taken if row 4 is blank. For a target in row 0 the choice
    // is row 1 either way.
    if (view->Item(from).Text().trimmed().isEmpty())
        from = row + 1;
    // Stops the test when no usable neighbour was found, as the drag would otherwise start on a
    // blank row or outside the list.
    QVERIFY(from < view->Count() && !view->Item(from).Text().trimmed().isEmpty());
    const QModelIndex start = view->model()->index(from, 0);
    const QModelIndex end = view->model()->index(row, 0);
    // Must come before the calls to visualRect, whose results depend on the scroll position.
    // Scrolling later would send the mouse events to other rows.
    view->scrollTo(end);
    QWidget* viewport = view->viewport();

    // Enables the button first, so that finding it disabled after the drag shows that it followed
    // the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view->visualRect(start).center());
    QVERIFY(killButton(*window)->isEnabled());
    QTest::mousePress(viewport, Qt::LeftButton, {}, view->visualRect(start).center());
    QTest::mouseMove(viewport, view->visualRect(end).center());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, view->visualRect(end).center());
    QCOMPARE(view->SelectedItem(), target);
    QVERIFY(!killButton(*window)->isEnabled());

    QTest::mouseClick(killButton(*window), Qt::LeftButton);
    // A termination started by mistake would need a moment to show. After the pause both children
    // must still run and the lights must not have moved.
    QTest::qWait(200);
    QCOMPARE(blanks.runningCount(), 2);
    QCOMPARE(lights(*window), Idle);

    // Back on a named row it is enabled again, and clearing the list disables it at once.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view->visualRect(start).center());
    QVERIFY(killButton(*window)->isEnabled());
    view->Clear();
    QVERIFY(!killButton(*window)->isEnabled());
}

void TestListing::emptyBoxAsksForAComputerName() {
    MemoryScope memory;
    memory.processes().add(1, QStringLiteral("kept"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    QVERIFY(clickRowNamed(*window, QStringLiteral("kept")));
    // A listing that went ahead would reset these lights to Idle, so finding Working afterwards
    // shows that the click stopped at the message.
    setLights(*window, Working);
    // The earlier listing has already bound, so the count is taken here as a base and must not
    // grow.
    const int binds = memory.processes().bindCount();

    control<QLineEdit>(*window, QStringLiteral("Text1"))->clear();
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    answers.then(ModalAnswers::click(QMessageBox::Ok));
    window->Command3_Click();

    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].text, QStringLiteral("Please enter a Computername"));
    QCOMPARE(answers.seen[0].title, QStringLiteral("ZarvikV1"));
    QCOMPARE(answers.seen[0].buttons, QStringList({"OK"}));
    QCOMPARE(rowsNamed(*window, QStringLiteral("kept")).size(), 1);
    QCOMPARE(lights(*window), Working);
    QVERIFY(killButton(*window)->isEnabled());
    QCOMPARE(toolkit::mousePointer(window.get()), toolkit::MousePointer::Default);
    QCOMPARE(memory.processes().bindCount(), binds);
    // Completion would arrive later through the event loop, so its absence can be judged only
    // after giving it time.
    QTest::qWait(100);
    QCOMPARE(completed.size(), 0);
}

void TestListing::badComputerNamesLeaveAnEmptyListAndSayWhy_data() {
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("marker");
    // Each shell or SSH form would create the marker file if anything ran it.
    QTest::newRow("unreachable") << "zarvik-no-such-host.invalid"
                                 << "";
    // Three spaces are not the same as an empty box: they do not bring the request to enter a name
    // but go on to the bind and fail there with an error.
    QTest::newRow("blanks") << "   "
                            << "";
    QTest::newRow("ssh option") << "-oProxyCommand=touch MARKER"
                                << "MARKER";
    QTest::newRow("shell command") << "host;touch MARKER"
                                   << "MARKER";
    QTest::newRow("substitution") << "$(touch MARKER)"
                                  << "MARKER";
    QTest::newRow("backquotes") << "`touch MARKER`"
                                << "MARKER";
    QTest::newRow("user and option") << "root@-oProxyCommand=touch MARKER"
                                     << "MARKER";
}

// A computer that cannot be bound leaves the list empty and the lights as they were, and one
// box says why: no enumeration ran, so no completion follows.
void TestListing::badComputerNamesLeaveAnEmptyListAndSayWhy() {
    QFETCH(QString, computer);
    QFETCH(QString, marker);
    QTemporaryDir scratch;
    // The path lies in a new temporary directory, so the file cannot exist beforehand, and finding
    // it at the end would mean that the text in the box had been executed.
    const QString markerPath = scratch.filePath(QStringLiteral("made"));
    computer.replace(QStringLiteral("MARKER"), markerPath);

    // The window outlives the MemoryScope in the block below. Once that scope has ended, the bad
    // name goes to the provider used outside it, while the list still holds the earlier row.
    auto window = shownWindow(QStringLiteral("memhost"));
    {
        // Rows of an earlier listing, and lights as a termination leaves them.
        MemoryScope memory;
        memory.processes().add(1, QStringLiteral("earlier"));
        QVERIFY(listAndWait(*window));
    }
    setLights(*window, Working);
    control<QLineEdit>(*window, QStringLiteral("Text1"))->setText(computer);

    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    int pointerAtBox = -1;
    answers.then([&](QWidget* modal) {
        // Read while the box is open: the hourglass of the failed bind must be gone before the
        // message appears, not just after it is closed.
        pointerAtBox = toolkit::mousePointer(window.get());
        modal->close();
    });
    window->Command3_Click();
    // Leaves time for a late completion or a second box, either of which would break the counts
    // below.
    QTest::qWait(300);

    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.unexpected, 0);
    const SeenModal& box = answers.seen.front();
    QCOMPARE(box.objectName, QStringLiteral("MsgBox"));
    QCOMPARE(box.title, QStringLiteral("ZarvikV1"));
    QCOMPARE(box.buttons, QStringList({"OK"}));
    // The message needs some text and an eight-digit code that starts with 8, the mark of a
    // failure code. "[0x80041003]" matches, while a short code such as "[0x5]" does not.
    QVERIFY2(QRegularExpression(QStringLiteral("^Error: .+ \\[0x8[0-9A-F]{7}\\]$"))
                 .match(box.text)
                 .hasMatch(),
             qPrintable(box.text));
    QCOMPARE(box.lights, Working);
    QCOMPARE(pointerAtBox, toolkit::MousePointer::Default);
    // The earlier row is gone although nothing replaced it, so the list is emptied even when the
    // bind fails.
    QCOMPARE(list(*window)->Count(), 0);
    QCOMPARE(toolkit::mousePointer(window.get()), toolkit::MousePointer::Default);
    QCOMPARE(lights(*window), Working);
    QCOMPARE(completed.size(), 0);
    QVERIFY(!QFileInfo::exists(markerPath));
}

void TestListing::hourglassShowsWhileBinding() {
    auto processes = std::make_shared<MemoryProcesses>();
    processes->add(1, QStringLiteral("one"));
    auto recorder = std::make_shared<PointerAtBind>(processes);
    // The recorder replaces the provider for as long as this object lives, so it is declared
    // before the window and outlives it.
    zarvik::wmi::ScopedProviderOverride scope(recorder);
    auto window = shownWindow(QStringLiteral("memhost"));
    recorder->window = window.get();
    window->Command3_Click();
    // Checked straight after the click without waiting, which requires the bind to happen inside
    // the click handler. The pointer is back to its default as soon as the handler returns, so the
    // hourglass covers the bind and does not depend on the listing's completion.
    QCOMPARE(recorder->pointers, QList<int>({toolkit::MousePointer::Hourglass}));
    QCOMPARE(toolkit::mousePointer(window.get()), toolkit::MousePointer::Default);
}

// A null priority or memory size does not drop the row, and its cell is left empty instead of
// showing "0" or "0 K". The other cell of each row is filled as usual, 2048 bytes giving "2 K".
void TestListing::nullCellsStayEmpty() {
    MemoryScope memory;
    memory.processes().add(7, QStringLiteral("no-priority"), QVariant(), quint64(2048));
    memory.processes().add(8, QStringLiteral("no-memory"), qint64(13), QVariant());
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    QCOMPARE(rows(*window),
             QList<QStringList>({{"no-priority", "7", "", "2 K"}, {"no-memory", "8", "13", ""}}));
    QVERIFY(list(*window)->FindKey(QStringLiteral("Handle:7")));
}

void TestListing::memUsageShowsKilobytes_data() {
    QTest::addColumn<QVariant>("workingSet");
    QTest::addColumn<QString>("cell");
    QTest::newRow("3 MB") << QVariant(quint64(3145728)) << "3072 K";
    // 1536 / 1024 = 1.5: the size is neither rounded nor cut to whole kilobytes. The next row
    // expects the same result when the number arrives as text.
    QTest::newRow("fraction") << QVariant(quint64(1536)) << "1.5 K";
    QTest::newRow("numeric text") << QVariant(QStringLiteral("1536")) << "1.5 K";
    // 1099511627776 bytes do not fit in 32 bits. Divided by 1024 they give 1073741824, which must
    // appear without separators or an exponent.
    QTest::newRow("no grouping") << QVariant(quint64(1099511627776)) << "1073741824 K";
    // Zero is a value, unlike null, so the cell reads "0 K" and is not empty.
    QTest::newRow("zero") << QVariant(qint64(0)) << "0 K";
}

void TestListing::memUsageShowsKilobytes() {
    QFETCH(QVariant, workingSet);
    QFETCH(QString, cell);
    MemoryScope memory;
    memory.processes().add(1, QStringLiteral("one"), qint64(8), workingSet);
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    // If the row or cell is missing, value() returns an empty string, so the comparison fails
    // without reading outside the list.
    QCOMPARE(rows(*window).value(0).value(3), cell);
}

void TestListing::failedEnumerationShowsItsFailure_data() {
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");
    QTest::newRow("access denied") << quint32(0x80041003) << "Access denied"
                                   << "Error: Access denied [0x80041003]";
    // The code is written in hexadecimal without leading zeros, so 0x5 stays "0x5".
    QTest::newRow("small code") << quint32(0x5) << "Lost the session"
                                << "Error: Lost the session [0x5]";
    // With an empty description the message falls back to a text that belongs to the code itself.
    QTest::newRow("no description") << quint32(0x80041001) << ""
                                    << "Error: Generic failure [0x80041001]";
}

void TestListing::failedEnumerationShowsItsFailure() {
    QFETCH(quint32, code);
    QFETCH(QString, description);
    QFETCH(QString, message);
    MemoryScope memory;
    for (int pid = 1; pid <= 4; ++pid)
        memory.processes().add(pid, QStringLiteral("p%1").arg(pid));
    // The enumeration delivers two objects and then fails. Of the four processes p1 and p2
    // therefore stay in the list, and p3 and p4 never arrive.
    memory.processes().provider().setEnumerationFailure(2, WbemError(code, description));
    auto window = shownWindow(QStringLiteral("memhost"));
    setLights(*window, Working);

    // A failure raised and dropped earlier must not be what the message shows.
    toolkit::ResumeNext<WbemError>([] { throw WbemError::fromCode(WbemCode::NotFound, "stale"); });
    QList<int> pointerAtBox;
    ModalAnswers answers(lightsOf(window.get()));
    // Each opening of the box adds an entry, so the one-element list expected below checks the
    // pointer and also that the answer ran once.
    answers.then([&](QWidget* modal) {
        pointerAtBox.append(toolkit::mousePointer(window.get()));
        ModalAnswers::click(QMessageBox::Ok)(modal);
    });
    QVERIFY(listAndWait(*window));

    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].text, message);
    QCOMPARE(answers.seen[0].title, QStringLiteral("ZarvikV1"));
    QCOMPARE(answers.seen[0].buttons, QStringList({"OK"}));
    // The box comes after the completion's resets.
    QCOMPARE(answers.seen[0].lights, Idle);
    QCOMPARE(pointerAtBox, QList<int>({toolkit::MousePointer::Default}));
    QCOMPARE(names(*window), QStringList({"p1", "p2"}));
    QVERIFY(!killButton(*window)->isEnabled());
}

void TestListing::unreadableProcessesAreLeftOut() {
    MemoryScope memory;
    memory.processes().add(1, QStringLiteral("first"));
    zarvik::test::MemoryObject unreadable;
    unreadable.className = QStringLiteral("Win32_Process");
    unreadable.properties = {
        {"Handle", "2"}, {"Name", "hidden"}, {"Priority", 8}, {"WorkingSetSize", 4096}};
    // The property has a value, but reading it fails, which is a different case from a null value:
    // the whole row is left out.
    unreadable.failingProperties = {QStringLiteral("Name")};
    memory.processes().addObject(unreadable);
    // A memory size that is neither null nor a number also costs the process its row, whereas a
    // null one would leave just the cell empty.
    memory.processes().add(3, QStringLiteral("no number"), qint64(8), QStringLiteral("lots"));
    memory.processes().add(4, QStringLiteral("fourth"));
    // The row's key is built from the handle, so a process without one cannot be listed, even
    // though its other properties can be read.
    zarvik::test::MemoryObject noHandle;
    noHandle.className = QStringLiteral("Win32_Process");
    noHandle.properties = {
        {"Handle", QVariant()}, {"Name", "anonymous"}, {"Priority", 8}, {"WorkingSetSize", 4096}};
    memory.processes().addObject(noHandle);
    // The same identifier twice: the first row stays.
    memory.processes().add(1, QStringLiteral("again"));
    memory.processes().add(5, QStringLiteral("last"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    // Three of the seven objects remain. "last" comes after every faulty one, so its presence
    // shows that a bad object is skipped and does not end the enumeration.
    QCOMPARE(names(*window), QStringList({"first", "fourth", "last"}));
}

// Another listing started while the failure box of the first is open replaces its sink; the
// first's completion then ends safely and only the second's rows stay.
void TestListing::aListingStartedFromTheFailureBoxTakesOver() {
    MemoryScope memory;
    for (int pid = 1; pid <= 3; ++pid)
        memory.processes().add(pid, QStringLiteral("p%1").arg(pid));
    memory.processes().provider().setEnumerationFailure(
        1, WbemError::fromCode(WbemCode::GenericFailure));
    auto window = shownWindow(QStringLiteral("memhost"));
    QSignalSpy completed(window.get(), &frmPrcsInfo::ListingCompleted);
    ModalAnswers answers(lightsOf(window.get()));
    answers.then([&](QWidget* modal) {
        // The planted failure has to be cleared before the second listing starts, or that listing
        // would fail as well and open a box for which no answer is queued.
        memory.processes().provider().clearFailures();
        // Runs while the first listing is still inside its completion, waiting for its box to
        // close. This nesting is the case under test: the old sink is replaced while its own code
        // is still on the call stack.
        window->Command3_Click();
        ModalAnswers::click(QMessageBox::Ok)(modal);
    });
    window->Command3_Click();
    // Both listings must report completion, the first in spite of being replaced. Its p1 must not
    // remain beside the p1 of the second.
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 60000);
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(names(*window), QStringList({"p1", "p2", "p3"}));
}

QTEST_MAIN(TestListing)
#include "test_listing.moc"
