#include "platform/management/local/local_batch.h"

#include "platform/management/local/proc_reader.h"
#include "platform/management/service/wbem.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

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
    PidFd(PidFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    PidFd& operator=(PidFd&&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // 0 on success, else errno.
    int signal(int signo) const {
        return ::syscall(SYS_pidfd_send_signal, fd_, signo, nullptr, 0) == 0 ? 0 : errno;
    }

    // Whether the process has ended; the pidfd turns readable when it does.
    bool hasEnded() const {
        pollfd entry{fd_, POLLIN, 0};
        int ready = 0;
        do
            ready = ::poll(&entry, 1, 0);
        while (ready < 0 && errno == EINTR);
        return ready > 0;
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

// Opens the pidfd of the process with this PID and checks that it is the one that was listed.
// The pidfd when it is; else the result code, or nullopt when descriptors ran out.
std::variant<PidFd, qint32, std::nullopt_t> openListed(const ListedProcess& listed) {
    if (listed.pid <= 0 || listed.pid > std::numeric_limits<pid_t>::max())
        return TerminateResult::OtherFailure;
    PidFd process(listed.pid);
    if (!process.isOpen()) {
        if (errno == EMFILE || errno == ENFILE)
            return std::nullopt;
        return errno == ESRCH ? TerminateResult::NotThere : TerminateResult::OtherFailure;
    }
    // The pidfd holds whatever process has this PID now. Its stat, read while the pidfd shows
    // it still running, tells whether that is the process that was listed.
    const std::optional<ProcStat> stat = readProcStat(listed.pid);
    if (!stat || stat->startTime != listed.startTime || !isListedProcess(*stat) ||
        process.hasEnded())
        return TerminateResult::NotThere;
    return process;
}

// Waits up to timeout for the processes of pending to end, all in one poll per wake-up: the
// kernel reports every pidfd that turned readable at once. Returns those still running.
std::vector<std::size_t> awaitEnds(const std::vector<PidFd>& processes,
                                   std::vector<std::size_t> pending,
                                   std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::vector<pollfd> entries;
    entries.reserve(pending.size());
    for (std::size_t index : pending)
        entries.push_back(pollfd{processes[index].fd(), POLLIN, 0});
    while (!pending.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready =
            ::poll(entries.data(), nfds_t(entries.size()), int(qMax<qint64>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].revents != 0)
                continue;
            entries[kept] = entries[i];
            pending[kept] = pending[i];
            ++kept;
        }
        entries.resize(kept);
        pending.resize(kept);
    }
    return pending;
}

// SIGTERM to every process, one wait for all, SIGKILL to every survivor, one more wait. Writes
// each one's code to results[at[k]].
void signalAndAwait(const std::vector<PidFd>& processes, const std::vector<std::size_t>& at,
                    std::vector<qint32>& results, std::chrono::milliseconds grace) {
    std::vector<std::size_t> pending;
    for (std::size_t k = 0; k < processes.size(); ++k) {
        if (const int error = processes[k].signal(SIGTERM))
            results[at[k]] = resultOfSignalError(error);
        else
            pending.push_back(k);
    }
    for (std::size_t k : pending)
        results[at[k]] = TerminateResult::Ended;
    const std::vector<std::size_t> survivors = awaitEnds(processes, pending, grace);
    pending.clear();
    for (std::size_t k : survivors) {
        const int error = processes[k].signal(SIGKILL);
        if (error != 0 && error != ESRCH)
            results[at[k]] = resultOfSignalError(error);
        else if (error == 0)
            pending.push_back(k);
    }
    for (std::size_t k : awaitEnds(processes, pending, grace))
        results[at[k]] = TerminateResult::OtherFailure;
}

// Room for a descriptor per process of a batch while it lasts; the old limit afterwards.
class DescriptorRoom {
public:
    explicit DescriptorRoom(std::size_t wanted) {
        if (::getrlimit(RLIMIT_NOFILE, &old_) != 0)
            return;
        const rlim_t needed = rlim_t(wanted) + 256;
        if (old_.rlim_cur == RLIM_INFINITY || old_.rlim_cur >= needed)
            return;
        rlimit raised = old_;
        raised.rlim_cur = old_.rlim_max == RLIM_INFINITY ? needed : qMin(needed, old_.rlim_max);
        raised_ = raised.rlim_cur > old_.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~DescriptorRoom() {
        if (raised_)
            ::setrlimit(RLIMIT_NOFILE, &old_);
    }
    DescriptorRoom(const DescriptorRoom&) = delete;
    DescriptorRoom& operator=(const DescriptorRoom&) = delete;

private:
    rlimit old_{};
    bool raised_ = false;
};

void terminateTogether(const std::vector<ListedProcess>& listed, std::vector<qint32>& results,
                       std::chrono::milliseconds grace) {
    const DescriptorRoom room(listed.size());
    std::size_t next = 0;
    // Normally one round; more only when the process may not hold a pidfd for each at once.
    while (next < listed.size()) {
        std::vector<PidFd> processes;
        std::vector<std::size_t> at;
        while (next < listed.size()) {
            auto opened = openListed(listed[next]);
            if (std::holds_alternative<std::nullopt_t>(opened)) {
                if (processes.empty()) {
                    results[next++] = TerminateResult::OtherFailure;
                    continue;
                }
                break;  // the next round starts here, once these descriptors are closed
            }
            if (const qint32* code = std::get_if<qint32>(&opened))
                results[next] = *code;
            else {
                processes.push_back(std::move(std::get<PidFd>(opened)));
                at.push_back(next);
            }
            ++next;
        }
        signalAndAwait(processes, at, results, grace);
    }
}

}  // namespace

std::vector<qint32> terminateListedTogether(const std::vector<ListedProcess>& processes,
                                            std::chrono::milliseconds grace) {
    std::vector<qint32> results(processes.size(), TerminateResult::OtherFailure);
    terminateTogether(processes, results, grace);
    return results;
}

}  // namespace zarvik::wmi
