// The termination flow of frmPrcsInfo: "Kill Process".
#include "platform/management/service/as_administrator.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/resume_next.h"
#include "state/module1.h"
#include "ui/dialogs/frm_dialog_boc.h"
#include "ui/main/frm_prcs_info.h"
#include "ui/main/kill_report.h"

#include <QLineEdit>
#include <QPointer>
#include <vector>

using namespace zarvik::wmi;

using zarvik::toolkit::ResumeNext;

namespace zarvik::ui {

// Terminates every process whose name equals the selected row's, after whatever the
// termination mode asks for, then lists again. Each step that fails is skipped and the flow
// goes on: a computer that cannot be bound still gets its list refreshed.
void frmPrcsInfo::cmdKillProcess_Click() {
    lights_->toWaiting();
    if (Module1::KillMode == Module1::KillModePrompt) {
        int answer = 0;
        ResumeNext<WbemError>([&] {
            answer = toolkit::MsgBox(QStringLiteral("Do you really want to kill that process ?"),
                                     toolkit::MsgBoxStyle::YesNo | toolkit::MsgBoxStyle::Critical |
                                         toolkit::MsgBoxStyle::DefaultButton2,
                                     QStringLiteral("ZARVIK."), this);
        });
        if (answer != toolkit::MsgBoxResult::Yes) {
            lights_->backToIdle();
            return;
        }
    }
    if (Module1::KillMode == Module1::KillModeAfter) {
        ResumeNext<WbemError>([&] { runCountdown(); });
        if (Module1::CancelAnswer == Module1::AnswerCancelled) {
            lights_->backToIdle();
            return;
        }
    }
    lights_->toWorking();
    const toolkit::ListItem* selected = ListView->SelectedItem();
    const QString processName = selected ? selected->Text() : QString();
    const QString computerName = Text1->text();
    // With no row selected (the list was just cleared), or a row whose name is blank, nothing
    // is terminated: a blank name would select the processes whose name is blank, whatever
    // the state of the button that started this.
    if (selected && !Module1::trim(processName).isEmpty())
        terminateProcessesNamed(processName, computerName);
    toolkit::DoEvents();
    Command3_Click();
}

// Shows the countdown dialog modally until it has closed; it leaves its answer in
// Module1::CancelAnswer.
void frmPrcsInfo::runCountdown() {
    QPointer<frmDialogBoc> countdown = new frmDialogBoc(this);
    countdown->Load();
    const qint32 seconds = Module1::CountdownSeconds;
    countdown->Seconds(seconds);
    countdown->Show(true);
    delete countdown.data();
}

// Binds the computer, selects its processes of exactly that name and terminates them together
// as one batch. A result set that fails to give its next object ends the walk; the objects
// collected until then are still terminated. When the query fails, or some could not be ended,
// says so.
void frmPrcsInfo::terminateProcessesNamed(const QString& processName, const QString& computerName) {
    const QString query =
        QStringLiteral("Select * from Win32_Process where Name = ") + wqlStringLiteral(processName);
    SWbemServices services;
    SWbemObjectSet processes;
    std::vector<SWbemObject> collected;
    const bool bound = ResumeNext<WbemError>(
        [&] { services = GetObject(buildMoniker(MonikerForm::Impersonate, computerName)); });
    // A computer that cannot be bound is left to the refresh to report; a query that fails on
    // a bound one would otherwise leave its processes listed with no word of why.
    std::optional<WbemError> queryFailure;
    if (bound) {
        ResumeNext<WbemError>([&] {
            try {
                processes = services.ExecQuery(query);
            } catch (const WbemError& error) {
                queryFailure = error;
            }
        });
    }
    if (queryFailure) {
        ResumeNext<WbemError>([&] {
            toolkit::MsgBox(queryFailureMessage(processName, *queryFailure),
                            toolkit::MsgBoxStyle::OKOnly | toolkit::MsgBoxStyle::Exclamation, {},
                            this);
        });
        return;
    }
    ResumeNext<WbemError>([&] {
        while (std::optional<SWbemObject> process = processes.Next())
            collected.push_back(std::move(*process));
    });
    if (collected.empty())
        return;
    // The batch can take seconds (a process that ignores SIGTERM costs one of grace); the
    // window keeps painting meanwhile and drops clicks, so no second flow starts on top.
    toolkit::setMousePointer(this, toolkit::MousePointer::Hourglass);
    std::vector<TerminateOutcome> outcomes;
    ResumeNext<WbemError>([&] { outcomes = terminateAll(collected); });
    toolkit::setMousePointer(this, toolkit::MousePointer::Default);
    std::optional<QString> failure = killFailureMessage(processName, outcomes);
    if (failure)
        failure = endRefusedAsAdministrator(processName, collected, outcomes, *failure);
    if (failure)
        ResumeNext<WbemError>([&] {
            // No title of its own: the program's, "ZarvikV1".
            toolkit::MsgBox(*failure,
                            toolkit::MsgBoxStyle::OKOnly | toolkit::MsgBoxStyle::Exclamation, {},
                            this);
        });
}

// When the batch left processes with access denied (another user's) that can be ended as
// administrator there, the report asks whether to; Yes ends them as administrator (the system
// asks for the right to meanwhile, the window painting). What is left to report: the report
// itself when nobody was asked, nothing after No, and after Yes the outcome when some are still
// not ended.
std::optional<QString> frmPrcsInfo::endRefusedAsAdministrator(
    const QString& processName, const std::vector<SWbemObject>& batch,
    std::vector<TerminateOutcome>& outcomes, const QString& report) {
    std::vector<std::size_t> refused;
    std::vector<SWbemObject> refusedObjects;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].result == TerminateResult::AccessDenied) {
            refused.push_back(i);
            refusedObjects.push_back(batch[i]);
        }
    }
    if (refused.empty())
        return report;
    std::optional<QString> computer;
    toolkit::setMousePointer(this, toolkit::MousePointer::Hourglass);
    ResumeNext<WbemError>([&] { computer = administratorComputer(refusedObjects); });
    toolkit::setMousePointer(this, toolkit::MousePointer::Default);
    if (!computer)
        return report;
    int answer = toolkit::MsgBoxResult::No;
    ResumeNext<WbemError>([&] {
        answer = toolkit::MsgBox(administratorQuestion(report, *computer),
                                 toolkit::MsgBoxStyle::YesNo | toolkit::MsgBoxStyle::Question |
                                     toolkit::MsgBoxStyle::DefaultButton2,
                                 {}, this);
    });
    if (answer != toolkit::MsgBoxResult::Yes)
        return std::nullopt;
    toolkit::setMousePointer(this, toolkit::MousePointer::Hourglass);
    std::vector<TerminateOutcome> elevated;
    ResumeNext<WbemError>([&] { elevated = terminateAllAsAdministrator(refusedObjects); });
    toolkit::setMousePointer(this, toolkit::MousePointer::Default);
    std::optional<QString> reason;
    for (std::size_t k = 0; k < refused.size() && k < elevated.size(); ++k) {
        const TerminateOutcome& outcome = elevated[k];
        if (outcome.failure)
            reason = outcome.failure->description();  // the same for all: it failed as one
        else
            outcomes[refused[k]] = outcome;
    }
    if (reason)
        return administratorFailureMessage(report, qsizetype(refused.size()), *computer, *reason);
    return killFailureMessage(processName, outcomes);
}

}  // namespace zarvik::ui
