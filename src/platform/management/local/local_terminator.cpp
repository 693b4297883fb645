#include "platform/management/local/local_terminator.h"

#include "platform/management/local/proc_reader.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zarvik::wmi {
namespace {

class PidFd {
public:
    explicit PidFd(qint64 pid) : fd_(int(::syscall(SYS_pidfd_open, pid_t(pid), 0))) {}
    ~PidFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PidFd(const PidFd&) = delete;
    PidFd& operator=(const PidFd&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // 0 on success, else errno.
    int signal(int signo) const {
        return ::syscall(SYS_pidfd_send_signal, fd_, signo, nullptr, 0) == 0 ? 0 : errno;
    }

    // Whether the process ends within timeout; the pidfd turns readable when it does.
    bool waitForExit(std::chrono::milliseconds timeout) const {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd entry{fd_, POLLIN, 0};
            const int ready = ::poll(&entry, 1, int(qMax<qint64>(left.count(), 0)));
            if (ready > 0)
                return true;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

private:
    int fd_;
};

qint32 resultOfSignalError(int error) {
    switch (error) {
    case EPERM:
        return TerminateResult::AccessDenied;
    case ESRCH:
        return TerminateResult::NotThere;
    default:
        return TerminateResult::OtherFailure;
    }
}

}  // namespace

LocalTerminator::LocalTerminator(std::chrono::milliseconds grace) : grace_(grace) {}

qint32 LocalTerminator::terminate(qint64 pid, quint64 startTime) {
    // Never PID 0 or below: those name process groups or every process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return TerminateResult::OtherFailure;
    const PidFd process(pid);
    if (!process.isOpen())
        return errno == ESRCH ? TerminateResult::NotThere : TerminateResult::OtherFailure;

    // The pidfd holds whatever process has this PID now. Its stat, read while the pidfd shows
    // it still running, tells whether that is the process that was listed.
    const std::optional<ProcStat> stat = readProcStat(pid);
    if (!stat || stat->startTime != startTime || !isListedProcess(*stat) ||
        process.waitForExit(std::chrono::milliseconds(0)))
        return TerminateResult::NotThere;

    if (const int error = process.signal(SIGTERM))
        return resultOfSignalError(error);
    if (process.waitForExit(grace_))
        return TerminateResult::Ended;
    if (const int error = process.signal(SIGKILL))
        return error == ESRCH ? TerminateResult::Ended : resultOfSignalError(error);
    return process.waitForExit(grace_) ? TerminateResult::Ended : TerminateResult::OtherFailure;
}

}  // namespace zarvik::wmi
