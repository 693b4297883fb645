// The program behind test children: optionally ignores SIGTERM or takes its time to end on it,
// renames itself (--comm=NAME, or --comm-hex=HEX for names that are any bytes, where arguments
// pass through text), writes to a number of fresh pages and drops to another user, reports that
// it is ready on descriptor 3, then waits to be killed. It dies with the test that started it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

std::string fromHex(const char* hex) {
    std::string bytes;
    unsigned int byte = 0;
    while (hex[0] && hex[1] && std::sscanf(hex, "%2x", &byte) == 1) {
        bytes += char(byte);
        hex += 2;
    }
    return bytes;
}

// Makes count more pages resident, one write each; small pages only, so that exactly these
// pages are added.
bool touchPages(long count) {
    const long page = sysconf(_SC_PAGESIZE);
    if (count <= 0 || page <= 0)
        return count == 0;
    const std::size_t size = std::size_t(count) * std::size_t(page);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    madvise(memory, size, MADV_NOHUGEPAGE);
    for (long i = 0; i < count; ++i)
        static_cast<volatile char*>(memory)[i * page] = 1;
    return true;
}

volatile sig_atomic_t terminated = 0;

void noteSigterm(int) {
    terminated = 1;
}

}  // namespace

int main(int argc, char** argv) {
    pid_t parent = 0;
    long slowMsecs = -1;
    long uid = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-sigterm") == 0)
            std::signal(SIGTERM, SIG_IGN);
        else if (std::strncmp(argv[i], "--slow-sigterm=", 15) == 0)
            slowMsecs = std::atol(argv[i] + 15);
        else if (std::strncmp(argv[i], "--uid=", 6) == 0)
            uid = std::atol(argv[i] + 6);
        else if (std::strncmp(argv[i], "--comm=", 7) == 0)
            prctl(PR_SET_NAME, argv[i] + 7, 0, 0, 0);
        else if (std::strncmp(argv[i], "--comm-hex=", 11) == 0)
            prctl(PR_SET_NAME, fromHex(argv[i] + 11).c_str(), 0, 0, 0);
        else if (std::strncmp(argv[i], "--parent=", 9) == 0)
            parent = pid_t(std::atol(argv[i] + 9));
        else if (std::strncmp(argv[i], "--touch-pages=", 14) == 0 &&
                 !touchPages(std::atol(argv[i] + 14)))
            return 1;
    }
    if (slowMsecs >= 0)
        std::signal(SIGTERM, noteSigterm);
    // Before the death signal is armed: a change of user clears it.
    if (uid >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(gid_t(uid)) != 0 || setuid(uid_t(uid)) != 0))
        return 1;
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (parent != 0 && getppid() != parent)
        return 1;  // the test ended before the death signal was armed
    const char ready = 'r';
    if (write(3, &ready, 1) != 1)
        return 1;
    close(3);
    while (!terminated)
        pause();
    usleep(useconds_t(slowMsecs) * 1000);
    return 0;
}
