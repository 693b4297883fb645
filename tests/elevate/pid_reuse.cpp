// Gives the PID of a process that just ended to a new one started within the same clock tick,
// so that the two share PID and start time, and asks the helper to end the one that ended.
// Run as the first process of a PID namespace of its own with its own /proc (unshare --pid
// --fork --mount-proc), where ns_last_pid picks the next PID. Prints one line:
//   reused ANSWER ENDED   the helper's answer to "PID START IDENTITY" of the ended process,
//                         and 1 when the new process was ended, else 0
//   skip WHY              the case cannot be made here
//
// Usage: zarvik_pid_reuse HELPER
#include "support/ns_last_pid.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Field 22 of the process's stat, as the helper's request gives it; empty when unreadable.
std::string startTime(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return {};
    buffer[n] = '\0';
    const char* field = std::strrchr(buffer, ')');
    for (int i = 2; field && i < 22; ++i)
        field = std::strchr(field + 1, ' ');
    return field ? std::string(field + 1, std::strcspn(field + 1, " ")) : std::string();
}

pid_t startSleeper() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::pause();
        ::_exit(0);
    }
    return pid;
}

void endAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The pidfd inode of pid: unique per process where pidfds live on pidfs; 0 when unknown.
unsigned long long identity(pid_t pid) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    struct stat file = {};
    const bool known = fd >= 0 && ::fstat(fd, &file) == 0;
    if (fd >= 0)
        ::close(fd);
    return known ? (unsigned long long)file.st_ino : 0;
}

// The helper's answer to request, or "-" when it could not be run.
std::string askHelper(const char* helper, const std::string& request) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return "-";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(helper, helper, "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    [[maybe_unused]] const ssize_t sent = ::write(in[1], request.data(), request.size());
    ::close(in[1]);
    std::string answer;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        answer.append(buffer, std::size_t(std::max<ssize_t>(n, 0)));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "-";
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    // Enough tries to land within one tick on a busy computer; each costs two forks.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const pid_t ended = startSleeper();
        const std::string start = startTime(ended);
        const unsigned long long id = identity(ended);
        endAndReap(ended);
        if (start.empty() || id == 0 || !zarvik::test::setLastPid(ended - 1)) {
            std::printf("skip %s\n", start.empty() || id == 0
                                         ? "the ended process could not be read"
                                         : "ns_last_pid cannot be written here");
            return 0;
        }
        const pid_t reused = startSleeper();
        if (reused != ended || startTime(reused) != start) {
            endAndReap(reused);
            continue;
        }
        if (identity(reused) == id) {
            endAndReap(reused);
            std::printf("skip every pidfd has the same inode on this kernel (no pidfs)\n");
            return 0;
        }
        const std::string answer = askHelper(argv[1], std::to_string(ended) + ' ' + start + ' ' +
                                                          std::to_string(id) + '\n');
        const bool gone = ::waitpid(reused, nullptr, WNOHANG) == reused;
        if (!gone)
            endAndReap(reused);
        std::printf("reused %s %d\n", answer.c_str(), gone ? 1 : 0);
        return 0;
    }
    std::printf("skip no new process started within the tick of the ended one\n");
    return 0;
}
