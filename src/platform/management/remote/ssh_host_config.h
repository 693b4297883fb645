#pragma once

// What ssh itself will use for one destination: the user's configuration for that host as
// `ssh -G` prints it, found out without connecting. The session's command adds an option of
// its own only where this leaves it at ssh's default, so that the user's configuration wins.

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace zarvik::wmi::remote {

class SshHostConfig {
public:
    // What `ssh -G` printed: one "keyword value" per line. Nothing when the text is not that
    // (the command is not ssh).
    static std::optional<SshHostConfig> parse(QByteArrayView text);
    // A keyword's value as ssh printed it (the first, for a keyword printed several times);
    // empty when ssh printed none. Keywords are matched in lower case.
    QString value(const QString& keyword) const { return values_.value(keyword.toLower()); }

private:
    QHash<QString, QString> values_;
};

// How long ssh may take to print it: it reads files, and runs what a "Match exec" names.
inline constexpr std::chrono::milliseconds hostConfigTimeout{10000};

// Runs the user's command words with -G for the destination, with events flowing (see
// event_wait.h), and reads what ssh prints. Nothing when the command prints no configuration:
// it is not ssh, or ssh refuses its configuration or the destination (which the session then
// reports in ssh's own words). Throws WbemError when the command cannot be run, or when it does
// not end in time.
std::optional<SshHostConfig>
readSshHostConfig(const QStringList& commandWords, const QString& destination,
                  std::chrono::milliseconds timeout = hostConfigTimeout);

}  // namespace zarvik::wmi::remote
