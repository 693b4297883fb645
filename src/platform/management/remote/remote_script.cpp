/*
 * Turns the script and the requests into the bytes that a session writes to ssh, without sending
 * or remembering anything.
 */
#include "platform/management/remote/remote_script.h"

#include "agent_script.h"

#include <QRandomGenerator>

namespace zarvik::wmi::remote {

// Embedded at build time as agentScript.
QByteArray script() {
    return QByteArray(reinterpret_cast<const char*>(agentScript),
                      qsizetype(sizeof agentScript) - 1);
}

QByteArray listRequest() {
    return QByteArrayLiteral("L\n");
}

QByteArray namedListRequest(QByteArrayView name) {
    const QByteArrayView start = name.first(qMin(name.size(), namedRequestBytes));
    if (start.isEmpty())
        return QByteArrayLiteral("N\n");
    // The name "sh" becomes "N 7368".
    return "N " + start.toByteArray().toHex() + '\n';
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
        // A pair that opens a line picks its letter by how many pairs are left: of 450 processes,
        // pairs 0 and 200 open with "k", as 450 and 250 are left, and pair 400 opens with "K".
        // Exactly 200 make a single "K" line, and an empty list gives no bytes.
        if (i % batchLinePairs == 0)
            lines += count - i > batchLinePairs ? "k" : "K";
        lines +=
            ' ' + QByteArray::number(process.pid) + ' ' + QByteArray::number(process.startTime);
        if ((i + 1) % batchLinePairs == 0 || i + 1 == count)
            lines += '\n';
    }
    return lines;
}

QByteArray whoRequest() {
    return QByteArrayLiteral("W\n");
}

QByteArray sudoSyncLine() {
    QByteArray sync;
    // Two 64-bit numbers of up to 16 digits each; the zeros in front keep the length at 32 when a
    // number is small.
    for (int i = 0; i < 2; ++i)
        sync += QByteArray::number(QRandomGenerator::system()->generate64(), 16)
                    .rightJustified(16, '0');
    return sync;
}

QByteArray sudoRequest(const QByteArray& sync) {
    return "S " + sync + '\n';
}

}  // namespace zarvik::wmi::remote
