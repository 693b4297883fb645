#pragma once

// Terminate for processes of the local computer, through a pidfd so that a PID reused by a
// newer process is never signalled. A batch signals all of its processes before it waits for
// any, so that their ends overlap.

#include "platform/management/procfs/process_object.h"

#include <chrono>

namespace zarvik::wmi {

class LocalTerminator : public ProcessTerminator {
public:
    // How long to wait for the process to end after SIGTERM, and again after SIGKILL.
    explicit LocalTerminator(std::chrono::milliseconds grace = std::chrono::seconds(1));
    qint32 terminate(qint64 pid, quint64 startTime) override;
    // Waits with the UI thread's events flowing (event_wait.h).
    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) override;

private:
    std::chrono::milliseconds grace_;
};

}  // namespace zarvik::wmi
