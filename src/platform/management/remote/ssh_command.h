#pragma once

// The ssh command line of a session: the user's own command words, then this program's own
// options where the user's configuration leaves them at ssh's default, then the destination and
// the fixed remote command.

#include "platform/management/remote/ssh_host_config.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace zarvik::wmi::remote {

// How long ssh may take to reach the host (ConnectTimeout), in seconds, where the user's
// configuration sets no time of its own.
inline constexpr int connectTimeoutSeconds = 10;

struct SshCommand {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    // The helper ssh runs to ask the user (empty: none, no questions are asked).
    QString askpass;
};

// The words of a user's ssh command text (split as a shell would, but never run by one) when
// it holds any, else "ssh". Throws WbemError InvalidParameter when it cannot be split.
QStringList sshCommandWords(const QString& text);

// The command for a destination that sshDestination accepted, given what ssh's configuration
// for it is (readSshHostConfig). Every question ssh has (a password, a key's passphrase,
// whether to trust a host key it does not know yet) goes to the user through the askpass
// helper, never through a terminal and never answered here; without a helper no question is
// asked at all (BatchMode). The channel always runs the program's own remote command without a
// terminal, whatever a RemoteCommand or RequestTTY of the configuration says, and "--" keeps the
// destination from ever being read as an option.
//
// Everything else is the user's: the program's own bounds (ConnectTimeout, ServerAliveInterval)
// and its "nothing forwarded" (-x, -a, ClearAllForwardings) are added only where the
// configuration leaves them at ssh's default, and host keys are checked exactly as configured
// (ssh's default asks). Without a configuration (the command is not ssh and cannot tell) they
// are all added. The user's words come first, so that an option given there wins as well: ssh
// keeps the first value of each option.
SshCommand sshCommand(const QStringList& commandWords, const QString& destination,
                      const QString& askpass = {},
                      const std::optional<SshHostConfig>& config = std::nullopt);

// The same, after asking ssh for its configuration for the destination (readSshHostConfig,
// with events flowing). Throws WbemError as readSshHostConfig does.
SshCommand sshSessionCommand(const QStringList& commandWords, const QString& destination,
                             const QString& askpass = {});

}  // namespace zarvik::wmi::remote
