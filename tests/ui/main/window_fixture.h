#pragma once

// What the main window's tests share: a clean environment, the window's controls by name, its
// lights (also for the modal answers of support/modal_answers.h), and an in-memory set of
// processes.

#include "support/memory_provider.h"
#include "support/modal_answers.h"
#include "support/temp_config_home.h"
#include "ui/main/frm_prcs_info.h"

#include <QList>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace zarvik::test {

using ui::frmPrcsInfo;

// One of the four windows, by its class name, made and shown.
std::unique_ptr<QWidget> shownForm(const QString& window);

// A settings store in a temporary folder, the program's end replaced by a counter, and the
// shared variables at their start values. One per test program.
class WindowTestEnvironment {
public:
    WindowTestEnvironment();
    ~WindowTestEnvironment();
    // Puts the shared variables back to a first run's values and zeroes the end counter.
    void reset();
    int endCount() const { return endCount_; }

private:
    TempConfigHome config_;
    int endCount_ = 0;
};

template <typename T> T* control(const frmPrcsInfo& window, const QString& name) {
    return window.findChild<T*>(name);
}

// The colours of Shape3, Shape2 and Shape1 (left to right).
QList<quint32> lights(const frmPrcsInfo& window);
void setLights(frmPrcsInfo& window, const QList<quint32>& colours);

// The rows of the list, each as text and sub-items 1 to 3.
QList<QStringList> rows(const frmPrcsInfo& window);
// The names of the rows, top to bottom.
QStringList names(const frmPrcsInfo& window);
// The rows whose name is name.
QList<QStringList> rowsNamed(const frmPrcsInfo& window, const QString& name);

// A window that is shown, with its deferred start step run at once (so it does not replace the
// computer name later) and the computer name set.
std::unique_ptr<frmPrcsInfo> shownWindow(const QString& computerName);

// Runs Get Processes and waits for the listing to complete.
bool listAndWait(frmPrcsInfo& window);

// Selects the first row of that name as a click would. False when there is none.
bool clickRowNamed(frmPrcsInfo& window, const QString& name);

// The lights of window as ModalAnswers records them with each modal window it answers.
std::function<QList<quint32>()> lightsOf(const frmPrcsInfo* window);

// Win32_Process objects held in memory, which end when terminated unless refused.
class MemoryProcesses : public zarvik::wmi::WbemProvider {
public:
    MemoryProcesses();

    void add(qint64 pid, const QString& name, QVariant priority = qint64(8),
             QVariant workingSet = quint64(4096 * 1024));
    // Adds an object whose properties are given one by one.
    void addObject(zarvik::test::MemoryObject object);
    // Terminate on this process raises Access denied.
    void refuseTerminate(qint64 pid);
    // Terminate on this process returns result, and the process stays.
    void answerTerminate(qint64 pid, qint32 result);
    // Called when a process is terminated, before it ends.
    std::function<void(qint64 pid)> onTerminate;
    // The next count binds fail with error.
    void failBinds(int count, const zarvik::wmi::WbemError& error);

    zarvik::test::MemoryProvider& provider() { return *memory_; }
    QList<qint64> terminated() const { return terminated_; }
    bool isRunning(qint64 pid) const;
    int bindCount() const { return binds_; }

    std::shared_ptr<zarvik::wmi::WbemServicesImpl>
    bind(const zarvik::wmi::Moniker& moniker) override;

private:
    struct Process {
        zarvik::test::MemoryObject object;
        qint64 pid;
        bool refuse = false;
        std::optional<qint32> answer;
    };
    void publish();

    std::shared_ptr<zarvik::test::MemoryProvider> memory_;
    QList<Process> processes_;
    QList<qint64> terminated_;
    int failingBinds_ = 0;
    std::optional<zarvik::wmi::WbemError> bindError_;
    int binds_ = 0;
};

// While alive, every bind goes to these in-memory processes.
class MemoryScope {
public:
    MemoryScope();
    MemoryProcesses& processes() { return *processes_; }

private:
    std::shared_ptr<MemoryProcesses> processes_;
    zarvik::wmi::ScopedProviderOverride override_;
};

}  // namespace zarvik::test
