/*
 * Drives the countdown dialog frmDialogBoc and checks its layout, its count and the answer it
 * leaves in Module1::CancelAnswer. A test loads the form and sets a length through Seconds, which
 * starts Timer1. Most tests then call Timer1_Timer by hand, so a count of 30 takes no real time;
 * one lets the real timer run. A count that runs out leaves "NE", while the button and the close
 * box leave "DA". The answer lives in state shared by the tests, so it is reset before each one.
 */
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/twips.h"
#include "state/module1.h"
#include "support/modal_answers.h"
#include "ui/dialogs/frm_dialog_boc.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <limits>

using namespace zarvik;
using namespace zarvik::ui;
using namespace zarvik::test;

namespace {

// Compared with Label1 letter for letter after a load, so this spelling has to match the form's
// exactly.
const QString InitialCaption = QStringLiteral("Process willl terminate after seconds.");

QString countdownCaption(qint32 seconds) {
    return QStringLiteral("Process will be terminated after %1 seconds.").arg(seconds);
}

QLabel* label1(frmDialogBoc& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("Label1"));
}

QPushButton* cmdCancel(frmDialogBoc& dialog) {
    return dialog.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
}

// An interval of 0 stands for a stopped timer in these tests, and 1000 for a running count with
// one tick a second.
int timer1Interval(frmDialogBoc& dialog) {
    return dialog.findChild<toolkit::IntervalTimer*>(QStringLiteral("Timer1"))->Interval();
}

}  // namespace

class TestFrmDialogBoc : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so an answer left by one dialog cannot satisfy the
    // check of the next.
    void init() { Module1::resetSharedVariables(); }
    void laidOutAndIdleAtLoad();
    void countsDownTickByTickAndRunsOut_data();
    void countsDownTickByTickAndRunsOut();
    void cancelEndsTheCountAtOnce();
    void closeBoxCancelsTheModalDialog();
    void modalShowReturnsWhenTheCountRunsOut();
    void secondShowingStartsFresh();
    void secondsLoadsTheFormFirst();
};

void TestFrmDialogBoc::laidOutAndIdleAtLoad() {
    frmDialogBoc dialog;
    dialog.Load();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog Box."));
    QCOMPARE(dialog.size(), toolkit::twipsSize(5700, 1545));

    QLabel* label = label1(dialog);
    QVERIFY(label);
    QCOMPARE(label->text(), InitialCaption);
    // Widened from 4764 twips so that the longest usual caption fits on its one line.
    QCOMPARE(label->geometry(), toolkit::twipsRect(324, 192, 5376, 300));
    // Measured in the label's own font and against contentsRect, the area left for text, so a
    // change of font or margins is caught as well as a change of width.
    QVERIFY(
        QFontMetrics(label->font())
            .horizontalAdvance(QStringLiteral("Process will be terminated after 30 seconds.")) <=
        label->contentsRect().width());
    // The mask drops the vertical flags, which this check leaves open.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    QPushButton* button = cmdCancel(dialog);
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Cancel terminate process"));
    QCOMPARE(button->geometry(), toolkit::twipsRect(804, 744, 3564, 372));
    QVERIFY(!button->isDefault());
    QCOMPARE(dialog.focusWidget(), button);

    for (QWidget* control : {static_cast<QWidget*>(label), static_cast<QWidget*>(button)}) {
        QCOMPARE(control->font().family(), QStringLiteral("Arial"));
        QCOMPARE(control->font().pointSize(), 12);
        QVERIFY(control->font().bold());
    }

    // Loading alone neither starts the count nor sets an answer; the timer runs from the call to
    // Seconds.
    QCOMPARE(timer1Interval(dialog), 0);
    QCOMPARE(Module1::CancelAnswer, QString());
    dialog.Seconds(30);
    QCOMPARE(label->text(), countdownCaption(30));
    QCOMPARE(timer1Interval(dialog), 1000);
}

void TestFrmDialogBoc::countsDownTickByTickAndRunsOut_data() {
    QTest::addColumn<qint32>("length");
    QTest::addColumn<int>("ticks");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("thirty") << 30 << 30;
    // Lengths below 1 show 0 until their first tick, and run out at it, like a length of 1.
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("minus three") << -3 << 1;
    // Taking 1 from this value would overflow qint32, so the row shows that the form copes with
    // the lowest length without wrapping to a large positive count.
    QTest::newRow("lowest") << std::numeric_limits<qint32>::min() << 1;
}

void TestFrmDialogBoc::countsDownTickByTickAndRunsOut() {
    QFETCH(qint32, length);
    QFETCH(int, ticks);
    frmDialogBoc dialog;
    dialog.Load();
    dialog.Seconds(length);
    QCOMPARE(label1(dialog)->text(), countdownCaption(qMax(length, 0)));
    // A length of 3 shows 3, then 2, 1 and 0 after its ticks, and the form must still be loaded
    // before each of them. A length of -3 shows 0 from the start and closes at its single tick.
    for (int tick = 1; tick <= ticks; ++tick) {
        QVERIFY2(dialog.IsLoaded(), qPrintable(QStringLiteral("closed before tick %1").arg(tick)));
        QCOMPARE(timer1Interval(dialog), 1000);
        dialog.Timer1_Timer();
        // The comparison comes before the subtraction, so the lowest length is not subtracted
        // from. After the last tick the form is already unloaded, yet its label can still be read.
        QCOMPARE(label1(dialog)->text(), countdownCaption(length > tick ? length - tick : 0));
    }
    QVERIFY(!dialog.IsLoaded());
    QCOMPARE(timer1Interval(dialog), 0);
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("NE"));
}

void TestFrmDialogBoc::cancelEndsTheCountAtOnce() {
    frmDialogBoc dialog;
    dialog.Load();
    dialog.Seconds(5);
    dialog.Timer1_Timer();
    dialog.Timer1_Timer();
    cmdCancel(dialog)->click();
    QVERIFY(!dialog.IsLoaded());
    QCOMPARE(timer1Interval(dialog), 0);
    // Two ticks took 5 down to 3, and cancelling leaves that caption as it is instead of moving it
    // to 0.
    QCOMPARE(label1(dialog)->text(), countdownCaption(3));
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("DA"));
}

void TestFrmDialogBoc::closeBoxCancelsTheModalDialog() {
    frmDialogBoc dialog;
    dialog.Load();
    dialog.Seconds(30);
    // The callback hands its findings out in locals that are checked after the modal show has
    // returned, because a failing QCOMPARE inside a lambda leaves just the lambda.
    QWidget* modal = nullptr;
    QWidget* focused = nullptr;
    bool openAfterEscape = false;
    QVERIFY(showModal(dialog, [&](QWidget* active) {
        modal = active;
        // Focus is given in an active window. If the dialog does not become active, focused stays
        // null and the comparison below fails.
        if (QTest::qWaitForWindowActive(&dialog))
            focused = QApplication::focusWidget();
        // Escape must leave this dialog open, so the state is noted before close() unloads the
        // form anyway.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        openAfterEscape = dialog.IsLoaded();
        dialog.close();  // as the close box does
    }));
    QCOMPARE(modal, &dialog);
    QCOMPARE(focused, cmdCancel(dialog));
    QVERIFY(openAfterEscape);
    QVERIFY(!dialog.IsLoaded());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(timer1Interval(dialog), 0);
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("DA"));
}

void TestFrmDialogBoc::modalShowReturnsWhenTheCountRunsOut() {
    frmDialogBoc dialog;
    dialog.Load();
    dialog.Seconds(1);
    QElapsedTimer open;
    open.start();
    QVERIFY(showModal(dialog, [](QWidget*) {}));
    // The count was started before the stopwatch, and a coarse Qt timer may fire a little early,
    // hence 900 ms and not the full 1000.
    QVERIFY(open.elapsed() >= 900);  // it waited for its one tick
    QVERIFY(!dialog.IsLoaded());
    QCOMPARE(label1(dialog)->text(), countdownCaption(0));
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("NE"));
}

void TestFrmDialogBoc::secondShowingStartsFresh() {
    frmDialogBoc dialog;
    dialog.Load();
    dialog.Seconds(5);
    dialog.Timer1_Timer();
    cmdCancel(dialog)->click();
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("DA"));

    // Cancelling unloaded the form, so this Load starts over with the first caption and a stopped
    // timer. The count of 1 then runs out and its "NE" replaces the earlier "DA".
    dialog.Load();
    QCOMPARE(label1(dialog)->text(), InitialCaption);
    QCOMPARE(timer1Interval(dialog), 0);
    dialog.Seconds(1);
    dialog.Timer1_Timer();
    QVERIFY(!dialog.IsLoaded());
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("NE"));
}

void TestFrmDialogBoc::secondsLoadsTheFormFirst() {
    frmDialogBoc dialog;
    dialog.Seconds(3);
    QVERIFY(dialog.IsLoaded());
    dialog.Load();  // as Show does: loaded already, so the count stands
    QCOMPARE(label1(dialog)->text(), countdownCaption(3));
    QCOMPARE(timer1Interval(dialog), 1000);
    // Unloading from code, without the button or the close box, counts as not cancelled.
    dialog.Unload();
    QCOMPARE(Module1::CancelAnswer, QStringLiteral("NE"));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFrmDialogBoc)
#include "test_frm_dialog_boc.moc"
