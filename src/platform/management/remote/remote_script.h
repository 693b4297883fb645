#pragma once

// The agent that the remote provider runs on the other computer: a fixed POSIX sh script sent
// on the session's standard input, and the requests it answers. Nothing a user typed or a
// process is named ever becomes part of a command line.

#include "platform/management/procfs/listed_process.h"

#include <QByteArray>
#include <vector>

namespace zarvik::wmi::remote {

// The remote command line: always this constant; the script follows on standard input.
inline constexpr char remoteCommand[] = "exec sh -s";

// The script, wrapped in one brace group so that the shell has read all of it before any of it
// runs and never mistakes a request for script text.
QByteArray script();

// Requests, one line each. PIDs and start times go as validated decimal integers and the
// script checks them again.
QByteArray listRequest();
QByteArray cmdlineRequest(const std::vector<ListedProcess>& processes);
// Terminates the processes together: lines "k PID START ..." of at most batchLinePairs pairs
// that the script gathers, the last one "K PID START ..." that runs the batch.
inline constexpr qsizetype batchLinePairs = 200;
QByteArray terminateBatchRequest(const std::vector<ListedProcess>& processes);

}  // namespace zarvik::wmi::remote
