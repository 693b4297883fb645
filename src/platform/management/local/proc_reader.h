#pragma once

// Reading the processes of the local computer from /proc: one directory walk, one read of
// /proc/PID/stat and one of /proc/PID/statm a process, and cmdline only where the kernel cut
// the name.

#include "platform/management/procfs/proc_parse.h"

#include <functional>
#include <optional>
#include <vector>

namespace zarvik::wmi {

// Calls visit for each listed process, in the order of the /proc directory, until it returns
// false. A process that ends during the walk is left out. Throws WbemError when /proc cannot
// be read at all, or when this program has no descriptor left to read a process with (the
// process would otherwise be missing without a word).
void walkProcesses(const std::function<bool(ProcessFacts&&)>& visit);

// The listed processes whose name is exactly name, in the order of the /proc directory: the
// same facts walkProcesses gives, and the processes of other names cost no more than their stat
// (and cmdline where the kernel cut a name that name begins with). Each is pinned (ProcessPin:
// its pidfd opened before its stat was read) while descriptors leave room for it. Many
// processes are read on several threads at once. Throws WbemError as walkProcesses does.
std::vector<ProcessFacts> readProcessesNamed(const QString& name);

// Whether /proc numbers processes as this program's own PID namespace does. Not where the
// program runs in a PID namespace that has no /proc of its own (unshare --pid without
// --mount-proc): there /proc lists the processes of another namespace, and a number read from
// it names, for pidfd_open and kill, a different process or none.
bool procNumbersAsThisProgram();

// The stat of one process now.
struct StatNow {
    enum Outcome : quint8 {
        Read,          // stat holds it, unless the file was not that PID's stat
        Gone,          // no such process
        NoDescriptor,  // this program has no descriptor left to read it with
        Failed,        // the file could not be read for another reason
    };
    Outcome outcome = Failed;
    std::optional<ProcStat> stat;
};
StatNow readProcStatNow(qint64 pid);

}  // namespace zarvik::wmi
