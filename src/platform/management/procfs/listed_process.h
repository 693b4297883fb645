#pragma once

// A process as a listing named it, the same for the local and the remote provider, and the
// bounds that no listing of any computer goes beyond.

#include <QtGlobal>
#include <memory>
#include <optional>

namespace zarvik::wmi {

// The kernel's largest pid_max (PID_MAX_LIMIT): no PID is above it, so no computer has more
// processes than this.
inline constexpr qint64 pidMaxLimit = 4 * 1024 * 1024;

// The most bytes of a process's cmdline that a listing reads, of this computer or of another
// (whose agent sends no more, PROTOCOL.md): only the first argument can name a process, and
// the kernel starts a program with none longer than this, its NUL included (MAX_ARG_STRLEN
// with 4 KiB pages). One bound for both, so that a process has one name however it is listed.
inline constexpr qsizetype maxCmdlineBytes = 32 * 4096;

// A descriptor of one process (a pidfd) that was opened before the read of its stat that gave
// its start time, and kept open since. It refers to that process and no other; for as long as
// that process has not been reaped, its PID cannot name another one, so a signal sent through
// the descriptor that arrives proves that the read, and the start time, were that process's.
class ProcessPin {
public:
    virtual ~ProcessPin() = default;
    virtual int pidfd() const = 0;
    virtual qint64 pid() const = 0;
    virtual quint64 startTime() const = 0;
    // The process's resident size in bytes now (as WorkingSetSize), read while the pin shows
    // that it has not ended; nothing once it has.
    virtual std::optional<quint64> residentBytes() const = 0;
};

// A process as it was listed. A PID alone could since name a newer process, so the start time
// of the one listed (field 22 of its stat) goes with it, and, where the listing kept one, the
// pin that proves which process that was. A PID and a start time in clock ticks can both be
// reused within one tick; where the kernel gives each process an identity that it never gives
// another (local/process_identity.h), that goes with them too, and 0 means none is known.
struct ListedProcess {
    qint64 pid = 0;
    quint64 startTime = 0;
    std::shared_ptr<const ProcessPin> pin = {};
    quint64 identity = 0;
};

}  // namespace zarvik::wmi
