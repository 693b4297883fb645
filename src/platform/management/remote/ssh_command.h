#pragma once

// The ssh command line of a session: the user's own command words, then this program's own
// options, then the destination and the fixed remote command.

#include <QString>
#include <QStringList>

namespace zarvik::wmi::remote {

// How long ssh may take to reach the host (ConnectTimeout), in seconds.
inline constexpr int connectTimeoutSeconds = 10;

struct SshCommand {
    QString program;
    QStringList arguments;
};

// The words of a user's ssh command text (split as a shell would, but never run by one) when
// it holds any, else "ssh". Throws WbemError InvalidParameter when it cannot be split.
QStringList sshCommandWords(const QString& text);

// The command for a destination that sshDestination accepted. No prompt can block it
// (BatchMode), host keys are checked and never accepted on the user's behalf, nothing is
// forwarded, and "--" keeps the destination from ever being read as an option.
SshCommand sshCommand(const QStringList& commandWords, const QString& destination);

}  // namespace zarvik::wmi::remote
