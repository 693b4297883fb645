#pragma once

// The ssh command line of a session: the user's own command words, then this program's own
// options, then the destination and the fixed remote command.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zarvik::wmi::remote {

// How long ssh may take to reach the host (ConnectTimeout), in seconds.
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

// The command for a destination that sshDestination accepted. Every question ssh has (a
// password, a key's passphrase, whether to trust a host key it does not know yet) goes to the
// user through the askpass helper, never through a terminal and never answered here; without a
// helper no question is asked at all (BatchMode). A changed host key is refused by ssh itself,
// nothing is forwarded, and "--" keeps the destination from ever being read as an option. The
// user's own words come first, so that an option given there (say BatchMode=yes) wins: ssh
// keeps the first value of each option.
SshCommand sshCommand(const QStringList& commandWords, const QString& destination,
                      const QString& askpass = {});

}  // namespace zarvik::wmi::remote
