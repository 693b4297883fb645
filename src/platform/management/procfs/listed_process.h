#pragma once

// A process as a listing named it, the same for the local and the remote provider, and the
// bound that no listing of any computer goes beyond.

#include <QtGlobal>

namespace zarvik::wmi {

// The kernel's largest pid_max (PID_MAX_LIMIT): no PID is above it, so no computer has more
// processes than this.
inline constexpr qint64 pidMaxLimit = 4 * 1024 * 1024;

// A process as it was listed. A PID alone could since name a newer process, so the start time
// of the one listed (field 22 of its stat) goes with it.
struct ListedProcess {
    qint64 pid = 0;
    quint64 startTime = 0;
};

}  // namespace zarvik::wmi
