#include "ui/dialogs/frm_dialog_boc.h"

#include "platform/toolkit/controls.h"
#include "platform/toolkit/interval_timer.h"
#include "state/module1.h"

#include <QLabel>
#include <QPushButton>

namespace zarvik::ui {

namespace {

const QString InitialCaption = QStringLiteral("Process willl terminate after seconds.");
constexpr int tickMsecs = 1000;

}  // namespace

frmDialogBoc::frmDialogBoc(QWidget* owner) : toolkit::Form(owner) {
    setObjectName(QStringLiteral("frmDialogBoc"));
    setWindowTitle(QStringLiteral("Dialog Box."));
    setClientSizeTwips(5700, 1545);

    const QFont font = toolkit::arialFont(12, true);
    // 4764 twips, the label's width as first laid out, cuts "seconds." off the caption in Arial
    // 12 pt bold; the label reaches to the dialog's right edge instead, so the line is whole.
    Label1 =
        toolkit::label(this, QStringLiteral("Label1"), InitialCaption, {324, 192, 5376, 300}, font);
    cmdCancel = toolkit::commandButton(this, QStringLiteral("cmdCancel"),
                                       QStringLiteral("Cancel terminate process"),
                                       {804, 744, 3564, 372}, font);
    Timer1 = new toolkit::IntervalTimer(this, QStringLiteral("Timer1"));

    connect(cmdCancel, &QPushButton::clicked, this, &frmDialogBoc::cmdCancel_Click);
    connect(Timer1, &toolkit::IntervalTimer::Timer, this, &frmDialogBoc::Timer1_Timer);
}

// A form that is shown again starts from its controls as laid out, like a newly made one.
void frmDialogBoc::restoreDesignState() {
    Label1->setText(InitialCaption);
    Timer1->setInterval(0);
    RemainingSeconds = 0;
    cmdCancel->setFocus();
}

void frmDialogBoc::Form_Load() {
    restoreDesignState();
    Answer = Module1::AnswerRanOut;
}

void frmDialogBoc::Seconds(const qint32& lngValue) {
    Load();  // a call on a form not loaded yet loads it first, so the later Show keeps the count
    // A length of 0 or less (only a hand-edited store gives one) shows 0 for its one second
    // rather than a negative count; the first tick then ends it.
    RemainingSeconds = qMax(lngValue, 0);
    Timer1->setInterval(tickMsecs);
    showRemainingSeconds();
}

void frmDialogBoc::Timer1_Timer() {
    // A count at 0 runs out at this tick, like a length of 1: it never goes below 0.
    RemainingSeconds = RemainingSeconds > 0 ? RemainingSeconds - 1 : 0;
    showRemainingSeconds();
    if (RemainingSeconds == 0) {
        Timer1->setInterval(0);
        Unload();
    }
}

void frmDialogBoc::showRemainingSeconds() {
    Label1->setText(QStringLiteral("Process will be terminated after ") +
                    QString::number(RemainingSeconds) + QStringLiteral(" seconds."));
}

void frmDialogBoc::cmdCancel_Click() {
    Answer = Module1::AnswerCancelled;
    Unload();
}

void frmDialogBoc::Form_QueryUnload(bool& cancel, int unloadMode) {
    Q_UNUSED(cancel);
    if (unloadMode == toolkit::FromControlMenu)
        Answer = Module1::AnswerCancelled;
}

void frmDialogBoc::Form_Unload(bool& cancel) {
    Q_UNUSED(cancel);
    Module1::CancelAnswer = Answer;
}

}  // namespace zarvik::ui
