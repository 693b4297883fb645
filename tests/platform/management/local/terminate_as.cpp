// Runs one batch of local terminations as another user, for tests that need a process this
// one may not signal: drops to UID (when it is 0 or more), terminates the PID and start time
// pairs together and prints one result code per pair on one line.
//
// Usage: zarvik_terminate_as UID PID START [PID START ...]   (exit 100: cannot drop to UID)
#include "platform/management/local/local_terminator.h"

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0)
        return 2;
    const long uid = std::atol(argv[1]);
    if (uid >= 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0))
        return 100;
    std::vector<zarvik::wmi::ListedProcess> processes;
    for (int i = 2; i + 1 < argc; i += 2)
        processes.push_back({std::atoll(argv[i]), std::strtoull(argv[i + 1], nullptr, 10)});
    for (const qint32 result : zarvik::wmi::LocalTerminator().terminateAll(processes))
        std::printf("%d ", result);
    std::printf("\n");
    return 0;
}
