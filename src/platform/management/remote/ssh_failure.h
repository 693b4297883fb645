#pragma once

// What it means when a session ends before the remote script said it was ready, in the
// service's own failure codes, with the reason OpenSSH gave.

#include "platform/management/service/wbem.h"

#include <QByteArray>
#include <QString>

namespace zarvik::wmi::remote {

struct SessionEnd {
    bool started = true;    // false: the ssh program could not be run at all
    QString startError;     // why not
    bool timedOut = false;  // no ready line within the time allowed
    bool crashed = false;   // ssh ended by a signal
    int exitCode = 0;
    bool noProc = false;  // the script found no /proc
    QByteArray standardError;
    // What the remote login printed in place of the ready line (the reason an account that may
    // not log in gives, say).
    QByteArray standardOutput;
};

// Host unknown or unreachable: RpcUnavailable; login refused or host key not trusted:
// AccessDenied, a changed host key with what the user needs to act on it; a remote without sh
// or /proc, or a login that runs no shell: NotSupported, with what the remote printed.
WbemError bindFailure(const SessionEnd& end);

// The last thing ssh said, as one line fit for a message: drawn with visible escapes, length
// bounded. The text may come from the remote computer.
QString sshReason(const QByteArray& standardError);

}  // namespace zarvik::wmi::remote
