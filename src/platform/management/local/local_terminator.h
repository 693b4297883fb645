#pragma once

// Terminate for processes of the local computer, as one batch of one process or of many: each
// through a pidfd, so that a PID reused by a newer process is never signalled, and all of them
// signalled before any is waited for, so that their ends overlap.

#include "platform/management/procfs/process_object.h"

#include <chrono>

namespace zarvik::wmi {

class LocalTerminator : public ProcessTerminator {
public:
    // How long to wait for the processes to end after SIGTERM, and again after SIGKILL.
    explicit LocalTerminator(std::chrono::milliseconds grace = std::chrono::seconds(1));
    // Waits with the UI thread's events flowing (event_wait.h).
    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) override;

private:
    std::chrono::milliseconds grace_;
};

}  // namespace zarvik::wmi
