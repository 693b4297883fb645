// Every control of every window can be told apart by assistive technology: each has an
// accessible name, the lights say which state they show, the count is read with its number, the
// options are radio buttons, and a row selected by the tool is the one Kill Process acts on.
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/shape.h"
#include "ui/about/frm_about.h"
#include "ui/dialogs/frm_dialog_boc.h"
#include "ui/dialogs/frm_settings.h"
#include "ui/main/frm_prcs_info.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

using namespace zarvik::test;
using namespace zarvik;
using namespace zarvik::ui;

namespace {

// The named controls of a window, without the parts Qt builds inside them.
QList<QWidget*> controlsOf(QWidget& window) {
    QList<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Qt gives its internal helper widgets, such as the viewport of a scroll area, names that
        // start with "qt_". Widgets without a name are left out too, so a new control needs an
        // object name to be covered here.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            controls << widget;
    }
    return controls;
}

QString accessibleName(QWidget* widget) {
    // A widget without an accessible interface yields an empty name and so counts as unnamed. Qt
    // keeps the interface in its own cache, so it must not be deleted here.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Built once for the whole run and not per test, so the tests share it; it is released after
    // the last one.
    void initTestCase() { environment_ = std::make_unique<WindowTestEnvironment>(); }
    void cleanupTestCase() { environment_.reset(); }
    void everyControlHasAName_data();
    void everyControlHasAName();
    void lightsNameTheirState();
    void countIsReadWithItsNumber();
    void rowSelectedByTheToolEnablesKillProcess();
    void modeOptionsAreRadioButtons();

private:
    std::unique_ptr<WindowTestEnvironment> environment_;
};

void TestAccessibility::everyControlHasAName_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QStringLiteral("frmPrcsInfo");
    QTest::newRow("settings") << QStringLiteral("frmSettings");
    QTest::newRow("countdown") << QStringLiteral("frmDialogBoc");
    QTest::newRow("about") << QStringLiteral("frmAbout");
}

void TestAccessibility::everyControlHasAName() {
    QFETCH(QString, window);
    // The data row names the form to open, so a further window needs just another row, provided
    // shownForm knows its name.
    const std::unique_ptr<QWidget> form = shownForm(window);
    const QList<QWidget*> controls = controlsOf(*form);
    // Without this check a window in which no controls were found would pass, as the loop would
    // have nothing to reject.
    QVERIFY(!controls.isEmpty());
    // Names are collected and reported together, so one run lists the window's unnamed controls
    // instead of stopping at the first. A name of blanks alone counts as none.
    QStringList unnamed;
    for (QWidget* control : controls) {
        if (accessibleName(control).trimmed().isEmpty())
            unnamed << control->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
}

void TestAccessibility::lightsNameTheirState() {
    frmPrcsInfo window;
    window.show();
    for (const char* name : {"Shape1", "Shape2", "Shape3"}) {
        auto* light = window.findChild<toolkit::Shape*>(QLatin1String(name));
        QVERIFY(light);
        const QString spoken = accessibleName(light);
        QVERIFY2(spoken.contains(QLatin1String("light"), Qt::CaseInsensitive), qPrintable(spoken));
        // Unlike "light", the state is matched in lower case. On failure the message shows the
        // name that was read.
        QVERIFY2(spoken.contains(QLatin1String("on")) || spoken.contains(QLatin1String("off")),
                 qPrintable(spoken));
    }
}

void TestAccessibility::countIsReadWithItsNumber() {
    const std::unique_ptr<frmPrcsInfo> window = shownWindow(QStringLiteral("localhost"));
    auto* list = control<toolkit::ListView>(*window, QStringLiteral("ListView"));
    auto* count = control<QLabel>(*window, QStringLiteral("Label3"));
    // The count is brought up to date by the timer's handler, called here by hand, so it is needed
    // once for the empty list and again after the two rows are added.
    window->Timer1_Timer();
    QCOMPARE(accessibleName(count), QStringLiteral("Total Processes: 0"));
    list->Add(QStringLiteral("Handle:1"), QStringLiteral("one"));
    list->Add(QStringLiteral("Handle:2"), QStringLiteral("two"));
    window->Timer1_Timer();
    QCOMPARE(accessibleName(count), QStringLiteral("Total Processes: 2"));
}

// Through the list's table interface, as AT-SPI selects: Kill Process follows the selected
// row's trimmed name, and acts on that row.
void TestAccessibility::rowSelectedByTheToolEnablesKillProcess() {
    const std::unique_ptr<frmPrcsInfo> window = shownWindow(QStringLiteral("localhost"));
    auto* list = control<toolkit::ListView>(*window, QStringLiteral("ListView"));
    auto* kill = control<QPushButton>(*window, QStringLiteral("cmdKillProcess"));
    list->Add(QStringLiteral("Handle:1"), QStringLiteral("one"));
    // The text of this row is blanks alone, so its trimmed name is empty and selecting it must
    // leave Kill Process disabled.
    list->Add(QStringLiteral("Handle:2"), QStringLiteral("  "));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QAccessibleTableInterface* table = accessible(list)->tableInterface();
    QVERIFY(table);
    QVERIFY(!kill->isEnabled());

    QVERIFY(table->selectRow(0));
    QVERIFY(kill->isEnabled());
    QCOMPARE(list->SelectedItem()->Text(), QStringLiteral("one"));
    QVERIFY(table->selectRow(1));
    QVERIFY(!kill->isEnabled());
    // Row 1 is selected and the button is off at this point, so the button can come on again only
    // if the action on a cell in column 2 selects row 0.
    table->cellAt(0, 2)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(kill->isEnabled());
    // Clearing the list removes the selected row, and the button must follow although nobody chose
    // another row.
    list->Clear();
    QVERIFY(!kill->isEnabled());
}

// Exclusive, and none selected when the dialog loads.
void TestAccessibility::modeOptionsAreRadioButtons() {
    const std::unique_ptr<QWidget> form = shownForm(QStringLiteral("frmSettings"));
    QList<QRadioButton*> options;
    for (const char* name : {"optKillProcesNow", "optPrompt", "optAfterSeconds"}) {
        options << form->findChild<QRadioButton*>(QLatin1String(name));
        // Checked before the interface is used below, since a missing option would give a null
        // pointer there.
        QVERIFY(options.last());
        QCOMPARE(accessible(options.last())->role(), QAccessible::RadioButton);
        QVERIFY(!accessible(options.last())->state().checked);
    }
    // Selected through the accessibility action and not by a click. The second action must clear
    // the first option, which leaves optAfterSeconds as the one checked.
    accessible(options[1])->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    accessible(options[2])->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(accessible(options[0])->state().checked, false);
    QCOMPARE(accessible(options[1])->state().checked, false);
    QCOMPARE(accessible(options[2])->state().checked, true);
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
