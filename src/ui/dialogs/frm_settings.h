#pragma once

#include "platform/toolkit/form.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zarvik::toolkit {
class IntervalTimer;
}

namespace zarvik::ui {

// The settings dialog: the termination mode and the countdown length. Half a second after it
// loads it fills its controls from Module1::KillMode and the stored length (which the fill also
// puts into Module1::CountdownSeconds); OK writes both to the shared variables and the store,
// Cancel and the close box store nothing.
class frmSettings : public toolkit::Form {
    Q_OBJECT
public:
    explicit frmSettings(QWidget* owner = nullptr);

    // The deferred fill, run once by Timer1 after load.
    void Timer1_Timer();

protected:
    void Form_Load() override;

private:
    void restoreDesignState();
    // The option the deferred fill selects for Module1::KillMode; none for another mode.
    QRadioButton* optionOfMode() const;
    void selectOptionOfMode();
    void tellFillOnArrival(bool pending);
    void txtSeconds_Change();
    void cmdOK_Click();
    void cmdCancel_Click();

    QRadioButton* optKillProcesNow;
    QRadioButton* optAfterSeconds;
    QLineEdit* txtSeconds;
    QLabel* Label1;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QRadioButton* optPrompt;
    QButtonGroup* modeOptions;
    toolkit::IntervalTimer* Timer1;

    // Set while the change check puts CountdownSeconds back, so that the put-back text is not
    // checked again: a length outside 1 to 32 from the store would otherwise be rejected anew.
    bool puttingBack_ = false;
};

}  // namespace zarvik::ui
