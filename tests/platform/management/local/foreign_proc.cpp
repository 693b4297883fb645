// Runs the program's own listing and termination of processes named NAME where /proc is not
// this PID namespace's: run as the first process of a PID namespace without a /proc of its own
// (unshare --pid --fork, no --mount-proc). A process of this namespace is given the number PID
// that a process of NAME has in /proc's namespace. Prints one line:
//   refused REASON ENDED   the termination was refused for REASON; ENDED is 1 when this
//                          namespace's process under PID was ended, else 0
//   ended CODES ENDED      the termination ran and gave these result codes
//   skip WHY               the case cannot be made here
//
// Usage: zarvik_foreign_proc NAME PID
#include "platform/management/local/local_terminator.h"
#include "platform/management/local/proc_reader.h"
#include "platform/management/service/wbem.h"
#include "support/ns_last_pid.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace zarvik::wmi;

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const pid_t wanted = pid_t(std::atol(argv[2]));
    if (wanted <= 1 || !zarvik::test::setLastPid(wanted - 1)) {
        std::printf("skip ns_last_pid cannot be written here\n");
        return 0;
    }
    const pid_t twin = ::fork();
    if (twin == 0) {
        ::pause();
        ::_exit(0);
    }
    if (twin != wanted) {
        ::kill(twin, SIGKILL);
        ::waitpid(twin, nullptr, 0);
        std::printf("skip this namespace gave its process another number\n");
        return 0;
    }
    std::vector<ListedProcess> listed;
    for (ProcessFacts& facts : readProcessesNamed(QString::fromLocal8Bit(argv[1])))
        listed.push_back(ListedProcess{facts.pid, facts.startTime, facts.pin});
    std::string said;
    try {
        said = "ended";
        for (const qint32 code : LocalTerminator().terminateAll(listed))
            said += ' ' + std::to_string(code);
    } catch (const WbemError& error) {
        said = "refused " + error.description().toStdString();
    }
    const bool ended = ::waitpid(twin, nullptr, WNOHANG) == twin;
    if (!ended) {
        ::kill(twin, SIGKILL);
        ::waitpid(twin, nullptr, 0);
    }
    std::printf("%s %d\n", said.c_str(), ended ? 1 : 0);
    return 0;
}
