#include "platform/management/local/local_batch.h"

#include "platform/management/local/descriptor_room.h"
#include "platform/management/local/owned_fd.h"
#include "platform/management/local/proc_reader.h"
#include "platform/management/local/process_identity.h"
#include "platform/management/service/wbem.h"

#include <cerrno>
#include <csignal>
#include <ctime>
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

using Clock = std::chrono::steady_clock;

// A process of a round: the pidfd it is signalled and waited on through, and where its code
// goes.
struct Target {
    int pidfd = -1;
    std::size_t at = 0;
};

// 0 on success, else errno. A signal through a pidfd reaches its process only while that
// process has not been reaped, so no process that has since taken the PID can receive it.
int sendSignal(int pidfd, int signo) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signo, nullptr, 0) == 0 ? 0 : errno;
}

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

struct OutOfDescriptors {};

// How many descriptors below the limit a round of the batch leaves to the rest of the program.
constexpr rlim_t descriptorsLeft = 16;

// Opens the pidfd of the process with this PID and checks that it is the one that was listed:
// its start time, and its identity where the listing gave one (a PID can be reused within the
// tick that a start time counts in; the identity never is). The pidfd when it is; else the
// result code, or OutOfDescriptors when descriptors ran out for the pidfd or for the read. The
// pidfd holds whatever process had the PID when it was opened; the stat read after it shows the
// listed start time. That read was the pidfd's process's exactly when that process has not been
// reaped by the time a signal through the pidfd arrives: the signal itself is the last part of
// the check.
// A pidfd numbered at or above below counts as none: the rest of the program needs descriptors
// too while the round lasts.
std::variant<OwnedFd, qint32, OutOfDescriptors> openListed(const ListedProcess& listed,
                                                           rlim_t below) {
    if (listed.pid <= 0 || listed.pid > std::numeric_limits<pid_t>::max())
        return TerminateResult::OtherFailure;
    OwnedFd process = openPidFd(listed.pid);
    if (!process.isOpen()) {
        if (errno == EMFILE || errno == ENFILE)
            return OutOfDescriptors{};
        return errno == ESRCH ? TerminateResult::NotThere : TerminateResult::OtherFailure;
    }
    if (rlim_t(process.get()) >= below)
        return OutOfDescriptors{};
    const StatNow now = readProcStatNow(listed.pid);
    switch (now.outcome) {
    case StatNow::Gone:
        return TerminateResult::NotThere;
    case StatNow::NoDescriptor:
        return OutOfDescriptors{};
    case StatNow::Failed:
        return TerminateResult::OtherFailure;
    case StatNow::Read:
        break;
    }
    if (!now.stat || now.stat->startTime != listed.startTime || !isListedProcess(*now.stat))
        return TerminateResult::NotThere;
    if (listed.identity != 0 && processIdentity(process.get()) != listed.identity)
        return TerminateResult::NotThere;
    return process;
}

// The pin of a process whose stat its listing read after opening the pin: nothing is read
// again, only whether it has ended since (dropEnded). A pin that does not match the key it came
// with is not used.
const ProcessPin* usablePin(const ListedProcess& listed) {
    const ProcessPin* pin = listed.pin.get();
    if (!pin || pin->pid() != listed.pid || pin->startTime() != listed.startTime)
        return nullptr;
    return pin;
}

// Leaves in targets those whose process has not ended yet: the rest (zombies among them) are
// no longer the process that was listed, and get NotThere. One call looks at all of them.
void dropEnded(std::vector<Target>& targets, std::vector<qint32>& results) {
    std::vector<pollfd> entries;
    entries.reserve(targets.size());
    for (const Target& target : targets)
        entries.push_back(pollfd{target.pidfd, POLLIN, 0});
    int ready = 0;
    do
        ready = ::poll(entries.data(), nfds_t(entries.size()), 0);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (entries[i].revents != 0)
            results[targets[i].at] = TerminateResult::NotThere;
        else
            targets[kept++] = targets[i];
    }
    targets.resize(kept);
}

// Whether the process of pidfd ends before deadline; the pidfd turns readable when it does.
bool endsBefore(int pidfd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{time_t(seconds.count()),
                               long(std::chrono::nanoseconds(left - seconds).count())};
        pollfd entry{pidfd, POLLIN, 0};
        const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Waits up to timeout for the processes of pending to end, returns those still running. One at
// a time, in the order they were signalled, which is about the order they end in: each wait
// costs one call, and the kernel wakes it when that process ends.
std::vector<std::size_t> awaitEnds(const std::vector<Target>& targets,
                                   const std::vector<std::size_t>& pending,
                                   std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t waited = 0;
    while (waited < pending.size() && endsBefore(targets[pending[waited]].pidfd, deadline))
        ++waited;
    std::vector<std::size_t> survivors;
    if (waited == pending.size())
        return survivors;
    // Past the deadline: the rest are looked at once, all together.
    std::vector<pollfd> entries;
    entries.reserve(pending.size() - waited);
    for (std::size_t i = waited; i < pending.size(); ++i)
        entries.push_back(pollfd{targets[pending[i]].pidfd, POLLIN, 0});
    int ready = 0;
    do
        ready = ::poll(entries.data(), nfds_t(entries.size()), 0);
    while (ready < 0 && errno == EINTR);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (ready <= 0 || entries[i].revents == 0)
            survivors.push_back(pending[waited + i]);
    }
    return survivors;
}

// SIGTERM to every process, one wait for all, SIGKILL to every survivor, one more wait. Writes
// each one's code to results[target.at].
void signalAndAwait(const std::vector<Target>& targets, std::vector<qint32>& results,
                    std::chrono::milliseconds grace) {
    std::vector<std::size_t> pending;
    pending.reserve(targets.size());
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (const int error = sendSignal(targets[k].pidfd, SIGTERM))
            results[targets[k].at] = resultOfSignalError(error);
        else {
            results[targets[k].at] = TerminateResult::Ended;
            pending.push_back(k);
        }
    }
    const std::vector<std::size_t> survivors = awaitEnds(targets, pending, grace);
    pending.clear();
    for (std::size_t k : survivors) {
        const int error = sendSignal(targets[k].pidfd, SIGKILL);
        if (error != 0 && error != ESRCH)
            results[targets[k].at] = resultOfSignalError(error);
        else if (error == 0)
            pending.push_back(k);
    }
    for (std::size_t k : awaitEnds(targets, pending, grace))
        results[targets[k].at] = TerminateResult::OtherFailure;
}

void terminateTogether(const std::vector<ListedProcess>& listed, std::vector<qint32>& results,
                       std::chrono::milliseconds grace) {
    const auto room = DescriptorRoom::hold();
    std::vector<Target> targets;
    std::vector<std::size_t> unpinned;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        if (const ProcessPin* pin = usablePin(listed[k]))
            targets.push_back(Target{pin->pidfd(), k});
        else
            unpinned.push_back(k);
    }
    dropEnded(targets, results);
    room->reserve(unpinned.size());
    // The pinned ones and as many others as descriptors allow go in the first round; more
    // rounds only when the program may not hold a pidfd for each at once. A round leaves the
    // last descriptors below the limit to the rest of the program (a thread that starts needs
    // some), except for its first process, so that every round ends at least one.
    const rlim_t limit = room->limit();
    const rlim_t spare = limit > 2 * descriptorsLeft ? limit - descriptorsLeft : limit;
    std::size_t next = 0;
    do {
        std::vector<OwnedFd> opened;
        while (next < unpinned.size()) {
            const std::size_t at = unpinned[next];
            auto checked = openListed(listed[at], opened.empty() ? RLIM_INFINITY : spare);
            if (std::holds_alternative<OutOfDescriptors>(checked)) {
                // With none of this round's own to close, there is no room to make: the process
                // could not be checked, which is a failure, never "gone".
                if (opened.empty()) {
                    results[at] = TerminateResult::OtherFailure;
                    ++next;
                    continue;
                }
                break;  // the next round starts here, once these descriptors are closed
            }
            if (const qint32* code = std::get_if<qint32>(&checked))
                results[at] = *code;
            else {
                opened.push_back(std::move(std::get<OwnedFd>(checked)));
                targets.push_back(Target{opened.back().get(), at});
            }
            ++next;
        }
        signalAndAwait(targets, results, grace);
        targets.clear();
    } while (next < unpinned.size());
}

}  // namespace

std::vector<qint32> terminateListedTogether(const std::vector<ListedProcess>& processes,
                                            std::chrono::milliseconds grace) {
    std::vector<qint32> results(processes.size(), TerminateResult::OtherFailure);
    terminateTogether(processes, results, grace);
    return results;
}

}  // namespace zarvik::wmi
