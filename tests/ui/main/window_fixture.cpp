/*
 * Drives the main window through its controls, found by object name, and stands an in-memory
 * process list in for WMI. With a MemoryScope alive and filled, a test makes a window, runs a
 * listing and reads rows and lights back as plain values it can compare. Binds pass through
 * MemoryProcesses, which counts them and can make them fail before handing them to the memory
 * provider. Terminating a process calls back into the MemoryProcesses list, which is the master
 * copy that the provider is refilled from.
 */
#include "window_fixture.h"

#include "platform/settings/settings_store.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/shape.h"
#include "state/module1.h"
#include "ui/about/frm_about.h"
#include "ui/dialogs/frm_dialog_boc.h"
#include "ui/dialogs/frm_settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace zarvik::wmi;

namespace zarvik::test {

using ui::frmAbout;
using ui::frmDialogBoc;
using ui::frmSettings;

// Any name other than the three tested here yields frmAbout, so a misspelt name does not fail.
std::unique_ptr<QWidget> shownForm(const QString& window) {
    std::unique_ptr<QWidget> form;
    if (window == QLatin1String("frmPrcsInfo"))
        form = std::make_unique<frmPrcsInfo>();
    else if (window == QLatin1String("frmSettings"))
        form = std::make_unique<frmSettings>();
    else if (window == QLatin1String("frmDialogBoc"))
        form = std::make_unique<frmDialogBoc>();
    else
        form = std::make_unique<frmAbout>();
    form->show();
    return form;
}

WindowTestEnvironment::WindowTestEnvironment() {
    // As start-up names the boxes that have no title of their own.
    toolkit::setDefaultTitle(Module1::AppName);
    toolkit::setEndHandler([this] { ++endCount_; });
    reset();
}

WindowTestEnvironment::~WindowTestEnvironment() {
    // The installed handler captures this, so it is replaced before the object goes away; a later
    // end would otherwise count into a destroyed object.
    toolkit::setEndHandler({});
}

void WindowTestEnvironment::reset() {
    Module1::resetSharedVariables();
    endCount_ = 0;
}

// Reads left to right, the order setLights writes in, so a result can be passed straight back to
// it. findChild gives null for an unknown name and the result is used at once, so the three shapes
// must exist under these names.
QList<quint32> lights(const frmPrcsInfo& window) {
    QList<quint32> colours;
    for (const char* name : {"Shape3", "Shape2", "Shape1"})
        colours.append(control<toolkit::Shape>(window, QLatin1String(name))->BackColor());
    return colours;
}

// Needs at least three colours, since indexes 0 to 2 are read without a check.
void setLights(frmPrcsInfo& window, const QList<quint32>& colours) {
    const char* names[] = {"Shape3", "Shape2", "Shape1"};
    for (int i = 0; i < 3; ++i)
        control<toolkit::Shape>(window, QLatin1String(names[i]))->setBackColor(colours[i]);
}

QList<QStringList> rows(const frmPrcsInfo& window) {
    const auto* list = control<toolkit::ListView>(window, QStringLiteral("ListView"));
    QList<QStringList> result;
    for (int row = 0; row < list->Count(); ++row) {
        const toolkit::ListItem& item = list->Item(row);
        // Index 0 is the row's text, which names and rowsNamed take as the process name; 1 to 3
        // match the sub-item numbers.
        result.append({item.Text(), item.SubItem(1), item.SubItem(2), item.SubItem(3)});
    }
    return result;
}

QStringList names(const frmPrcsInfo& window) {
    QStringList result;
    for (const QStringList& row : rows(window))
        result.append(row[0]);
    return result;
}

QList<QStringList> rowsNamed(const frmPrcsInfo& window, const QString& name) {
    QList<QStringList> result;
    for (const QStringList& row : rows(window)) {
        if (row[0] == name)
            result.append(row);
    }
    return result;
}

std::unique_ptr<frmPrcsInfo> shownWindow(const QString& computerName) {
    auto window = std::make_unique<frmPrcsInfo>();
    window->Show();
    window->Timer2_Timer();
    control<QLineEdit>(*window, QStringLiteral("Text1"))->setText(computerName);
    return window;
}

bool listAndWait(frmPrcsInfo& window) {
    // The spy is connected before the click, and its wait runs the event loop for up to 60
    // seconds, giving false on a timeout.
    QSignalSpy completed(&window, &frmPrcsInfo::ListingCompleted);
    window.Command3_Click();
    return completed.wait(60000);
}

bool clickRowNamed(frmPrcsInfo& window, const QString& name) {
    auto* list = control<toolkit::ListView>(window, QStringLiteral("ListView"));
    for (int row = 0; row < list->Count(); ++row) {
        if (list->Item(row).Text() != name)
            continue;
        const QModelIndex index = list->model()->index(row, 0);
        // The click is aimed in viewport coordinates, so a row further down has to be scrolled
        // into view before its rectangle is taken.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        // Also false when the click did not select the row; later rows of the same name are not
        // tried.
        return list->SelectedItem() == &list->Item(row);
    }
    return false;
}

// Keeps only the pointer and reads the colours at each call, so the window must outlive the
// returned function.
std::function<QList<quint32>()> lightsOf(const frmPrcsInfo* window) {
    return [window] { return lights(*window); };
}

MemoryProcesses::MemoryProcesses() : memory_(std::make_shared<zarvik::test::MemoryProvider>()) {}

void MemoryProcesses::add(qint64 pid, const QString& name, QVariant priority, QVariant workingSet) {
    zarvik::test::MemoryObject object;
    object.className = QStringLiteral("Win32_Process");
    object.properties = {{QStringLiteral("Handle"), QString::number(pid)},
                         {QStringLiteral("ProcessId"), pid},
                         {QStringLiteral("Name"), name},
                         {QStringLiteral("Priority"), priority},
                         {QStringLiteral("WorkingSetSize"), workingSet}};
    addObject(std::move(object));
}

void MemoryProcesses::addObject(zarvik::test::MemoryObject object) {
    // The pid comes from Handle, not ProcessId: a Handle of "412" gives 412, and an object without
    // one is filed under 0.
    qint64 pid = 0;
    for (const auto& [name, value] : object.properties) {
        if (name == QLatin1String("Handle"))
            pid = value.toLongLong();
    }
    // Looks the process up by pid at call time, because positions shift as others end and the
    // refuse and answer settings may be made after the object was published.
    object.terminate = [this, pid]() -> qint32 {
        for (qsizetype i = 0; i < processes_.size(); ++i) {
            if (processes_[i].pid != pid)
                continue;
            // Runs ahead of the checks below, so it is also called for a process that then refuses
            // or gives a fixed answer.
            if (onTerminate)
                onTerminate(pid);
            // Refusal wins when both a refusal and an answer are set.
            if (processes_[i].refuse)
                throw WbemError::fromCode(WbemCode::AccessDenied);
            if (processes_[i].answer)
                return *processes_[i].answer;
            // Reached only by a process that really ends, so terminated() leaves out refused and
            // answered calls. A second terminate for the same pid then finds no entry and returns
            // NotThere.
            terminated_.append(pid);
            processes_.removeAt(i);
            publish();
            return zarvik::wmi::TerminateResult::Ended;
        }
        return zarvik::wmi::TerminateResult::NotThere;
    };
    processes_.append({std::move(object), pid, false, std::nullopt});
    publish();
}

// Affects only processes already added; an unknown pid is ignored.
void MemoryProcesses::refuseTerminate(qint64 pid) {
    for (Process& process : processes_) {
        if (process.pid == pid)
            process.refuse = true;
    }
}

void MemoryProcesses::answerTerminate(qint64 pid, qint32 result) {
    for (Process& process : processes_) {
        if (process.pid == pid)
            process.answer = result;
    }
}

void MemoryProcesses::failBinds(int count, const WbemError& error) {
    failingBinds_ = count;
    bindError_ = error;
}

bool MemoryProcesses::isRunning(qint64 pid) const {
    for (const Process& process : processes_) {
        if (process.pid == pid)
            return true;
    }
    return false;
}

std::shared_ptr<WbemServicesImpl> MemoryProcesses::bind(const zarvik::wmi::Moniker& moniker) {
    // Failed binds count too: after failBinds(2, error) the first two binds throw, the third goes
    // through, and bindCount() has risen by 3.
    ++binds_;
    if (failingBinds_ > 0) {
        --failingBinds_;
        throw *bindError_;
    }
    return memory_->bind(moniker);
}

// The provider holds copies of the objects, so it is refilled after each change.
void MemoryProcesses::publish() {
    // Emptied first because the loop adds the whole list again, not just what changed.
    memory_->clearObjects();
    for (const Process& process : processes_)
        memory_->addObject(process.object);
}

MemoryScope::MemoryScope()
    : processes_(std::make_shared<MemoryProcesses>()), override_(processes_) {}

}  // namespace zarvik::test
