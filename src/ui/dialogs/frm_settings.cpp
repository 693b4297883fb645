#include "ui/dialogs/frm_settings.h"

#include "platform/settings/settings_store.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/option_button_view.h"
#include "state/module1.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace zarvik::ui {

using settings::GetSetting;
using settings::SaveSetting;

namespace {

constexpr int fillDelayMsecs = 500;
constexpr qint32 shortestCountdown = 1;
constexpr qint32 longestCountdown = 32;

void storeMode(const QString& mode) {
    Module1::KillMode = mode;
    SaveSetting(Module1::AppName, Module1::MainSection, Module1::KillModeKey, mode);
}

}  // namespace

frmSettings::frmSettings(QWidget* owner) : toolkit::Form(owner) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings."));
    setClientSizeTwips(5280, 2955);
    setStartUpPosition(toolkit::StartUpPosition::CenterOwner);

    // Made in their tab order, which is also the focus chain.
    const QFont font = toolkit::arialFont(12, true);
    optKillProcesNow =
        toolkit::optionButton(this, QStringLiteral("optKillProcesNow"),
                              QStringLiteral("Kill proces now."), {288, 192, 2892, 348}, font);
    // 2124 twips cut the last letter of "Kill proces after" in Arial 12 pt bold. The option is
    // widened by 135 twips, and the box and "seconds." after it move right by as much, so the
    // row still reads as one sentence with its gaps as laid out.
    optAfterSeconds =
        toolkit::optionButton(this, QStringLiteral("optAfterSeconds"),
                              QStringLiteral("Kill proces after"), {264, 1464, 2259, 348}, font);
    txtSeconds = toolkit::textBox(this, QStringLiteral("txtSeconds"), {2535, 1464, 804, 348}, font,
                                  Qt::AlignCenter);
    txtSeconds->setAccessibleName(QStringLiteral("Countdown seconds"));
    Label1 = toolkit::label(this, QStringLiteral("Label1"), QStringLiteral("seconds."),
                            {3399, 1488, 1188, 300}, font);
    Label1->setBuddy(txtSeconds);  // read as the box's label (labelled-by); no mnemonic
    cmdOK = toolkit::commandButton(this, QStringLiteral("cmdOK"), QStringLiteral("OK"),
                                   {624, 2184, 1908, 372}, font);
    cmdCancel = toolkit::commandButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"),
                                       {2730, 2184, 1908, 372}, font);
    optPrompt = toolkit::optionButton(this, QStringLiteral("optPrompt"),
                                      QStringLiteral("Prompt before Kill process."),
                                      {264, 792, 3924, 348}, font);
    QWidget::setTabOrder(optKillProcesNow, optAfterSeconds);
    QWidget::setTabOrder(optAfterSeconds, txtSeconds);
    QWidget::setTabOrder(txtSeconds, cmdOK);
    QWidget::setTabOrder(cmdOK, cmdCancel);
    QWidget::setTabOrder(cmdCancel, optPrompt);

    // One group for the three options, whatever other buttons the form has. They stay
    // auto-exclusive as well, which is what makes assistive tools see radio buttons.
    modeOptions = new QButtonGroup(this);
    modeOptions->setExclusive(true);
    for (QRadioButton* option : {optKillProcesNow, optAfterSeconds, optPrompt})
        modeOptions->addButton(option);
    // An option the user chooses is read as it shows from then on.
    connect(modeOptions, &QButtonGroup::buttonClicked, this, [this] { tellFillOnArrival(false); });

    Timer1 = new toolkit::IntervalTimer(this, QStringLiteral("Timer1"));

    connect(Timer1, &toolkit::IntervalTimer::Timer, this, &frmSettings::Timer1_Timer);
    connect(txtSeconds, &QLineEdit::textChanged, this, &frmSettings::txtSeconds_Change);
    connect(cmdOK, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSettings::cmdCancel_Click);
}

// A form that is shown again starts from its controls as laid out, like a newly made one: no
// option selected (an exclusive button refuses to clear itself, so exclusiveness is lifted for
// the moment) and an empty box, without running the change check.
void frmSettings::restoreDesignState() {
    modeOptions->setExclusive(false);
    for (QAbstractButton* option : modeOptions->buttons()) {
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
    modeOptions->setExclusive(true);
    {
        const QSignalBlocker quiet(txtSeconds);
        txtSeconds->clear();
    }
    Timer1->setInterval(0);
    optKillProcesNow->setFocus();
}

void frmSettings::Form_Load() {
    restoreDesignState();
    Timer1->setInterval(fillDelayMsecs);
    tellFillOnArrival(true);
}

// A screen reader tells the focused option's state once, as the dialog opens, half a second
// before the fill selects the option of the mode: until the fill, the options are read as the
// fill will leave them, so that what is said is what the user sees a moment later.
void frmSettings::tellFillOnArrival(bool pending) {
    QRadioButton* filled = pending ? optionOfMode() : nullptr;
    for (QAbstractButton* option : modeOptions->buttons()) {
        toolkit::setCheckedOnArrival(static_cast<QRadioButton*>(option),
                                     filled ? std::optional(option == filled) : std::nullopt);
    }
}

void frmSettings::Timer1_Timer() {
    Timer1->setInterval(0);
    selectOptionOfMode();
    tellFillOnArrival(false);
    Module1::CountdownSeconds = Module1::countdownFromText(GetSetting(
        Module1::AppName, Module1::MainSection, Module1::CountdownKey, Module1::NotStoredYet));
    txtSeconds->setText(QString::number(Module1::CountdownSeconds));
}

QRadioButton* frmSettings::optionOfMode() const {
    if (Module1::KillMode == Module1::KillModeAtOnce)
        return optKillProcesNow;
    if (Module1::KillMode == Module1::KillModePrompt)
        return optPrompt;
    if (Module1::KillMode == Module1::KillModeAfter)
        return optAfterSeconds;
    return nullptr;
}

void frmSettings::selectOptionOfMode() {
    if (QRadioButton* option = optionOfMode())
        option->setChecked(true);
}

void frmSettings::txtSeconds_Change() {
    if (puttingBack_)
        return;
    const std::optional<qint32> seconds = Module1::countdownConversion(txtSeconds->text());
    if (seconds && *seconds >= shortestCountdown && *seconds <= longestCountdown)
        return;
    puttingBack_ = true;
    txtSeconds->setText(QString::number(Module1::CountdownSeconds));
    puttingBack_ = false;
}

void frmSettings::cmdOK_Click() {
    if (optKillProcesNow->isChecked())
        storeMode(Module1::KillModeAtOnce);
    if (optPrompt->isChecked())
        storeMode(Module1::KillModePrompt);
    if (optAfterSeconds->isChecked())
        storeMode(Module1::KillModeAfter);
    // Only a text that converts is stored: before the deferred fill the box is still empty, and
    // storing that would replace the user's length.
    const QString text = txtSeconds->text();
    if (const std::optional<qint32> seconds = Module1::countdownConversion(text)) {
        SaveSetting(Module1::AppName, Module1::MainSection, Module1::CountdownKey, text);
        Module1::CountdownSeconds = *seconds;
    }
    Unload();
}

void frmSettings::cmdCancel_Click() {
    Unload();
}

}  // namespace zarvik::ui
