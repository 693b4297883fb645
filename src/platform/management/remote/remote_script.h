#pragma once

// The agent that the remote provider runs on the other computer, and the requests it answers,
// as PROTOCOL.md beside agent.sh describes them.

#include "platform/management/procfs/listed_process.h"

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace zarvik::wmi::remote {

// The remote command: always this constant; the script follows on standard input.
inline constexpr char remoteCommand[] = "exec sh -s";

// The script: agent.sh, byte for byte.
QByteArray script();

// The requests "L", "N", "C" and the lines of a batch, "k" ... "K". PIDs and start times go as
// the listing read them, and the script checks them again.
QByteArray listRequest();
// "N": the listing of the processes whose kernel name may be that of a process named name. The
// request carries the first namedRequestBytes bytes of the name (all a kernel name holds) as
// hexadecimal digits, so that no byte of a name is ever a byte of a request.
inline constexpr qsizetype namedRequestBytes = 15;
QByteArray namedListRequest(QByteArrayView name);
QByteArray cmdlineRequest(const std::vector<ListedProcess>& processes);
// The most pairs on one line of a batch.
inline constexpr qsizetype batchLinePairs = 200;
QByteArray terminateBatchRequest(const std::vector<ListedProcess>& processes);
// "W": who the login is; "S": the agent once more, as root through sudo, for one batch. sync
// is the line that ends what sudo may have left unread (PROTOCOL.md): 32 hexadecimal digits,
// new for each request.
QByteArray whoRequest();
QByteArray sudoSyncLine();
QByteArray sudoRequest(const QByteArray& sync);

}  // namespace zarvik::wmi::remote
