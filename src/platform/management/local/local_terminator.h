#pragma once

// Terminate for processes of the local computer, as one batch of one process or of many: each
// through a pidfd, so that a PID reused by a newer process is never signalled, and all of them
// signalled before any is waited for, so that their ends overlap.

#include "platform/management/procfs/process_object.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace zarvik::wmi {

class LocalTerminator : public ProcessTerminator {
public:
    // How long to wait for the processes to end after SIGTERM, and again after SIGKILL.
    explicit LocalTerminator(std::chrono::milliseconds grace = std::chrono::seconds(1));
    // Waits with the UI thread's events flowing (event_wait.h).
    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) override;

    // What ends, as administrator, the processes this was refused; null: nothing.
    void setAdministrator(std::shared_ptr<AdministratorTerminator> administrator);
    AdministratorTerminator* administrator() override;

private:
    std::chrono::milliseconds grace_;
    std::mutex mutex_;  // the process objects are made on the pool's threads too
    std::shared_ptr<AdministratorTerminator> administrator_;
};

// Why nothing is ended where /proc is another PID namespace's (procNumbersAsThisProgram).
QString procOfAnotherNamespace();

// The terminator of every process object of this computer.
const std::shared_ptr<LocalTerminator>& localTerminator();

}  // namespace zarvik::wmi
