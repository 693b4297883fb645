// The listing of frmPrcsInfo: "Get Processes", the sink's events and the list's clicks.
#include "platform/toolkit/application.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/resume_next.h"
#include "state/module1.h"
#include "ui/main/frm_prcs_info.h"
#include "ui/main/listing_failure.h"
#include "ui/main/process_row.h"

#include <QLineEdit>
#include <QPushButton>
#include <optional>

using namespace zarvik::wmi;

using zarvik::toolkit::ResumeNext;

namespace zarvik::ui {

// Each step that fails is skipped and the handler goes on: a computer that cannot be bound
// leaves the list empty and the pointer back at the default, and says why in a message box
// once the pointer is back (an empty list alone would look like a computer with no processes).
// The bind may take seconds (an SSH login, a password asked); the window keeps painting
// meanwhile and drops the user's input.
void frmPrcsInfo::Command3_Click() {
    if (Text1->text().isEmpty()) {
        toolkit::MsgBox(QStringLiteral("Please enter a Computername"), toolkit::MsgBoxStyle::OKOnly,
                        {}, this);
        return;
    }
    ListView->Clear();
    toolkit::setMousePointer(this, toolkit::MousePointer::Hourglass);
    const QString computerName = Text1->text();
    replaceSink();
    // A failed bind leaves no service, so nothing starts on the computer listed before. The
    // service of the listing before is kept until this bind is done: for the same remote
    // computer its session serves this listing too, without logging in again.
    const SWbemServices previous = Services;
    Services = SWbemServices();
    std::optional<WbemError> bindFailure;
    // The bind's failure is kept for the box below.
    try {
        Services = GetObject(buildMoniker(MonikerForm::Plain, computerName));
    } catch (const WbemError& error) {
        bindFailure = error;
    }
    if (!bindFailure)
        ResumeNext<WbemError>(
            [&] { Services.InstancesOfAsync(*sink, QStringLiteral("Win32_process"), 0); });
    toolkit::setMousePointer(this, toolkit::MousePointer::Default);
    if (bindFailure)
        toolkit::MsgBox(listingFailureMessage(qint32(bindFailure->code()), *bindFailure),
                        toolkit::MsgBoxStyle::OKOnly, {}, this);
}

// The earlier listing's sink is let go: none of its pending events reach the window.
void frmPrcsInfo::replaceSink() {
    SWbemSink::retire(std::move(sink));
    sink = std::make_unique<SWbemSink>();
    connect(sink.get(), &SWbemSink::OnObjectReady, this, &frmPrcsInfo::sink_OnObjectReady);
    connect(sink.get(), &SWbemSink::OnCompleted, this, &frmPrcsInfo::sink_OnCompleted);
}

// A process whose facts cannot be read, or whose key is in the list already, is left out; the
// listing goes on with the next one.
void frmPrcsInfo::sink_OnObjectReady(const SWbemObject& Process) {
    ResumeNext<WbemError>([&] {
        const ProcessRow row = readProcessRow(Process);
        toolkit::ListItem& item = ListView->Add(row.key, row.name);
        item.setSubItem(1, row.pid);
        if (row.priority)
            item.setSubItem(2, *row.priority);
        if (row.memUsage)
            item.setSubItem(3, *row.memUsage);
    });
}

void frmPrcsInfo::sink_OnCompleted(qint32 iHResult, const WbemError& objWbemErrorObject) {
    toolkit::setMousePointer(this, toolkit::MousePointer::Default);
    lights_->toIdle();
    cmdKillProcess->setEnabled(false);
    if (iHResult != 0)
        toolkit::MsgBox(listingFailureMessage(iHResult, objWbemErrorObject),
                        toolkit::MsgBoxStyle::OKOnly, {}, this);
    emit ListingCompleted();
}

// Only the "Name" heading sorts; sorting stays on from then on.
void frmPrcsInfo::ListView_ColumnClick(int index) {
    if (index != 1)
        return;
    ListView->setSortKey(0);
    ListView->setSorted(true);
}

void frmPrcsInfo::ListView_ItemClick(toolkit::ListItem*) {
    followSelectedRow();
}

// "Kill Process" acts on the selected row's name, so it is enabled exactly while that row's
// name is not blank, however the row came to be selected: a click, but also a press on one row
// dragged onto another, the keyboard, or the list being cleared. The completion of a listing
// still disables it until a row is chosen again.
void frmPrcsInfo::followSelectedRow() {
    const toolkit::ListItem* selected = ListView->SelectedItem();
    cmdKillProcess->setEnabled(selected && !Module1::trim(selected->Text()).isEmpty());
}

}  // namespace zarvik::ui
