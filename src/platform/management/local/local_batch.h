#pragma once

// The termination of local processes as one batch, on the calling thread: each through a
// pidfd, opened and then checked against the start time that was listed, so that a PID reused
// by a newer process is never signalled; SIGTERM to all, one grace for all, SIGKILL to the
// survivors together, one more grace. The program's terminator and the helper that ends
// processes as administrator both run this.

#include "platform/management/procfs/listed_process.h"

#include <chrono>
#include <vector>

namespace zarvik::wmi {

// One TerminateResult code per process, in order. Blocks for up to two grace periods.
std::vector<qint32> terminateListedTogether(const std::vector<ListedProcess>& processes,
                                            std::chrono::milliseconds grace);

}  // namespace zarvik::wmi
