#pragma once

// Reading the processes of the local computer from /proc: one directory walk, one read of
// /proc/PID/stat and one of /proc/PID/statm a process, and cmdline only where the kernel cut
// the name.

#include "platform/management/procfs/proc_parse.h"

#include <functional>
#include <optional>

namespace zarvik::wmi {

// Calls visit for each listed process, in the order of the /proc directory, until it returns
// false. A process that ends during the walk is left out. Throws WbemError when /proc cannot
// be read at all.
// With onlyNamed, only the processes of exactly that name are visited, and the others cost
// no more than their stat (and cmdline where the name needs it).
void walkProcesses(const std::function<bool(ProcessFacts&&)>& visit,
                   const std::optional<QString>& onlyNamed = std::nullopt);

// The stat of one process now, or nothing when it is gone or unreadable.
std::optional<ProcStat> readProcStat(qint64 pid);

}  // namespace zarvik::wmi
