#pragma once

#include "platform/management/service/wbem.h"
#include "platform/toolkit/form.h"
#include "ui/main/activity_lights.h"

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvik::toolkit {
class IntervalTimer;
class ListItem;
class ListView;
class Shape;
}  // namespace zarvik::toolkit

namespace zarvik::ui {

// The program's main window: the computer-name box, the list of processes, the buttons, the
// three activity lights and the mode letter. It lists the processes of the named computer and
// terminates every process of the selected row's name.
//
// The event handlers are public, so that tests can call them as the events do. connectEvents()
// connects the controls' and timers' handlers by member pointer; replaceSink() connects the
// sink's two for each listing.
class frmPrcsInfo : public toolkit::Form {
    Q_OBJECT
public:
    frmPrcsInfo();
    ~frmPrcsInfo() override;

    // The local host name as read by the deferred start step; empty before it.
    const QString& HostName() const { return HostName_; }

    // Every 1000 ms: the process count.
    void Timer1_Timer();
    // The deferred start step, 500 ms after loading: mode letter and local host name.
    void Timer2_Timer();

    // "Get Processes": starts a new listing of the named computer's processes.
    void Command3_Click();
    void ListView_ColumnClick(int index);
    void ListView_ItemClick(toolkit::ListItem* item);
    void sink_OnObjectReady(const zarvik::wmi::SWbemObject& Process);
    void sink_OnCompleted(qint32 iHResult, const zarvik::wmi::WbemError& objWbemErrorObject);

    // "Kill Process": terminates every process of the selected row's name, then lists again.
    void cmdKillProcess_Click();

    void cmdExit_Click();
    void cmdSettings_Click();
    void cmdAbout_Click();

signals:
    // sink_OnCompleted of the latest listing has run to its end.
    void ListingCompleted();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void createControls();
    void createColumns();
    void setFocusOrder();
    void connectEvents();
    void setModeLetter();
    void followSelectedRow();
    void fitCountLabel();
    void replaceSink();
    void runCountdown();
    void terminateProcessesNamed(const QString& processName, const QString& computerName);
    std::optional<QString> endRefusedAsAdministrator(const QString& processName,
                                                     const std::vector<wmi::SWbemObject>& batch,
                                                     std::vector<wmi::TerminateOutcome>& outcomes,
                                                     const QString& report);

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command3;
    QLabel* lblStatusPrompt;
    QLabel* Label5;
    toolkit::Shape* Shape3;
    toolkit::Shape* Shape2;
    toolkit::Shape* Shape1;
    QLabel* Label2;
    QLabel* Label3;
    toolkit::ListView* ListView;
    QPushButton* cmdKillProcess;
    QPushButton* cmdExit;
    QPushButton* cmdSettings;
    QPushButton* cmdAbout;
    toolkit::IntervalTimer* Timer1;
    toolkit::IntervalTimer* Timer2;
    toolkit::IntervalTimer* Timer3;

    std::unique_ptr<ActivityLights> lights_;
    QString HostName_;
    zarvik::wmi::SWbemServices Services;
    std::unique_ptr<zarvik::wmi::SWbemSink> sink;
};

}  // namespace zarvik::ui
