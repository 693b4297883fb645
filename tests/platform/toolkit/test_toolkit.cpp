/*
 * Checks the toolkit's widgets and helpers through what a user, an assistive tool or a calling
 * handler gets from them: painted pixels, row order, selection, focus, accessible names, answers
 * and exceptions. Tests of form behaviour build a RecordingForm, whose overridden handlers log the
 * order of load and unload. Modal calls block, so what must happen while one is open is queued
 * beforehand, either with a zero timer or as answers in ModalAnswers. The default message box
 * title and the end handler belong to the process, not to an object, so a value set by one test is
 * still there for the next unless it is replaced.
 */
#include "platform/toolkit/application.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/resume_next.h"
#include "platform/toolkit/shape.h"
#include "platform/toolkit/twips.h"
#include "support/modal_answers.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>

using namespace zarvik::toolkit;

using zarvik::test::ModalAnswers;

namespace {

// A form that records its life cycle.
class RecordingForm : public Form {
public:
    using Form::Form;
    // The handlers that ran, in order, with the unload mode written behind QueryUnload.
    QStringList events;
    // Copied into cancel by Form_QueryUnload; true keeps the form open, and Form_Unload is then
    // not reached.
    bool refuseUnload = false;
    // A child of the form, created with it and thus before Form_Load can run; its interval is 0
    // until a test sets one.
    IntervalTimer* timer = new IntervalTimer(this, QStringLiteral("Timer1"));

protected:
    void Form_Load() override { events << QStringLiteral("Load"); }
    // Runs before Form_Unload. The mode tells who asked: 0 for closing the window, 1 for a call of
    // Unload().
    void Form_QueryUnload(bool& cancel, int mode) override {
        events << QStringLiteral("QueryUnload %1").arg(mode);
        cancel = refuseUnload;
    }
    void Form_Unload(bool&) override { events << QStringLiteral("Unload"); }
};

// The interface belongs to Qt's own cache, so callers must not delete it.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// A list of three rows.
struct ThreeRowList {
    // The list has no parent and lives as a member, so it goes when the struct does. Rows 0, 1 and
    // 2 have the keys k1, k2 and k3; sub-item 1 is the second column, since the first column holds
    // the row's text.
    ThreeRowList() : list(nullptr, QStringLiteral("ListView")) {
        list.addColumnHeader(QStringLiteral("Name"), 2300);
        list.addColumnHeader(QStringLiteral("PID"), 900);
        list.Add(QStringLiteral("k1"), QStringLiteral("one")).setSubItem(1, QStringLiteral("1"));
        list.Add(QStringLiteral("k2"), QStringLiteral("  ")).setSubItem(1, QStringLiteral("2"));
        list.Add(QStringLiteral("k3"), QStringLiteral("three")).setSubItem(1, QStringLiteral("3"));
    }
    ListView list;
};

// What a control looks like now, as the screen shows it.
QImage looks(QWidget* widget) {
    return widget->grab().toImage();
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot of the same name, which then runs once per row.
class TestToolkit : public QObject {
    Q_OBJECT

private slots:
    void twipsConvertAtFifteenToAPixel();
    void shapeKeepsBlueGreenRedValues_data();
    void shapeKeepsBlueGreenRedValues();
    void paintedShapeLeavesItsBoxEdgesToTheForm_data();
    void paintedShapeLeavesItsBoxEdgesToTheForm();
    void overlongCaptionShowsOnlyWholeLines_data();
    void overlongCaptionShowsOnlyWholeLines();
    void intervalZeroIsIdleAndSettingStarts();
    void formLoadsOnceAndReportsUnloadModes();
    void formRefusingUnloadStaysOpen();
    void modalShowReturnsWhenUnloadedAndStopsTimers();
    void centredFormStaysOnItsOwnersScreen();
    void listViewRejectsDuplicateKeys();
    void listViewSortsByTextIgnoringCase();
    void listViewKeepsSelectionAcrossSorting();
    void listViewKeepsRowsSortedBySubItem();
    void listViewClearDropsSelection();
    void listViewTakesARowSelectedThroughItsTableInterface();
    void listViewSelectsWithTheKeyboard();
    void focusShows_data();
    void focusShows();
    void formIsAFrameOrADialogToAssistiveTools_data();
    void formIsAFrameOrADialogToAssistiveTools();
    void messageBoxNamesItsParts_data();
    void messageBoxNamesItsParts();
    void messageBoxAnswers_data();
    void messageBoxAnswers();
    void messageBoxWithoutTitleTakesTheOneSetAtStart();
    void resumeNextSkipsOnlyFailuresByDesign();
    void endCallsTheHandlerInTests();
    void commandButtonTakesEnterOnlyWhenFocused();
};

// Division by 15 rounds to the nearest pixel: 336 twips are 22.4 and give 22, while 7 twips are
// 0.47 and give 0, and 8 are 0.53 and give 1.
void TestToolkit::twipsConvertAtFifteenToAPixel() {
    QCOMPARE(twipsSize(6570, 6795), QSize(438, 453));
    QCOMPARE(twipsRect(336, 48, 2436, 228), QRect(22, 3, 162, 15));
    QCOMPARE(twips(7), 0);
    QCOMPARE(twips(8), 1);
}

void TestToolkit::shapeKeepsBlueGreenRedValues_data() {
    QTest::addColumn<quint32>("bgr");
    QTest::addColumn<QColor>("color");
    // Red sits in the lowest byte. Read as red-green-blue, this value would be blue and the next
    // one cyan; the two rows after them read the same both ways and would not show a swap.
    QTest::newRow("red") << quint32(0x0000FF) << QColor(255, 0, 0);
    QTest::newRow("yellow") << quint32(0x00FFFF) << QColor(255, 255, 0);
    QTest::newRow("light green") << quint32(0x80FF80) << QColor(128, 255, 128);
    QTest::newRow("light grey") << quint32(0xC0C0C0) << QColor(192, 192, 192);
}

void TestToolkit::shapeKeepsBlueGreenRedValues() {
    QFETCH(quint32, bgr);
    QFETCH(QColor, color);
    QWidget parent;
    Shape shape(&parent, QStringLiteral("Shape1"));
    shape.setGeometry(0, 0, 24, 24);
    shape.setBackColor(bgr);
    // The number comes back exactly as it was set; the conversion to a QColor is a separate step,
    // in toColor.
    QCOMPARE(shape.BackColor(), bgr);
    QCOMPARE(Shape::toColor(shape.BackColor()), color);
    // What the user sees: the circle is filled with that colour.
    const QImage painted = shape.grab().toImage();
    QCOMPARE(painted.pixelColor(painted.rect().center()), color);
}

void TestToolkit::paintedShapeLeavesItsBoxEdgesToTheForm_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("leftEdgeIsBackground");
    QTest::newRow("circle") << int(Shape::Kind::Circle) << true;
    // An oval fills its box, so its outline runs through the middle of the box's left edge.
    QTest::newRow("oval") << int(Shape::Kind::Oval) << false;
}

// Painted the way the main window's lights are: a 492 x 324 box, red, on a form.
void TestToolkit::paintedShapeLeavesItsBoxEdgesToTheForm() {
    // The box becomes 33 x 22 pixels (32.8 and 21.6 rounded). A circle is as wide as the box is
    // high, 22, which leaves 5.5 pixels of the form's background on either side.
    QFETCH(int, kind);
    QFETCH(bool, leftEdgeIsBackground);
    RecordingForm form;
    form.resize(twipsSize(1500, 900));
    auto* shape = new Shape(&form, QStringLiteral("Shape3"), Shape::Kind(kind));
    shape->setGeometry(twipsRect(300, 264, 492, 324));
    shape->setBackColor(0x0000FF);
    // Grabs the form, not the shape, because the point is what shows of the form behind the shape;
    // grab() draws it without its being shown.
    const QImage image = form.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Takes a point in the form's logical pixels and reads the device pixel there: at a ratio of
    // 2, the point (20, 29) is read at (40, 58).
    const auto pixel = [&](QPointF at) {
        return image.pixelColor(QPoint(int(at.x() * ratio), int(at.y() * ratio)));
    };
    const QRect box = shape->geometry();
    const QColor background = form.palette().color(QPalette::Window);
    // Halfway down the left edge, where an oval that fills the box touches it and a centred circle
    // does not reach.
    const QColor leftEdge = pixel(QPointF(box.left(), box.top() + box.height() / 2.0));
    QCOMPARE(leftEdge == background, leftEdgeIsBackground);
    QCOMPARE(pixel(QRectF(box).center()), QColor(255, 0, 0));
    if (Shape::Kind(kind) == Shape::Kind::Circle) {
        QCOMPARE(shape->drawnRect().width(), qreal(box.height()));
        // drawnRect is in the shape's own coordinates, so it is compared with rect() and not with
        // the geometry in the form.
        QCOMPARE(shape->drawnRect().center(), QRectF(shape->rect()).center());
    }
}

void TestToolkit::overlongCaptionShowsOnlyWholeLines_data() {
    QTest::addColumn<int>("height");  // twips
    QTest::addColumn<int>("lines");   // that the height holds whole
    // 288 twips are 19 pixels and 528 are 35, after rounding.
    QTest::newRow("one line high") << 288 << 1;
    QTest::newRow("two lines high") << 528 << 2;
}

// A caption four lines long in a label with room for fewer: below the last whole line, the
// label shows nothing but the form's background, where a wrapped caption would show the top of
// the next line.
void TestToolkit::overlongCaptionShowsOnlyWholeLines() {
    QFETCH(int, height);
    QFETCH(int, lines);
    RecordingForm form;
    form.resize(twipsSize(4000, 1200));
    const QString caption = QStringLiteral(
        "Debian GNU/Linux 12 (bookworm) [6.1.0-28-amd64] ServicePack 0.0  Build: #1 SMP "
        "PREEMPT_DYNAMIC Debian 6.1.119-1 (2024-11-22) and then some more words to wrap");
    QLabel* label = zarvik::toolkit::label(&form, QStringLiteral("lblWinName"), caption,
                                           {100, 100, 3000, height}, arialFont(9.75));
    // Makes sure that the wrapped caption needs more height than the label has; without that, the
    // empty rows checked below would prove nothing.
    QVERIFY(label->heightForWidth(label->width()) > label->height());
    const QImage image = label->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor background = form.palette().color(QPalette::Window);
    // Counts the pixels that differ from the background between two logical rows, the second
    // excluded. At a ratio of 1.5, the band from 15 to 30 covers device rows 23 to 44; row 22 is
    // shared with the band above and is left out.
    const auto inkInRows = [&](int fromY, int toY) {
        int ink = 0;
        // Device rows wholly inside the band: at a fractional scale one row is shared.
        for (int y = int(std::ceil(fromY * ratio)); y < int(toY * ratio); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixelColor(x, y) != background;
        }
        return ink;
    };
    const int lineHeight = label->fontMetrics().height();
    QVERIFY(inkInRows(0, lineHeight) > 0);
    // The last line that fits whole must be drawn. Without this check, a label that showed only
    // its first line would pass as well.
    QVERIFY(inkInRows(lines * lineHeight - lineHeight, lines * lineHeight) > 0);
    // From the end of the last whole line to the bottom of the label, not one pixel of text may
    // show.
    QCOMPARE(inkInRows(lines * lineHeight, label->height()), 0);
    // The cut affects the drawing alone; text() still returns the whole caption.
    QCOMPARE(label->text(), caption);
}

void TestToolkit::intervalZeroIsIdleAndSettingStarts() {
    QObject owner;
    IntervalTimer timer(&owner, QStringLiteral("Timer2"));
    QSignalSpy ticks(&timer, &IntervalTimer::Timer);
    QCOMPARE(timer.Interval(), 0);
    // Long enough for a tick to show up if 0 meant "as soon as possible", as it does for a plain
    // QTimer; here it means off.
    QTest::qWait(30);
    QCOMPARE(ticks.count(), 0);
    // A one-shot deferral: the handler first sets the interval to 0.
    connect(&timer, &IntervalTimer::Timer, &timer, [&] { timer.setInterval(0); });
    // Setting an interval above 0 is enough to start the timer; there is no separate start call.
    timer.setInterval(10);
    QVERIFY(ticks.wait(2000));
    // Five more periods of 10 ms: a timer that its own handler had failed to stop would tick again
    // in this time.
    QTest::qWait(50);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(timer.Interval(), 0);
}

void TestToolkit::formLoadsOnceAndReportsUnloadModes() {
    // Load() is called twice and Show() would load too, yet one Load is recorded. Unload() hides
    // the form and reports mode 1.
    RecordingForm byCode;
    byCode.Load();
    byCode.Load();
    byCode.Show();
    QVERIFY(byCode.isVisible());
    byCode.Unload();
    QVERIFY(!byCode.isVisible());
    QCOMPARE(byCode.events, QStringList({"Load", "QueryUnload 1", "Unload"}));

    // close() stands for the window's close button. It takes the same path as Unload(), asking
    // first and then unloading, but reports mode 0; Show() alone has loaded the form.
    RecordingForm byTitleBar;
    byTitleBar.Show();
    byTitleBar.close();
    QCOMPARE(byTitleBar.events, QStringList({"Load", "QueryUnload 0", "Unload"}));
    QVERIFY(!byTitleBar.IsLoaded());
}

void TestToolkit::formRefusingUnloadStaysOpen() {
    RecordingForm form;
    // With the unload refused, close() must leave the form both visible and loaded; checking one
    // of the two would miss a form that is hidden but still loaded.
    form.refuseUnload = true;
    form.Show();
    form.close();
    QVERIFY(form.isVisible());
    QVERIFY(form.IsLoaded());
    // The refusal is asked for anew at each attempt, so a form that refused once can still be
    // unloaded later.
    form.refuseUnload = false;
    form.Unload();
    QVERIFY(!form.isVisible());
}

void TestToolkit::modalShowReturnsWhenUnloadedAndStopsTimers() {
    RecordingForm form;
    form.Load();
    // Starts the timer, so that the 0 read at the end comes from the unload and not from the
    // initial value.
    form.timer->setInterval(1000);
    // Must be queued before Show(true), which does not return until the form is unloaded; the zero
    // timer fires in the event loop that runs inside that call.
    QTimer::singleShot(0, &form, [&] { form.Unload(); });
    form.Show(true);
    QVERIFY(!form.IsLoaded());
    QCOMPARE(form.timer->Interval(), 0);
}

// A dialog wider than its owner at the screen's left edge starts at that edge, not off screen.
void TestToolkit::centredFormStaysOnItsOwnersScreen() {
    class CentredForm : public Form {
    public:
        explicit CentredForm(QWidget* owner) : Form(owner) {
            setStartUpPosition(StartUpPosition::CenterOwner);
            // 536 x 428 pixels. Centred on an owner 300 pixels wide at x = 0, whose middle is 150,
            // the dialog would start at 150 - 268 = -118.
            setClientSizeTwips(8040, 6420);
        }
    };
    QWidget owner;
    owner.setGeometry(0, 0, 300, 500);
    owner.show();
    CentredForm wide(&owner);
    wide.Show();
    const QRect screen = owner.screen()->availableGeometry();
    // Only the horizontal position is moved to the edge; vertically the dialog stays centred on
    // its owner, within one pixel for the rounding of odd and even heights.
    QCOMPARE(wide.frameGeometry().left(), screen.left());
    QVERIFY(qAbs(wide.frameGeometry().center().y() - owner.frameGeometry().center().y()) <= 1);
    wide.Unload();
}

void TestToolkit::listViewRejectsDuplicateKeys() {
    ListView list(nullptr, QStringLiteral("ListView"));
    list.addColumnHeader(QStringLiteral("Name"), 2300);
    list.addColumnHeader(QStringLiteral("PID"), 900);
    list.Add(QStringLiteral("Handle:1"), QStringLiteral("init")).setSubItem(1, QStringLiteral("1"));
    // The failed Add must leave the list as it was: still one row, with the sub-item it had.
    QVERIFY_THROWS_EXCEPTION(DuplicateKeyError,
                             list.Add(QStringLiteral("Handle:1"), QStringLiteral("other")));
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Item(0).SubItem(1), QStringLiteral("1"));
    // Two headers leave room for sub-item 1 and no more. Reading beyond it gives an empty string,
    // but writing there throws.
    QCOMPARE(list.Item(0).SubItem(2), QString());
    QVERIFY_THROWS_EXCEPTION(IndexOutOfBoundsError,
                             list.Item(0).setSubItem(2, QStringLiteral("x")));
}

void TestToolkit::listViewSortsByTextIgnoringCase() {
    ListView list(nullptr, QStringLiteral("ListView"));
    list.addColumnHeader(QStringLiteral("Name"), 2300);
    // The names arrive in mixed case: ordered by character code, Xorg and Bash would come before
    // apt.
    const QStringList arrival = {"sshd", "Xorg", "bash", "apt", "Bash", "zsh"};
    for (int i = 0; i < arrival.size(); ++i)
        list.Add(QStringLiteral("Handle:%1").arg(i), arrival[i]);
    list.setSortKey(0);
    // Sorts the rows already present; the two added afterwards must find their places on arrival,
    // without another call.
    list.setSorted(true);
    list.Add(QStringLiteral("Handle:late"), QStringLiteral("BASH"));
    list.Add(QStringLiteral("Handle:late2"), QStringLiteral("a"));
    QStringList shown;
    for (int row = 0; row < list.Count(); ++row)
        shown << list.Item(row).Text();
    // Equal names keep the order in which they arrived.
    QCOMPARE(shown, QStringList({"a", "apt", "bash", "Bash", "BASH", "sshd", "Xorg", "zsh"}));
    // The model, which the view draws from, must number its rows in the same order as Item().
    QCOMPARE(list.model()->data(list.model()->index(0, 0)).toString(), QStringLiteral("a"));
}

// Rows sorted by a sub-item arrive before it is set, as the process list adds them, and move
// when it is set or changed; the selected row goes with its row.
void TestToolkit::listViewKeepsRowsSortedBySubItem() {
    ListView list(nullptr, QStringLiteral("ListView"));
    list.addColumnHeader(QStringLiteral("Name"), 2300);
    list.addColumnHeader(QStringLiteral("PID"), 900);
    list.setSortKey(1);
    list.setSorted(true);
    // k2 and k5 share the value c to test ties, and the capital Q must land between m and x, where
    // its letter belongs regardless of case.
    const QList<QPair<QString, QString>> arrival = {{"k1", "m"}, {"k2", "c"}, {"k3", "x"},
                                                    {"k4", "a"}, {"k5", "c"}, {"k6", "Q"}};
    for (const auto& [key, pid] : arrival)
        list.Add(key, key).setSubItem(1, pid);
    // Reads the keys in the order of the rows, so a comparison shows where each row stands now.
    const auto keys = [&] {
        QStringList shown;
        for (int row = 0; row < list.Count(); ++row)
            shown << list.Item(row).Key();
        return shown;
    };
    // Equal sub-items keep the order in which they were set.
    QCOMPARE(keys(), QStringList({"k4", "k2", "k5", "k1", "k6", "k3"}));
    // Row 1 is k2 at this point. When its value becomes z it moves to the end, and the selection
    // has to follow the key, not stay on row 1.
    list.setCurrentIndex(list.model()->index(1, 0));
    QCOMPARE(list.SelectedItem()->Key(), QStringLiteral("k2"));
    list.FindKey(QStringLiteral("k2"))->setSubItem(1, QStringLiteral("z"));
    QCOMPARE(keys(), QStringList({"k4", "k5", "k1", "k6", "k3", "k2"}));
    QCOMPARE(list.SelectedItem()->Key(), QStringLiteral("k2"));
    // Moves a row that is not selected, and towards the front: b belongs between k4's a and k5's
    // c.
    list.FindKey(QStringLiteral("k3"))->setSubItem(1, QStringLiteral("b"));
    QCOMPARE(keys(), QStringList({"k4", "k3", "k5", "k1", "k6", "k2"}));
    // A row whose place does not change stays, and one added later still finds its place.
    list.FindKey(QStringLiteral("k1"))->setSubItem(1, QStringLiteral("n"));
    // The value o falls between k1's n and k6's Q, which puts the row at index 4 in both the list
    // and the model.
    list.Add(QStringLiteral("k7"), QStringLiteral("k7")).setSubItem(1, QStringLiteral("o"));
    QCOMPARE(keys(), QStringList({"k4", "k3", "k5", "k1", "k7", "k6", "k2"}));
    QCOMPARE(list.model()->data(list.model()->index(4, 1)).toString(), QStringLiteral("o"));
    QCOMPARE(list.SelectedItem()->Key(), QStringLiteral("k2"));
}

void TestToolkit::listViewKeepsSelectionAcrossSorting() {
    ListView list(nullptr, QStringLiteral("ListView"));
    list.addColumnHeader(QStringLiteral("Name"), 2300);
    list.Add(QStringLiteral("k1"), QStringLiteral("zeta"));
    list.Add(QStringLiteral("k2"), QStringLiteral("alpha"));
    // Making a row current from code also selects it.
    list.setCurrentIndex(list.model()->index(0, 0));
    QCOMPARE(list.SelectedItem()->Key(), QStringLiteral("k1"));
    // Sorting puts alpha first, so the selected zeta moves from row 0 to row 1. A selection kept
    // by row number would now name k2.
    list.setSorted(true);
    QCOMPARE(list.SelectedItem()->Key(), QStringLiteral("k1"));
    QCOMPARE(list.Item(1).Key(), QStringLiteral("k1"));
}

void TestToolkit::listViewClearDropsSelection() {
    ListView list(nullptr, QStringLiteral("ListView"));
    list.addColumnHeader(QStringLiteral("Name"), 2300);
    list.Add(QStringLiteral("k1"), QStringLiteral("one"));
    list.setCurrentIndex(list.model()->index(0, 0));
    QVERIFY(list.SelectedItem());
    // Drops the rows together with the selection and the keys; a key left behind would make the
    // Add below throw DuplicateKeyError.
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QVERIFY(!list.SelectedItem());
    QVERIFY(!list.FindKey(QStringLiteral("k1")));
    list.Add(QStringLiteral("k1"), QStringLiteral("again"));
    QCOMPARE(list.Count(), 1);
}

// An assistive tool selects a row through the table interface (AT-SPI's row selection, or a
// cell's toggle action), which selects without making the row current: it is the selected row
// all the same, and becomes the current one.
void TestToolkit::listViewTakesARowSelectedThroughItsTableInterface() {
    ThreeRowList rows;
    ListView& list = rows.list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Counts the list's own signal, which must also come when the selection was not made by mouse
    // or keyboard.
    QSignalSpy changed(&list, &ListView::SelectionChanged);
    QAccessibleTableInterface* table = accessible(&list)->tableInterface();
    QVERIFY(table);

    // The index counts from 0, so this is the third row, k3.
    QVERIFY(table->selectRow(2));
    QVERIFY(list.SelectedItem());
    QCOMPARE(list.SelectedItem()->Key(), QStringLiteral("k3"));
    QCOMPARE(list.currentIndex().row(), 2);
    QVERIFY(!changed.isEmpty());

    // Forgets the signals of the first selection, so that the last check proves a new one.
    changed.clear();
    // Row 0, column 1: toggling a cell outside the first column must select the whole row as well.
    QAccessibleInterface* cell = table->cellAt(0, 1);
    QVERIFY(cell && cell->actionInterface());
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(list.SelectedItem());
    QCOMPARE(list.SelectedItem()->Key(), QStringLiteral("k1"));
    QCOMPARE(list.currentIndex().row(), 0);
    QVERIFY(!changed.isEmpty());
}

// Tabbing into the list puts the focus on a row without selecting it; Space selects that row,
// the arrows move the selection, and typed letters select the next row they begin.
void TestToolkit::listViewSelectsWithTheKeyboard() {
    RecordingForm form;
    form.resize(twipsSize(6000, 5000));
    auto* before = commandButton(&form, QStringLiteral("Before"), QStringLiteral("Before"),
                                 {100, 4400, 1800, 324}, arialFont(10.5, true));
    auto* list = new ListView(&form, QStringLiteral("ListView"));
    list->setGeometry(twipsRect(100, 100, 5000, 3000));
    list->addColumnHeader(QStringLiteral("Name"), 2300);
    list->Add(QStringLiteral("k1"), QStringLiteral("one"));
    list->Add(QStringLiteral("k2"), QStringLiteral("two"));
    list->Add(QStringLiteral("k3"), QStringLiteral("three"));
    // Fixes the way of the focus, so that one Tab from the button leads to the list.
    QWidget::setTabOrder(before, list);
    form.Show(false);
    // Key presses and focus changes need an active window, so the test waits for that before it
    // sends the first key.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(list->hasFocus());
    // Row 0 is the current one and carries the focus, but nothing is selected until the user
    // chooses.
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(!list->SelectedItem());
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(list->SelectedItem());
    QCOMPARE(list->SelectedItem()->Key(), QStringLiteral("k1"));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->SelectedItem()->Key(), QStringLiteral("k2"));
    // Space also starts a search of its own: typing starts a new one only after the pause
    // that ends a search.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    // Both letters are typed within one search, and of the three names only "three" begins with
    // them.
    QTest::keyClicks(list, QStringLiteral("th"));
    QCOMPARE(list->SelectedItem()->Key(), QStringLiteral("k3"));
    form.Unload();
}

// The keyboard focus shows on each control that takes it from the moment its form is shown,
// not only once the user has pressed Tab: the focused control looks different from the same
// control without the focus.
void TestToolkit::focusShows_data() {
    QTest::addColumn<QString>("control");
    // The names serve as switches in the test: both list cases end in "list", and the exact word
    // "list" adds a row.
    QTest::newRow("empty list") << QStringLiteral("empty list");
    QTest::newRow("list with rows, none chosen") << QStringLiteral("list");
    QTest::newRow("option button") << QStringLiteral("option");
    QTest::newRow("command button") << QStringLiteral("button");
}

void TestToolkit::focusShows() {
    QFETCH(QString, control);
    RecordingForm form;
    form.resize(twipsSize(6000, 5000));
    // Takes the focus while the picture without it is made, so both pictures show the same control
    // in the same window.
    auto* other = commandButton(&form, QStringLiteral("Other"), QStringLiteral("Other"),
                                {100, 4400, 1800, 324}, arialFont(10.5, true));
    QWidget* focused = nullptr;
    if (control.endsWith(QLatin1String("list"))) {
        auto* list = new ListView(&form, QStringLiteral("ListView"));
        list->setGeometry(twipsRect(100, 100, 5000, 3000));
        list->addColumnHeader(QStringLiteral("Name"), 2300);
        // An empty list has no row to draw a focus frame around and must show the focus in another
        // way, hence the two list cases.
        if (control == QLatin1String("list"))
            list->Add(QStringLiteral("k1"), QStringLiteral("one"));
        focused = list;
    } else if (control == QLatin1String("option")) {
        focused = optionButton(&form, QStringLiteral("Option"), QStringLiteral("Kill proces now."),
                               {100, 100, 2892, 348}, arialFont(12, true));
    } else {
        focused = commandButton(&form, QStringLiteral("Button"), QStringLiteral("Get Processes"),
                                {100, 100, 1935, 324}, arialFont(10.5, true));
    }
    form.Show(false);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The focus is set from code and no Tab is ever pressed, so a style that draws the frame only
    // after keyboard navigation would fail here.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    const QImage without = looks(focused);
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());
    QVERIFY2(looks(focused) != without, "the focus does not show");
    form.Unload();
}

void TestToolkit::formIsAFrameOrADialogToAssistiveTools_data() {
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<int>("role");
    // Being modal makes the form a dialog to assistive tools even when it has no owner, as the
    // third row shows.
    QTest::newRow("main window") << false << false << int(QAccessible::Window);
    QTest::newRow("owned, modal") << true << true << int(QAccessible::Dialog);
    QTest::newRow("no owner, modal") << false << true << int(QAccessible::Dialog);
}

void TestToolkit::formIsAFrameOrADialogToAssistiveTools() {
    QFETCH(bool, owned);
    QFETCH(bool, modal);
    QFETCH(int, role);
    QWidget owner;
    RecordingForm form(owned ? &owner : nullptr);
    form.setWindowTitle(QStringLiteral("Settings."));
    // Start values that cannot match: if look never ran, both the role and the modal state would
    // fail the comparison.
    int seenRole = -1;
    bool seenModal = !modal;
    QString seenName;
    // Reads the role, state and name while the form is shown, then unloads it, which is what lets
    // a modal Show() return.
    const auto look = [&] {
        QAccessibleInterface* face = accessible(&form);
        QVERIFY(face);
        seenRole = int(face->role());
        seenModal = face->state().modal;
        seenName = face->text(QAccessible::Name);
        form.Unload();
    };
    // A modal Show() blocks, so look is queued ahead of it; for a form that is not modal, Show()
    // returns at once and look is called afterwards.
    if (modal)
        QTimer::singleShot(0, look);
    form.Show(modal);
    if (!modal)
        look();
    QCOMPARE(seenRole, role);
    QCOMPARE(seenModal, modal);
    QCOMPARE(seenName, QStringLiteral("Settings."));
}

// The picture beside the prompt is named after what it stands for, or stays hidden when the
// box has none; the row of buttons has a name; the box is modal.
void TestToolkit::messageBoxNamesItsParts_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("icon");
    // A style of 0 has no picture; the empty name here also tells the test to expect the picture
    // to be hidden.
    QTest::newRow("no icon") << 0 << QString();
    QTest::newRow("critical") << (MsgBoxStyle::YesNo | MsgBoxStyle::Critical)
                              << QStringLiteral("Error");
    QTest::newRow("exclamation") << MsgBoxStyle::Exclamation << QStringLiteral("Warning");
}

void TestToolkit::messageBoxNamesItsParts() {
    QFETCH(int, style);
    QFETCH(QString, icon);
    QString iconSeen;
    bool iconShown = false;
    QString buttonsSeen;
    bool modal = false;
    // Queued before MsgBox, which returns only once the box is answered. The values are copied out
    // here because the box is gone by the time they are compared.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        modal = accessible(box)->state().modal;
        // The object name that Qt itself gives the icon label inside a QMessageBox.
        auto* picture = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        QVERIFY(picture);
        iconSeen = accessible(picture)->text(QAccessible::Name);
        iconShown = picture->isVisible();
        auto* buttons = box->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        buttonsSeen = accessible(buttons)->text(QAccessible::Name);
        // Answers the box, so that MsgBox returns; the last button exists whether the box has one
        // or two.
        box->buttons().constLast()->click();
    });
    MsgBox(QStringLiteral("Prompt"), style, QStringLiteral("Title"));
    QVERIFY(modal);
    QCOMPARE(iconSeen, icon);
    QCOMPARE(iconShown, !icon.isEmpty());
    QCOMPARE(buttonsSeen, QStringLiteral("Buttons"));
}

void TestToolkit::messageBoxAnswers_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("defaultButton");
    QTest::newRow("OK only") << 0 << int(QMessageBox::Ok) << 1 << int(QMessageBox::Ok);
    // The answers are numbers: 1 for OK, 6 for Yes, 7 for No. Style 276 makes No the default
    // button, whereas style 4 leaves it at Yes.
    QTest::newRow("Yes of 276") << 276 << int(QMessageBox::Yes) << 6 << int(QMessageBox::No);
    QTest::newRow("No of 276") << 276 << int(QMessageBox::No) << 7 << int(QMessageBox::No);
    QTest::newRow("Yes of 4") << 4 << int(QMessageBox::Yes) << 6 << int(QMessageBox::Yes);
}

void TestToolkit::messageBoxAnswers() {
    QFETCH(int, style);
    QFETCH(int, button);
    QFETCH(int, answer);
    QFETCH(int, defaultButton);
    setDefaultTitle(QStringLiteral("ZarvikV1"));
    ModalAnswers answers;
    // Two boxes follow, so two clicks are lined up first, in the order in which the boxes will
    // open.
    answers.then(ModalAnswers::click(button)).then(ModalAnswers::click(button));
    // Opened without a title, this box takes the default one set above; the second box brings its
    // own, which goes first.
    QCOMPARE(MsgBox(QStringLiteral("Question?"), style), answer);
    MsgBox(QStringLiteral("Question?"), style, QStringLiteral("ZARVIK."));
    QCOMPARE(answers.seen.size(), 2);
    QCOMPARE(answers.seen[0].title, QStringLiteral("ZarvikV1"));
    QCOMPARE(answers.seen[0].defaultStandardButton, defaultButton);
    QCOMPARE(answers.seen[1].title, QStringLiteral("ZARVIK."));
    // No box may have opened beyond the two that were answered.
    QCOMPARE(answers.unexpected, 0);
}

// Before start-up names it, a box without a title of its own carries the application's display
// name; afterwards the name set, never the display name.
void TestToolkit::messageBoxWithoutTitleTakesTheOneSetAtStart() {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Toolkit Test"));
    // Takes back the default title that messageBoxAnswers has set earlier in the same process.
    setDefaultTitle(QString());
    ModalAnswers answers;
    answers.then(ModalAnswers::click(QMessageBox::Ok)).then(ModalAnswers::click(QMessageBox::Ok));
    MsgBox(QStringLiteral("Note."));
    // From here on the title set counts, although the display name is still in place.
    setDefaultTitle(QStringLiteral("ZarvikV1"));
    MsgBox(QStringLiteral("Note."));
    QCOMPARE(answers.seen.size(), 2);
    QCOMPARE(answers.seen[0].title, QStringLiteral("Toolkit Test"));
    QCOMPARE(answers.seen[1].title, QStringLiteral("ZarvikV1"));
}

// A failure the handler meets by design is skipped and the next step runs; a fault of the
// program is not hidden.
void TestToolkit::resumeNextSkipsOnlyFailuresByDesign() {
    // Stands for a failure of a service, unknown to the toolkit: ResumeNext skips it when it is
    // named as template argument and lets it through otherwise.
    struct ServiceError : std::runtime_error {
        ServiceError() : std::runtime_error("the service failed") {}
    };
    QStringList done;
    // A result of false means that the step failed and was skipped; true means that it ran to its
    // end. A duplicate key is skipped without being named.
    QVERIFY(!ResumeNext([&] { throw DuplicateKeyError(QStringLiteral("Handle:1")); }));
    QVERIFY(!ResumeNext<ServiceError>([&] { throw ServiceError(); }));
    QVERIFY(ResumeNext<ServiceError>([&] { done << QStringLiteral("next"); }));
    QCOMPARE(done, QStringList({"next"}));
    QVERIFY_THROWS_EXCEPTION(ServiceError, ResumeNext([&] { throw ServiceError(); }));
    // Both standard exceptions here are logic errors, a different branch from ServiceError's
    // runtime_error, and must reach the caller even though a type to skip is named.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ResumeNext<ServiceError>([&] {
                                 throw std::out_of_range("index 3 of a list of 2");
                             }));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ResumeNext<ServiceError>([&] {
                                 throw std::invalid_argument("a duplicate key");
                             }));
}

void TestToolkit::endCallsTheHandlerInTests() {
    int ended = 0;
    // With a handler set, End() calls it and returns here, so the test process goes on.
    setEndHandler([&] { ++ended; });
    End();
    // The handler refers to the local counter and must not outlive this function.
    setEndHandler({});
    QCOMPARE(ended, 1);
}

void TestToolkit::commandButtonTakesEnterOnlyWhenFocused() {
    RecordingForm form;
    QPushButton* button = commandButton(&form, QStringLiteral("cmdOK"), QStringLiteral("OK"),
                                        {0, 0, 900, 300}, arialFont(10));
    QLineEdit* box = textBox(&form, QStringLiteral("Text1"), {0, 400, 900, 300}, arialFont(10));
    QSignalSpy clicks(button, &QPushButton::clicked);
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    box->setFocus();
    // Enter in the text box must not reach the button, which is why the button may not be the
    // window's default.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!button->isDefault());

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicks.count(), 1);
    // Escape must not close the form, as it would an ordinary dialog.
    QTest::keyClick(button, Qt::Key_Escape);
    QVERIFY(form.IsLoaded());
    form.Unload();
}

// Creates a full QApplication, which the widgets and the accessibility queries need.
QTEST_MAIN(TestToolkit)
#include "test_toolkit.moc"
