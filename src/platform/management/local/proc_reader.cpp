#include "platform/management/local/proc_reader.h"

#include "platform/management/service/wbem.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace zarvik::wmi {
namespace {

// The longest argument the kernel accepts (MAX_ARG_STRLEN), plus its NUL.
constexpr qsizetype maxArgument = 32 * 4096 + 1;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads a file below dirFd into buffer until its end, or until stop says the part read is
// enough. False when it cannot be opened or read (the process has gone).
template <typename Stop>
bool readAt(int dirFd, const char* path, QByteArray& buffer, qsizetype limit, Stop stop) {
    const Fd fd(::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return false;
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
            return false;
        }
        if (n == 0)
            break;
        const qsizetype start = size;
        size += n;
        if (stop(QByteArrayView(buffer.constData() + start, n)))
            break;
    }
    buffer.truncate(size);
    return true;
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

bool readStat(int dirFd, qint64 pid, QByteArray& buffer) {
    // stat is one line, produced whole by one read; its line break ends it.
    return readAt(dirFd, ProcPath(dirFd, pid, "stat").text, buffer, qsizetype(64) * 1024,
                  [](QByteArrayView part) { return part.endsWith('\n'); });
}

// statm is one short line of numbers, produced whole by one read.
bool readStatm(int dirFd, qint64 pid, QByteArray& buffer) {
    return readAt(dirFd, ProcPath(dirFd, pid, "statm").text, buffer, 4096,
                  [](QByteArrayView part) { return part.endsWith('\n'); });
}

// Only the first argument is used, so reading stops at its NUL.
bool readFirstArgument(int dirFd, qint64 pid, QByteArray& buffer) {
    return readAt(dirFd, ProcPath(dirFd, pid, "cmdline").text, buffer, maxArgument,
                  [](QByteArrayView part) { return part.contains('\0'); });
}

std::optional<qint64> pidOf(const char* name) {
    const char* end = name + std::strlen(name);
    qint64 pid = 0;
    const auto [ptr, ec] = std::from_chars(name, end, pid);
    if (ec != std::errc() || ptr != end || pid <= 0 || name[0] == '0')
        return std::nullopt;
    return pid;
}

}  // namespace

void walkProcesses(const std::function<bool(ProcessFacts&&)>& visit,
                   const std::optional<QString>& onlyNamed) {
    // Closed however the walk ends, also when visit throws.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
    if (!dir)
        throw WbemError::fromCode(WbemCode::GenericFailure,
                                  QStringLiteral("/proc: ") + qt_error_string(errno));
    const int dirFd = ::dirfd(dir.get());
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    QByteArray stat(1024, Qt::Uninitialized);
    QByteArray statm(256, Qt::Uninitialized);
    QByteArray cmdline;
    bool more = true;
    while (more) {
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        const std::optional<qint64> pid = pidOf(entry->d_name);
        if (!pid || !readStat(dirFd, *pid, stat))
            continue;
        const ListingDecision decision = decideListing(*pid, stat);
        if (stat.size() < 1024)
            stat.resize(1024);
        if (decision.verdict != ListingDecision::Listed)
            continue;
        cmdline.clear();
        if (decision.needsCmdline)
            readFirstArgument(dirFd, *pid, cmdline);
        if (onlyNamed && processName(decision.stat, cmdline) != *onlyNamed)
            continue;
        // A process that ended after its stat was read has no statm and is left out.
        const std::optional<qint64> residentPages =
            readStatm(dirFd, *pid, statm) ? parseStatmResident(statm) : std::nullopt;
        if (statm.size() < 256)
            statm.resize(256);
        if (!residentPages)
            continue;
        more = visit(processFacts(decision.stat, cmdline, *residentPages, pageSize));
    }
}

std::optional<ProcStat> readProcStat(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    QByteArray buffer;
    if (!readStat(AT_FDCWD, pid, buffer))
        return std::nullopt;
    auto stat = parseProcStat(buffer);
    if (!stat || stat->pid != pid)
        return std::nullopt;
    return stat;
}

}  // namespace zarvik::wmi
