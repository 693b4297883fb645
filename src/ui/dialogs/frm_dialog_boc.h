#pragma once

#include "platform/toolkit/form.h"

#include <QString>

class QLabel;
class QPushButton;

namespace zarvik::toolkit {
class IntervalTimer;
}

namespace zarvik::ui {

// The countdown shown before a delayed termination: counts down one second per tick, closes by
// itself at zero with the answer "NE", or with "DA" when the user cancels it by its button or
// its close box. The answer goes to Module1::CancelAnswer when the form unloads.
class frmDialogBoc : public toolkit::Form {
    Q_OBJECT
public:
    explicit frmDialogBoc(QWidget* owner = nullptr);

    // Starts the countdown from lngValue seconds.
    void Seconds(const qint32& lngValue);

    // One tick of Timer1: one second less; at zero the form unloads.
    void Timer1_Timer();

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, int unloadMode) override;
    void Form_Unload(bool& cancel) override;

private:
    void restoreDesignState();
    void showRemainingSeconds();
    void cmdCancel_Click();

    QLabel* Label1;
    QPushButton* cmdCancel;
    toolkit::IntervalTimer* Timer1;

    qint32 RemainingSeconds = 0;
    QString Answer;
};

}  // namespace zarvik::ui
