// The main window's layout, timers, mode letter, lights and its Exit, Settings and About
// buttons.
#include "platform/toolkit/application.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/shape.h"
#include "platform/toolkit/twips.h"
#include "state/module1.h"
#include "ui/main/activity_lights.h"
#include "window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zarvik::test;
using namespace zarvik;
using namespace zarvik::ui;

// Checks the main window as built, as loaded and in use. Layout tests read a window that was never
// shown, while the others show it, because loading starts the deferred step that fills in the mode
// letter and host name. Timer handlers are mostly called directly, and three tests let the real
// timers run to check delays or that a step is not repeated. The shared environment counts
// requests to end the program, so the Exit and close tests can go on afterwards. Each test starts
// from the state that init() restores.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before the first init, whatever the order of declaration, so the
    // environment exists by the time it is reset here.
    void init() { environment_->reset(); }
    void initTestCase() { environment_ = std::make_unique<WindowTestEnvironment>(); }
    void cleanupTestCase() { environment_.reset(); }

    void windowHasItsCaptionSizeAndBorder();
    void controlsSitInTheirPlaces_data();
    void controlsSitInTheirPlaces();
    void labelsAlignAndFrameAsLaidOut_data();
    void labelsAlignAndFrameAsLaidOut();
    void listHasItsFourColumns();
    void focusStartsOnGetProcessesAndFollowsTheOrder();
    void stateAtLoad();
    void deferredStartStepSetsLetterAndHostName_data();
    void deferredStartStepSetsLetterAndHostName();
    void deferredStartStepRunsHalfASecondAfterLoad();
    void countLabelFollowsTheList();
    void countLabelKeepsALongCountInSight();
    void countLabelStartsAfterOneSecond();
    void lightsSayWhatTheyShow();
    void exitEndsAtOnceWithoutUnloading();
    void closeBoxEndsTheProgram();
    void settingsSetsTheModeLetterWhenItCloses();
    void aboutIsShownModally();

private:
    std::unique_ptr<WindowTestEnvironment> environment_;
};

void TestMainWindow::windowHasItsCaptionSizeAndBorder() {
    frmPrcsInfo window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Zarvik."));
    QCOMPARE(window.size(), toolkit::twipsSize(6570, 6795));
    // Equal minimum and maximum sizes are what keep the user from resizing the window, which the
    // fixed places of the controls rely on.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

void TestMainWindow::controlsSitInTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");

    const auto row = [](const char* name, const char* caption, QRect twips, double points,
                        bool bold) {
        // The object name doubles as the row's name, so a failure names the control at once.
        // Positions and sizes are in twips, and 0 points marks a control whose font is not
        // checked.
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption) << twips
                            << points << bold;
    };
    row("Label1", "Computer Name:", {336, 48, 2436, 228}, 9, false);
    row("Text1", "", {288, 288, 2100, 312}, 10.5, true);
    row("Command3", "Get Processes", {2460, 312, 1935, 324}, 10.5, true);
    // "P" is the caption the label is built with. The letter for the actual mode is set later, by
    // the deferred start step.
    row("lblStatusPrompt", "P", {4530, 300, 345, 330}, 12, true);
    row("Label5", "Activity status.", {5040, 24, 1164, 204}, 9, false);
    row("Label2", "Current Processes.", {312, 744, 2076, 204}, 9, false);
    row("Label3", "", {4608, 744, 1644, 204}, 9, false);
    row("ListView", "", {276, 960, 6012, 4764}, 10.5, false);
    row("cmdKillProcess", "Kill Process", {312, 5832, 6000, 324}, 10.5, true);
    row("cmdExit", "Exit", {288, 6310, 1800, 324}, 10.5, true);
    row("cmdSettings", "Settings", {2328, 6288, 1800, 324}, 10.5, true);
    row("cmdAbout", "About", {4464, 6288, 1800, 324}, 10.5, true);
    row("Shape3", "", {4944, 264, 492, 324}, 0, false);
    row("Shape2", "", {5376, 264, 492, 324}, 0, false);
    row("Shape1", "", {5808, 264, 492, 324}, 0, false);
}

void TestMainWindow::controlsSitInTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    QFETCH(double, points);
    QFETCH(bool, bold);

    // The window is not shown, so the places, captions and fonts must already be set by the
    // constructor.
    frmPrcsInfo window;
    auto* widget = control<QWidget>(window, name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), &window);
    // The expected place goes through the toolkit's own conversion, so rounding from twips to
    // pixels is the same on both sides.
    QCOMPARE(widget->geometry(),
             toolkit::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    // The type of the control decides which text is compared. The list and the shapes match none
    // of these casts, so their empty caption in the table is not checked.
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), caption);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QCOMPARE(button->text(), caption);
        // No button is the window's default button.
        QVERIFY(!button->isDefault());
    }
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(box->text(), caption);
    if (points > 0) {
        QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
        QCOMPARE(widget->font().pointSizeF(), points);
        QCOMPARE(widget->font().bold(), bold);
    }
}

void TestMainWindow::labelsAlignAndFrameAsLaidOut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<bool>("framed");
    QTest::newRow("Label1") << "Label1" << int(Qt::AlignLeft) << false;
    QTest::newRow("lblStatusPrompt") << "lblStatusPrompt" << int(Qt::AlignHCenter) << true;
    QTest::newRow("Label5") << "Label5" << int(Qt::AlignHCenter) << false;
    QTest::newRow("Label2") << "Label2" << int(Qt::AlignLeft) << false;
    QTest::newRow("Label3") << "Label3" << int(Qt::AlignRight) << false;
}

void TestMainWindow::labelsAlignAndFrameAsLaidOut() {
    QFETCH(QString, name);
    QFETCH(int, horizontal);
    QFETCH(bool, framed);
    frmPrcsInfo window;
    auto* label = control<QLabel>(window, name);
    // The mask drops the vertical part of the alignment, which this test leaves open.
    QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), horizontal);
    QCOMPARE(label->frameShape() == QFrame::Box, framed);
}

void TestMainWindow::listHasItsFourColumns() {
    frmPrcsInfo window;
    auto* list = control<toolkit::ListView>(window, QStringLiteral("ListView"));
    const QStringList headings = {"Name", "PID", "Priority", "Mem Usage"};
    const QList<int> widths = {2300, 900, 826, 1475};
    QCOMPARE(list->columnCount(), 4);
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(), headings[column]);
        // The widths add up to 2300 + 900 + 826 + 1475 = 5501 twips, which leaves 511 of the
        // list's 6012. A wider column can use up that rest and bring a horizontal scroll bar.
        QCOMPARE(list->header()->sectionSize(column), toolkit::twips(widths[column]));
        const int alignment =
            list->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        QCOMPARE(alignment & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    }
    QCOMPARE(list->Count(), 0);
}

void TestMainWindow::focusStartsOnGetProcessesAndFollowsTheOrder() {
    frmPrcsInfo window;
    window.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.focusWidget(), control<QWidget>(window, QStringLiteral("Command3")));

    // Kill Process takes the focus only while it is enabled.
    control<QWidget>(window, QStringLiteral("cmdKillProcess"))->setEnabled(true);
    QStringList order;
    QWidget* widget = control<QWidget>(window, QStringLiteral("Command3"));
    // The focus chain is a ring, so the walk starts at Command3 and ends when it comes back there.
    // The body runs before the test, as the start would otherwise end the loop at once.
    do {
        // The chain also holds widgets that the Tab key passes over, such as labels or disabled
        // buttons. These conditions keep just the ones where the focus can stop.
        if (widget->focusPolicy() & Qt::TabFocus && widget->isEnabled() &&
            widget->window() == &window && widget != &window)
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != control<QWidget>(window, QStringLiteral("Command3")));
    // The order does not follow the layout: About comes before Settings although it stands to the
    // right of it.
    QCOMPARE(order, QStringList({"Command3", "cmdKillProcess", "Text1", "ListView", "cmdExit",
                                 "cmdAbout", "cmdSettings"}));
}

void TestMainWindow::stateAtLoad() {
    frmPrcsInfo window;
    QCOMPARE(window.findChild<toolkit::IntervalTimer*>("Timer1")->Interval(), 1000);
    // An interval of 0 means that the timer is off. Timer2 is switched on by loading the window,
    // so the deferred step cannot run for a window that was merely constructed.
    QCOMPARE(window.findChild<toolkit::IntervalTimer*>("Timer2")->Interval(), 0);
    window.Show();
    QCOMPARE(window.findChild<toolkit::IntervalTimer*>("Timer2")->Interval(), 500);
    QCOMPARE(window.findChild<toolkit::IntervalTimer*>("Timer3")->Interval(), 0);
    QCOMPARE(lights(window),
             QList<quint32>({LightColour::Red, LightColour::Off, LightColour::Off}));
    QCOMPARE(control<QLabel>(window, QStringLiteral("lblStatusPrompt"))->text(),
             QStringLiteral("P"));
    // The computer name is still empty here and is filled in by the deferred step, as is
    // HostName().
    QVERIFY(control<QLineEdit>(window, QStringLiteral("Text1"))->text().isEmpty());
    QVERIFY(!control<QPushButton>(window, QStringLiteral("cmdKillProcess"))->isEnabled());
    QVERIFY(control<QLabel>(window, QStringLiteral("Label3"))->text().isEmpty());
    QVERIFY(window.HostName().isEmpty());
    QCOMPARE(toolkit::mousePointer(&window), toolkit::MousePointer::Default);
}

void TestMainWindow::deferredStartStepSetsLetterAndHostName_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("letter");
    QTest::newRow("at once") << ""
                             << "N";
    // The mode is compared exactly, including case: "prompt" and "after" count, and "Prompt",
    // "AFTER" and a single space do not. An empty mode is a valid one and gives "N".
    QTest::newRow("prompt") << "prompt"
                            << "P";
    QTest::newRow("after") << "after"
                           << "A";
    // Any other text leaves the start caption.
    QTest::newRow("Prompt") << "Prompt"
                            << "P";
    QTest::newRow("AFTER") << "AFTER"
                           << "P";
    QTest::newRow("blank") << " "
                           << "P";
}

void TestMainWindow::deferredStartStepSetsLetterAndHostName() {
    QFETCH(QString, mode);
    QFETCH(QString, letter);
    // Set before the window is created, so the mode is in place whenever the window comes to read
    // it.
    Module1::KillMode = mode;
    frmPrcsInfo window;
    window.Show();
    // A name typed before the deferred step has run is overwritten by the local host name.
    control<QLineEdit>(window, QStringLiteral("Text1"))->setText(QStringLiteral("typed early"));
    window.Timer2_Timer();
    // The step switches off its own timer. If it did not, it would run again and replace whatever
    // the user had typed by then.
    QCOMPARE(window.findChild<toolkit::IntervalTimer*>("Timer2")->Interval(), 0);
    QCOMPARE(control<QLabel>(window, QStringLiteral("lblStatusPrompt"))->text(), letter);
    QCOMPARE(window.HostName(), QHostInfo::localHostName());
    QCOMPARE(control<QLineEdit>(window, QStringLiteral("Text1"))->text(),
             QHostInfo::localHostName());
}

void TestMainWindow::deferredStartStepRunsHalfASecondAfterLoad() {
    Module1::KillMode = QString();
    frmPrcsInfo window;
    QElapsedTimer elapsed;
    // The clock starts before Show, so the measured time cannot be shorter than the timer's own
    // wait. The limit of 490 leaves 10 ms below the interval of 500.
    elapsed.start();
    window.Show();
    auto* box = control<QLineEdit>(window, QStringLiteral("Text1"));
    auto* letter = control<QLabel>(window, QStringLiteral("lblStatusPrompt"));
    QTRY_COMPARE_WITH_TIMEOUT(letter->text(), QStringLiteral("N"), 10000);
    QVERIFY2(elapsed.elapsed() >= 490, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(box->text(), QHostInfo::localHostName());
    // It runs once.
    box->setText(QStringLiteral("later"));
    // 700 ms is longer than one interval, so a second run would have put the host name back over
    // "later".
    QTest::qWait(700);
    QCOMPARE(box->text(), QStringLiteral("later"));
}

void TestMainWindow::countLabelFollowsTheList() {
    MemoryScope memory;
    for (int pid = 1; pid <= 3; ++pid)
        memory.processes().add(pid, QStringLiteral("p%1").arg(pid));
    auto window = shownWindow(QStringLiteral("memhost"));
    auto* count = control<QLabel>(*window, QStringLiteral("Label3"));
    // The first tick shows 0 before a listing, and the label changes to 3 when the handler runs
    // again after it. The listing does not have to update the label itself.
    window->Timer1_Timer();
    QCOMPARE(count->text(), QStringLiteral("Total Processes: 0"));
    QVERIFY(listAndWait(*window));
    window->Timer1_Timer();
    QCOMPARE(count->text(), QStringLiteral("Total Processes: 3"));
    // A short count leaves the label exactly in its place; the next test covers a text too long
    // for it.
    QCOMPARE(count->geometry(), toolkit::twipsRect(4608, 744, 1644, 204));
}

void TestMainWindow::countLabelKeepsALongCountInSight() {
    MemoryScope memory;
    // The processes share a name but have different PIDs. The PID must be unique, as a repeated
    // one would be left out of the list and lower the count.
    for (int pid = 1; pid <= 12345; ++pid)
        memory.processes().add(pid, QStringLiteral("p"));
    auto window = shownWindow(QStringLiteral("memhost"));
    QVERIFY(listAndWait(*window));
    window->Timer1_Timer();
    auto* count = control<QLabel>(*window, QStringLiteral("Label3"));
    QCOMPARE(count->text(), QStringLiteral("Total Processes: 12345"));
    const QRect place = toolkit::twipsRect(4608, 744, 1644, 204);
    // The label may grow to the left alone: its right edge, top and height stay where the layout
    // put them. As its text is aligned right, the end of the number does not move.
    QCOMPARE(count->geometry().right(), place.right());
    QCOMPARE(count->geometry().top(), place.top());
    QCOMPARE(count->height(), place.height());
    // Measured with the label's own font, so the check holds whatever font the system really
    // supplies.
    QVERIFY(count->width() >= count->fontMetrics().horizontalAdvance(count->text()));
}

void TestMainWindow::countLabelStartsAfterOneSecond() {
    frmPrcsInfo window;
    QElapsedTimer elapsed;
    elapsed.start();
    window.Show();
    auto* count = control<QLabel>(window, QStringLiteral("Label3"));
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("Total Processes: 0"), 10000);
    // The label is empty until the first tick of Timer1, whose interval is 1000 ms. As with the
    // start step, the clock began before Show and 10 ms of tolerance are allowed.
    QVERIFY2(elapsed.elapsed() >= 990, qPrintable(QString::number(elapsed.elapsed())));
}

void TestMainWindow::lightsSayWhatTheyShow() {
    frmPrcsInfo window;
    // The accessible name must give colour and state in words, as the coloured shapes alone say
    // nothing to a screen reader. A new window has red on and the other two off.
    QCOMPARE(control<QWidget>(window, QStringLiteral("Shape3"))->accessibleName(),
             QStringLiteral("Red light on"));
    QCOMPARE(control<QWidget>(window, QStringLiteral("Shape2"))->accessibleName(),
             QStringLiteral("Yellow light off"));
    QCOMPARE(control<QWidget>(window, QStringLiteral("Shape1"))->accessibleName(),
             QStringLiteral("Green light off"));
}

void TestMainWindow::exitEndsAtOnceWithoutUnloading() {
    frmPrcsInfo window;
    window.Show();
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("cmdExit")), Qt::LeftButton);
    // The environment records the request to end instead of carrying it out, which is why the test
    // can still look at the window. Exit asks for the end without closing the window first, so it
    // stays loaded.
    QCOMPARE(environment_->endCount(), 1);
    QVERIFY(window.IsLoaded());
}

void TestMainWindow::closeBoxEndsTheProgram() {
    frmPrcsInfo window;
    window.Show();
    QVERIFY(window.close());
    // Closing the window also asks for the end exactly once, but here the window is unloaded too,
    // in contrast to the Exit button.
    QCOMPARE(environment_->endCount(), 1);
    QVERIFY(!window.IsLoaded());
}

void TestMainWindow::settingsSetsTheModeLetterWhenItCloses() {
    frmPrcsInfo window;
    window.Show();
    // Run by hand so that the letter is "N" before the dialog opens. Otherwise it would still be
    // "P", and the later change would have a different starting point.
    window.Timer2_Timer();
    auto* letter = control<QLabel>(window, QStringLiteral("lblStatusPrompt"));
    QCOMPARE(letter->text(), QStringLiteral("N"));
    // The dialog is closed with its close box, which stores nothing; the letter is set again
    // from the mode as it then stands.
    ModalAnswers answers(lightsOf(&window));
    // The mode is changed while the dialog is open, so "A" can appear only if the window reads the
    // mode again after the dialog has closed.
    answers.then([](QWidget* modal) {
        Module1::KillMode = QStringLiteral("after");
        modal->close();
    });
    // Returns after the queued answer has closed the dialog, so the letter can be checked without
    // waiting.
    window.cmdSettings_Click();
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].objectName, QStringLiteral("frmSettings"));
    QCOMPARE(letter->text(), QStringLiteral("A"));
    // No dialog may remain among the window's children; otherwise each use of the button would
    // leave another one behind.
    QVERIFY(!window.findChild<QWidget*>(QStringLiteral("frmSettings")));
}

void TestMainWindow::aboutIsShownModally() {
    frmPrcsInfo window;
    window.Show();
    ModalAnswers answers(lightsOf(&window));
    // Queued before the click, because the click does not return while the modal window is open.
    answers.then(ModalAnswers::closeBox());
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("cmdAbout")), Qt::LeftButton);
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].objectName, QStringLiteral("frmAbout"));
    QVERIFY(!window.findChild<QWidget*>(QStringLiteral("frmAbout")));
    // Closing this dialog must not count as closing the main window, which would ask for the
    // program to end.
    QCOMPARE(environment_->endCount(), 0);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
