#include "platform/toolkit/application.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/resume_next.h"
#include "platform/toolkit/shape.h"
#include "platform/toolkit/twips.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace toolkit;

namespace {

// A form that records its life cycle.
class RecordingForm : public Form {
public:
    using Form::Form;
    QStringList events;
    bool refuseUnload = false;
    IntervalTimer* timer = new IntervalTimer(this, QStringLiteral("Timer1"));

protected:
    void Form_Load() override { events << QStringLiteral("Load"); }
    void Form_QueryUnload(bool& cancel, int mode) override {
        events << QStringLiteral("QueryUnload %1").arg(mode);
        cancel = refuseUnload;
    }
    void Form_Unload(bool&) override { events << QStringLiteral("Unload"); }
};

// Clicks the button of the modal message box that opens next.
void answerNextBox(QMessageBox::StandardButton button, QString* seenTitle = nullptr,
                   int* seenDefault = nullptr) {
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        if (seenTitle)
            *seenTitle = box->windowTitle();
        if (seenDefault)
            *seenDefault = int(box->standardButton(box->defaultButton()));
        box->button(button)->click();
    });
}

}  // namespace

class TestToolkit : public QObject {
    Q_OBJECT

private slots:
    void twipsConvertAtFifteenToAPixel();
    void shapeKeepsBlueGreenRedValues_data();
    void shapeKeepsBlueGreenRedValues();
    void intervalZeroIsIdleAndSettingStarts();
    void formLoadsOnceAndReportsUnloadModes();
    void formRefusingUnloadStaysOpen();
    void modalShowReturnsWhenUnloadedAndStopsTimers();
    void centredFormStaysOnItsOwnersScreen();
    void listViewRejectsDuplicateKeys();
    void listViewSortsByTextIgnoringCase();
    void listViewKeepsSelectionAcrossSorting();
    void listViewClearDropsSelection();
    void messageBoxAnswers_data();
    void messageBoxAnswers();
    void messageBoxWithoutTitleTakesTheOneSetAtStart();
    void resumeNextSkipsAFailingStep();
    void endCallsTheHandlerInTests();
    void commandButtonTakesEnterOnlyWhenFocused();
};

void TestToolkit::twipsConvertAtFifteenToAPixel() {
    QCOMPARE(TwipsSize(6570, 6795), QSize(438, 453));
    QCOMPARE(TwipsRect(336, 48, 2436, 228), QRect(22, 3, 162, 15));
    QCOMPARE(Twips(7), 0);
    QCOMPARE(Twips(8), 1);
}

void TestToolkit::shapeKeepsBlueGreenRedValues_data() {
    QTest::addColumn<quint32>("bgr");
    QTest::addColumn<QColor>("color");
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
    QCOMPARE(shape.BackColor(), bgr);
    QCOMPARE(Shape::toColor(shape.BackColor()), color);
    // What the user sees: the circle is filled with that colour.
    const QImage painted = shape.grab().toImage();
    QCOMPARE(painted.pixelColor(painted.rect().center()), color);
}

void TestToolkit::intervalZeroIsIdleAndSettingStarts() {
    QObject owner;
    IntervalTimer timer(&owner, QStringLiteral("Timer2"));
    QSignalSpy ticks(&timer, &IntervalTimer::Timer);
    QCOMPARE(timer.Interval(), 0);
    QTest::qWait(30);
    QCOMPARE(ticks.count(), 0);
    // A one-shot deferral: the handler first sets the interval to 0.
    connect(&timer, &IntervalTimer::Timer, &timer, [&] { timer.setInterval(0); });
    timer.setInterval(10);
    QVERIFY(ticks.wait(2000));
    QTest::qWait(50);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(timer.Interval(), 0);
}

void TestToolkit::formLoadsOnceAndReportsUnloadModes() {
    RecordingForm byCode;
    byCode.Load();
    byCode.Load();
    byCode.Show();
    QVERIFY(byCode.isVisible());
    byCode.Unload();
    QVERIFY(!byCode.isVisible());
    QCOMPARE(byCode.events, QStringList({"Load", "QueryUnload 1", "Unload"}));

    RecordingForm byTitleBar;
    byTitleBar.Show();
    byTitleBar.close();
    QCOMPARE(byTitleBar.events, QStringList({"Load", "QueryUnload 0", "Unload"}));
    QVERIFY(!byTitleBar.IsLoaded());
}

void TestToolkit::formRefusingUnloadStaysOpen() {
    RecordingForm form;
    form.refuseUnload = true;
    form.Show();
    form.close();
    QVERIFY(form.isVisible());
    QVERIFY(form.IsLoaded());
    form.refuseUnload = false;
    form.Unload();
    QVERIFY(!form.isVisible());
}

void TestToolkit::modalShowReturnsWhenUnloadedAndStopsTimers() {
    RecordingForm form;
    form.Load();
    form.timer->setInterval(1000);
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
            setClientSizeTwips(8040, 6420);
        }
    };
    QWidget owner;
    owner.setGeometry(0, 0, 300, 500);
    owner.show();
    CentredForm wide(&owner);
    wide.Show();
    const QRect screen = owner.screen()->availableGeometry();
    QCOMPARE(wide.frameGeometry().left(), screen.left());
    QVERIFY(qAbs(wide.frameGeometry().center().y() - owner.frameGeometry().center().y()) <= 1);
    wide.Unload();
}

void TestToolkit::listViewRejectsDuplicateKeys() {
    ListView list(nullptr, QStringLiteral("ListView"));
    list.addColumnHeader(QStringLiteral("Name"), 2300);
    list.addColumnHeader(QStringLiteral("PID"), 900);
    list.Add(QStringLiteral("Handle:1"), QStringLiteral("init")).setSubItem(1, QStringLiteral("1"));
    QVERIFY_THROWS_EXCEPTION(DuplicateKeyError,
                             list.Add(QStringLiteral("Handle:1"), QStringLiteral("other")));
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Item(0).SubItem(1), QStringLiteral("1"));
    QCOMPARE(list.Item(0).SubItem(2), QString());
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Item(0).setSubItem(2, QStringLiteral("x")));
}

void TestToolkit::listViewSortsByTextIgnoringCase() {
    ListView list(nullptr, QStringLiteral("ListView"));
    list.addColumnHeader(QStringLiteral("Name"), 2300);
    const QStringList arrival = {"sshd", "Xorg", "bash", "apt", "Bash", "zsh"};
    for (int i = 0; i < arrival.size(); ++i)
        list.Add(QStringLiteral("Handle:%1").arg(i), arrival[i]);
    list.setSortKey(0);
    list.setSorted(true);
    list.Add(QStringLiteral("Handle:late"), QStringLiteral("BASH"));
    list.Add(QStringLiteral("Handle:late2"), QStringLiteral("a"));
    QStringList shown;
    for (int row = 0; row < list.Count(); ++row)
        shown << list.Item(row).Text();
    // Equal names keep the order in which they arrived.
    QCOMPARE(shown, QStringList({"a", "apt", "bash", "Bash", "BASH", "sshd", "Xorg", "zsh"}));
    QCOMPARE(list.model()->data(list.model()->index(0, 0)).toString(), QStringLiteral("a"));
}

void TestToolkit::listViewKeepsSelectionAcrossSorting() {
    ListView list(nullptr, QStringLiteral("ListView"));
    list.addColumnHeader(QStringLiteral("Name"), 2300);
    list.Add(QStringLiteral("k1"), QStringLiteral("zeta"));
    list.Add(QStringLiteral("k2"), QStringLiteral("alpha"));
    list.setCurrentIndex(list.model()->index(0, 0));
    QCOMPARE(list.SelectedItem()->Key(), QStringLiteral("k1"));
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
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QVERIFY(!list.SelectedItem());
    QVERIFY(!list.FindKey(QStringLiteral("k1")));
    list.Add(QStringLiteral("k1"), QStringLiteral("again"));
    QCOMPARE(list.Count(), 1);
}

void TestToolkit::messageBoxAnswers_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("defaultButton");
    QTest::newRow("OK only") << 0 << int(QMessageBox::Ok) << 1 << int(QMessageBox::Ok);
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
    QString title;
    int seenDefault = 0;
    answerNextBox(QMessageBox::StandardButton(button), &title, &seenDefault);
    QCOMPARE(MsgBox(QStringLiteral("Question?"), style), answer);
    QCOMPARE(title, QStringLiteral("ZarvikV1"));
    QCOMPARE(seenDefault, defaultButton);

    answerNextBox(QMessageBox::StandardButton(button), &title);
    MsgBox(QStringLiteral("Question?"), style, QStringLiteral("ZARVIK."));
    QCOMPARE(title, QStringLiteral("ZARVIK."));
}

// Before start-up names it, a box without a title of its own carries the application's display
// name; afterwards the name set, never the display name.
void TestToolkit::messageBoxWithoutTitleTakesTheOneSetAtStart() {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Toolkit Test"));
    setDefaultTitle(QString());
    QString title;
    answerNextBox(QMessageBox::Ok, &title);
    MsgBox(QStringLiteral("Note."));
    QCOMPARE(title, QStringLiteral("Toolkit Test"));

    setDefaultTitle(QStringLiteral("ZarvikV1"));
    answerNextBox(QMessageBox::Ok, &title);
    MsgBox(QStringLiteral("Note."));
    QCOMPARE(title, QStringLiteral("ZarvikV1"));
}

void TestToolkit::resumeNextSkipsAFailingStep() {
    QStringList done;
    const bool first = ResumeNext([&] { throw std::runtime_error("fails"); });
    const bool second = ResumeNext([&] { done << QStringLiteral("second"); });
    QVERIFY(!first);
    QVERIFY(second);
    QCOMPARE(done, QStringList({"second"}));
}

void TestToolkit::endCallsTheHandlerInTests() {
    int ended = 0;
    setEndHandler([&] { ++ended; });
    End();
    setEndHandler({});
    QCOMPARE(ended, 1);
}

void TestToolkit::commandButtonTakesEnterOnlyWhenFocused() {
    RecordingForm form;
    QPushButton* button = CommandButton(&form, QStringLiteral("cmdOK"), QStringLiteral("OK"),
                                        {0, 0, 900, 300}, ArialFont(10));
    QLineEdit* box = TextBox(&form, QStringLiteral("Text1"), {0, 400, 900, 300}, ArialFont(10));
    QSignalSpy clicks(button, &QPushButton::clicked);
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!button->isDefault());

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicks.count(), 1);
    QTest::keyClick(button, Qt::Key_Escape);
    QVERIFY(form.IsLoaded());
    form.Unload();
}

QTEST_MAIN(TestToolkit)
#include "test_toolkit.moc"
