#pragma once

// What ssh says when a host sends another key than the one known_hosts holds for it: the new
// key's fingerprint, the known_hosts lines that hold the old key and the name the old key is
// known by. ssh refuses such a host itself; the user needs these words to act.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace zarvik::wmi::remote {

struct HostKeyChange {
    QString keyType;      // of the key the host sent, "ED25519"
    QString fingerprint;  // of that key, "SHA256:..."
    struct Line {
        QString file;
        qint64 number = 0;
        bool operator==(const Line&) const = default;
    };
    QList<Line> oldKeys;  // where known_hosts holds the old key, as ssh names them
    QString host;         // the name the old key is known by, as ssh-keygen -R takes it
    QString file;         // the known_hosts file ssh would remove it from
};

// Nothing when ssh's words (its standard error) report no changed host key. The names are the
// names' own text again, not the escaped form ssh writes them in.
std::optional<HostKeyChange> parseHostKeyChange(const QByteArray& standardError);

// The command that removes the old key: ssh-keygen -R HOST, with -f FILE when the file is not
// defaultFile (ssh-keygen's own, ~/.ssh/known_hosts), each word quoted as a shell needs it.
QString hostKeyRemoval(const HostKeyChange& change, const QString& defaultFile);

// ssh-keygen's known_hosts file: ~/.ssh/known_hosts of the account this program runs as.
QString defaultKnownHosts();

// What the user reads: the host, the new fingerprint, the lines of the old key and the command
// that removes it, on lines of their own, each drawn with visible escapes.
QString describeHostKeyChange(const HostKeyChange& change,
                              const QString& defaultFile = defaultKnownHosts());

}  // namespace zarvik::wmi::remote
