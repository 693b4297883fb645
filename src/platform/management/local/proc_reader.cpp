#include "platform/management/local/proc_reader.h"

#include "platform/management/local/descriptor_closer.h"
#include "platform/management/local/descriptor_room.h"
#include "platform/management/local/owned_fd.h"
#include "platform/management/procfs/listed_process.h"
#include "platform/management/service/wbem.h"
#include "platform/text/byte_text.h"
#include "platform/text/decimal_number.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/sysinfo.h>
#include <thread>
#include <unistd.h>

namespace zarvik::wmi {
namespace {

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Reads a file below dirFd into buffer until its end, or until stop says the part read is
// enough. 0 on success; else the errno of the open or read that failed (ENOENT or ESRCH when
// the process has gone).
template <typename Stop>
int readAt(int dirFd, const char* path, QByteArray& buffer, qsizetype limit, Stop stop) {
    const OwnedFd fd(::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errno;
    qsizetype size = 0;
    for (;;) {
        if (size == buffer.size())
            buffer.resize(qMin(qMax<qsizetype>(buffer.size() * 2, 1024), limit));
        if (size == buffer.size())
            break;
        const ssize_t n = ::read(fd.get(), buffer.data() + size, std::size_t(buffer.size() - size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        const qsizetype start = size;
        size += n;
        if (stop(QByteArrayView(buffer.constData() + start, n)))
            break;
    }
    buffer.truncate(size);
    return 0;
}

// The path of a process's file, relative to the /proc descriptor or absolute for AT_FDCWD.
struct ProcPath {
    ProcPath(int dirFd, qint64 pid, std::string_view file) {
        char* out = text;
        if (dirFd == AT_FDCWD)
            out = std::copy_n("/proc/", 6, out);
        out = std::to_chars(out, text + 24, pid).ptr;
        *out++ = '/';
        *std::copy(file.begin(), file.end(), out) = '\0';
    }
    char text[48];
};

int readStat(int dirFd, qint64 pid, QByteArray& buffer) {
    // stat is one line, produced whole by one read; its line break ends it.
    return readAt(dirFd, ProcPath(dirFd, pid, "stat").text, buffer, qsizetype(64) * 1024,
                  [](QByteArrayView part) { return part.endsWith('\n'); });
}

// statm is one short line of numbers, produced whole by one read.
int readStatm(int dirFd, qint64 pid, QByteArray& buffer) {
    return readAt(dirFd, ProcPath(dirFd, pid, "statm").text, buffer, 4096,
                  [](QByteArrayView part) { return part.endsWith('\n'); });
}

// Only the first argument is used, so reading stops at its NUL.
int readFirstArgument(int dirFd, qint64 pid, QByteArray& buffer) {
    return readAt(dirFd, ProcPath(dirFd, pid, "cmdline").text, buffer, maxCmdlineBytes,
                  [](QByteArrayView part) { return part.contains('\0'); });
}

// The PID a directory entry of /proc is named after; nothing for the other entries.
std::optional<qint64> pidOf(const char* name) {
    const std::optional<qint64> pid = text::parseDecimal<qint64>(QByteArrayView(name));
    if (!pid || *pid == 0)
        return std::nullopt;
    return pid;
}

[[noreturn]] void throwReadFailure(qint64 pid, const char* file, int error) {
    throw WbemError::fromCode(WbemCode::GenericFailure,
                              QStringLiteral("/proc/%1/%2: ").arg(pid).arg(QLatin1String(file)) +
                                  qt_error_string(error));
}

using ProcDir = std::unique_ptr<DIR, int (*)(DIR*)>;

ProcDir openProc() {
    ProcDir dir(::opendir("/proc"), ::closedir);
    if (!dir)
        throw WbemError::fromCode(WbemCode::GenericFailure,
                                  QStringLiteral("/proc: ") + qt_error_string(errno));
    return dir;
}

// The buffers one reader reuses from process to process.
struct Buffers {
    QByteArray stat{1024, Qt::Uninitialized};
    QByteArray statm{256, Qt::Uninitialized};
    QByteArray cmdline;

    void keepRoom() {
        if (stat.size() < 1024)
            stat.resize(1024);
        if (statm.size() < 256)
            statm.resize(256);
    }
};

// A pidfd kept with the facts read through it, and the room its descriptor takes.
class LocalPin : public ProcessPin {
public:
    LocalPin(OwnedFd pidfd, qint64 pid, quint64 startTime,
             std::shared_ptr<const DescriptorRoom> room)
        : pidfd_(std::move(pidfd)), pid_(pid), startTime_(startTime), room_(std::move(room)) {}
    LocalPin(const LocalPin&) = delete;
    LocalPin& operator=(const LocalPin&) = delete;
    ~LocalPin() override { closeSoon(pidfd_.release(), std::move(room_)); }

    int pidfd() const override { return pidfd_.get(); }
    qint64 pid() const override { return pid_; }
    quint64 startTime() const override { return startTime_; }

    // statm, read while the pidfd shows the process still there: then it was this process's.
    std::optional<quint64> residentBytes() const override {
        QByteArray statm(256, Qt::Uninitialized);
        if (readStatm(AT_FDCWD, pid_, statm) != 0)
            return std::nullopt;
        const std::optional<qint64> pages = parseStatmResident(statm);
        pollfd entry{pidfd_.get(), POLLIN, 0};
        if (!pages || ::poll(&entry, 1, 0) != 0)
            return std::nullopt;
        return residentBytesOf(*pages, ::sysconf(_SC_PAGESIZE));
    }

private:
    OwnedFd pidfd_;
    qint64 pid_;
    quint64 startTime_;
    std::shared_ptr<const DescriptorRoom> room_;
};

// What the threads of a named walk share: what they look for, and the parts of the /proc
// directory as its reader hands them out.
class NamedWalk {
public:
    int dirFd = -1;
    QByteArray name;
    qint64 pageSize = 0;
    std::shared_ptr<const DescriptorRoom> room;
    // Pins are taken while their descriptors stay this far below the limit, so that the reads
    // of every thread still find descriptors; once one does not, no more are taken.
    rlim_t pinBelow = 0;
    std::atomic_bool pinning{true};

    // The PIDs of one part of the directory, and the processes of the name among them, or the
    // first read that failed for want of descriptors.
    struct Part {
        std::vector<qint64> pids;
        std::vector<ProcessFacts> found;
        qint64 failedPid = 0;
        const char* failedFile = nullptr;
        int error = 0;
    };

    // Hands a part read from the directory to the threads; the last one with done.
    void publish(std::unique_ptr<Part> part, bool done) {
        const std::lock_guard lock(mutex_);
        if (part)
            parts_.push_back(std::move(part));
        done_ = done;
        changed_.notify_all();
    }
    // The next part to read, or nullptr once every part is taken.
    Part* take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return taken_ < parts_.size() || done_; });
        return taken_ < parts_.size() ? parts_[taken_++].get() : nullptr;
    }
    // Once every thread is done.
    std::vector<std::unique_ptr<Part>>& parts() { return parts_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::size_t taken_ = 0;
    bool done_ = false;
};

// The pidfd of pid, opened before anything of it is read, or none when none is taken (the
// process has gone, or descriptors are short: then it is read unpinned, and checked again when
// it is terminated).
OwnedFd pinOf(NamedWalk& walk, qint64 pid) {
    if (!walk.pinning.load(std::memory_order_relaxed))
        return OwnedFd();
    OwnedFd pidfd = openPidFd(pid);
    if (!pidfd.isOpen()) {
        if (errno != ESRCH)
            walk.pinning = false;
        return pidfd;
    }
    if (rlim_t(pidfd.get()) >= walk.pinBelow) {
        walk.pinning = false;
        return OwnedFd();
    }
    return pidfd;
}

void readNamedPart(NamedWalk& walk, NamedWalk::Part& part, Buffers& buffers) {
    const auto fail = [&](qint64 pid, const char* file, int error) {
        part.failedPid = pid;
        part.failedFile = file;
        part.error = error;
    };
    for (const qint64 pid : part.pids) {
        OwnedFd pidfd = pinOf(walk, pid);
        if (const int error = readStat(walk.dirFd, pid, buffers.stat)) {
            if (outOfDescriptors(error))
                return fail(pid, "stat", error);
            continue;  // gone
        }
        const ListingDecision decision = decideListing(pid, buffers.stat);
        buffers.keepRoom();
        if (decision.verdict != ListingDecision::Listed)
            continue;
        const NameCandidate candidate = nameCandidate(decision.stat, walk.name);
        if (candidate == NameCandidate::No)
            continue;
        buffers.cmdline.clear();
        if (candidate == NameCandidate::NeedsCmdline) {
            const int error = readFirstArgument(walk.dirFd, pid, buffers.cmdline);
            if (outOfDescriptors(error))
                return fail(pid, "cmdline", error);
            if (processNameBytes(decision.stat, buffers.cmdline) != QByteArrayView(walk.name))
                continue;
        }
        // A pinned process reads its size when asked for it, if ever. The others are read now:
        // one that ended after its stat was read has no statm and is left out.
        std::optional<qint64> residentPages = -1;
        if (!pidfd.isOpen()) {
            const int error = readStatm(walk.dirFd, pid, buffers.statm);
            if (outOfDescriptors(error))
                return fail(pid, "statm", error);
            residentPages = error == 0 ? parseStatmResident(buffers.statm) : std::nullopt;
            buffers.keepRoom();
            if (!residentPages)
                continue;
        }
        ProcessFacts facts =
            processFacts(decision.stat, buffers.cmdline, *residentPages, walk.pageSize);
        if (pidfd.isOpen())
            facts.pin =
                std::make_shared<LocalPin>(std::move(pidfd), pid, facts.startTime, walk.room);
        part.found.push_back(std::move(facts));
    }
}

void readNamedParts(NamedWalk& walk) {
    Buffers buffers;
    while (NamedWalk::Part* part = walk.take())
        readNamedPart(walk, *part, buffers);
}

// The directory is read in parts of this many PIDs, each read by the next free thread while the
// directory reader goes on: reading /proc's directory costs about as much as a third of what is
// read of each process, so the directory's reader sets the pace. Small parts set the helpers
// to work early (one starts with each part, up to maxReaders) and leave little for the last
// thread once the directory is done; a part costs one lock to hand out.
constexpr std::size_t partSize = 64;
constexpr int maxReaders = 8;

int readersAllowed() {
    return qBound(1, QThread::idealThreadCount(), maxReaders);
}

}  // namespace

void walkProcesses(const std::function<bool(ProcessFacts&&)>& visit) {
    // Closed however the walk ends, also when visit throws.
    const ProcDir dir = openProc();
    const int dirFd = ::dirfd(dir.get());
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    Buffers buffers;
    bool more = true;
    while (more) {
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        const std::optional<qint64> pid = pidOf(entry->d_name);
        if (!pid)
            continue;
        if (const int error = readStat(dirFd, *pid, buffers.stat)) {
            if (outOfDescriptors(error))
                throwReadFailure(*pid, "stat", error);
            continue;  // gone
        }
        const ListingDecision decision = decideListing(*pid, buffers.stat);
        buffers.keepRoom();
        if (decision.verdict != ListingDecision::Listed)
            continue;
        buffers.cmdline.clear();
        if (decision.needsCmdline) {
            if (const int error = readFirstArgument(dirFd, *pid, buffers.cmdline);
                outOfDescriptors(error))
                throwReadFailure(*pid, "cmdline", error);
        }
        // A process that ended after its stat was read has no statm and is left out.
        const int error = readStatm(dirFd, *pid, buffers.statm);
        if (outOfDescriptors(error))
            throwReadFailure(*pid, "statm", error);
        const std::optional<qint64> residentPages =
            error == 0 ? parseStatmResident(buffers.statm) : std::nullopt;
        buffers.keepRoom();
        if (!residentPages)
            continue;
        more = visit(processFacts(decision.stat, buffers.cmdline, *residentPages, pageSize));
    }
}

std::vector<ProcessFacts> readProcessesNamed(const QString& name) {
    // A text that no bytes decode to is the name of no process.
    const std::optional<QByteArray> bytes = text::encodeBytes(name);
    if (!bytes)
        return {};
    const ProcDir dir = openProc();
    NamedWalk walk;
    walk.dirFd = ::dirfd(dir.get());
    walk.name = *bytes;
    walk.pageSize = ::sysconf(_SC_PAGESIZE);
    walk.room = DescriptorRoom::hold();
    // Each reader holds up to two files of a process at once, besides its pin.
    const rlim_t reserve = 64 + 4 * rlim_t(maxReaders);
    walk.pinBelow = walk.room->limit() > reserve ? walk.room->limit() - reserve : 0;
    // Room in the table for a pin of every task there is (a 16-bit count, which wraps beyond
    // 65,535: the kernel's own growth makes up the rest) and the reads beside them.
    struct sysinfo system = {};
    if (::sysinfo(&system) == 0)
        walk.room->reserve(rlim_t(system.procs) + reserve);

    // This thread reads the directory and hands out its parts; helpers start as parts come,
    // and this thread reads parts too once the directory is done.
    const int allowed = readersAllowed();
    std::vector<std::jthread> helpers;
    auto part = std::make_unique<NamedWalk::Part>();
    part->pids.reserve(partSize);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<qint64> pid = pidOf(entry->d_name);
        if (!pid)
            continue;
        part->pids.push_back(*pid);
        if (part->pids.size() < partSize)
            continue;
        walk.publish(std::exchange(part, std::make_unique<NamedWalk::Part>()), false);
        part->pids.reserve(partSize);
        if (int(helpers.size()) + 1 < allowed)
            helpers.emplace_back([&walk] { readNamedParts(walk); });
    }
    walk.publish(std::move(part), true);
    readNamedParts(walk);
    for (std::jthread& helper : helpers)
        helper.join();

    std::vector<ProcessFacts> found;
    for (const std::unique_ptr<NamedWalk::Part>& done : walk.parts()) {
        if (done->error != 0)
            throwReadFailure(done->failedPid, done->failedFile, done->error);
        std::move(done->found.begin(), done->found.end(), std::back_inserter(found));
    }
    return found;
}

bool procNumbersAsThisProgram() {
    // /proc/self names this process by its number in the namespace of that /proc.
    char target[32];
    const ssize_t n = ::readlink("/proc/self", target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target))
        return false;
    return text::parseDecimal<qint64>(QByteArrayView(target, n)) == qint64(::getpid());
}

StatNow readProcStatNow(qint64 pid) {
    StatNow now;
    if (pid <= 0) {
        now.outcome = StatNow::Gone;
        return now;
    }
    QByteArray buffer(1024, Qt::Uninitialized);
    const int error = readStat(AT_FDCWD, pid, buffer);
    if (error == ENOENT || error == ESRCH)
        now.outcome = StatNow::Gone;
    else if (outOfDescriptors(error))
        now.outcome = StatNow::NoDescriptor;
    else if (error != 0)
        now.outcome = StatNow::Failed;
    else {
        now.outcome = StatNow::Read;
        now.stat = parseProcStat(buffer);
        if (now.stat && now.stat->pid != pid)
            now.stat.reset();
    }
    return now;
}

}  // namespace zarvik::wmi
