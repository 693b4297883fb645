#include "platform/management/remote/remote_script.h"

#include "agent_script.h"

namespace zarvik::wmi::remote {

// Answers (see remote_stream.h for how they are read):
//   ready:     "ZARVIK-READY 1 PAGESIZE" (0 when unknown), or "ZARVIK-NOPROC" and exit
//   L:         per batch "B COUNT", COUNT lines "/proc/PID/stat", then the bytes of each
//              process's stat and statm files, one after the other; then "E". The shell expands
//              the paths, sed adds each statm path after its stat path, and one cat (through
//              xargs, within the argument limit) reads them all, so that no process is started
//              per process.
//   C P S ...: per process "c PID", od's hex lines of up to 64 KiB of its cmdline, then "."
//              when the process with start time S still runs or "x"; then "E".
//   k P S ...: nothing; the pairs are kept for the next K.
//   K P S ...: the kept pairs and these terminated together, then one "t CODE" per pair in
//              the order sent.
// The script itself is agent.sh beside this file, embedded at build time as agentScript.
QByteArray script() {
    return QByteArray(reinterpret_cast<const char*>(agentScript),
                      qsizetype(sizeof agentScript) - 1);
}

QByteArray listRequest() {
    return QByteArrayLiteral("L\n");
}

QByteArray cmdlineRequest(const std::vector<ListedProcess>& processes) {
    QByteArray line = "C";
    for (const ListedProcess& process : processes)
        line += ' ' + QByteArray::number(process.pid) + ' ' + QByteArray::number(process.startTime);
    return line + '\n';
}

QByteArray terminateBatchRequest(const std::vector<ListedProcess>& processes) {
    QByteArray lines;
    const auto count = qsizetype(processes.size());
    for (qsizetype i = 0; i < count; ++i) {
        const ListedProcess& process = processes[std::size_t(i)];
        if (i % batchLinePairs == 0)
            lines += count - i > batchLinePairs ? "k" : "K";
        lines +=
            ' ' + QByteArray::number(process.pid) + ' ' + QByteArray::number(process.startTime);
        if ((i + 1) % batchLinePairs == 0 || i + 1 == count)
            lines += '\n';
    }
    return lines;
}

}  // namespace zarvik::wmi::remote
