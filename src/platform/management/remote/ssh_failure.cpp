/*
 * Turns the record of a session that ended too early into a single WbemError. bindFailure tests
 * the possible causes in a fixed order and the first that applies decides the code, so a later
 * test may rely on the earlier ones having failed. The wording comes from ssh's own output,
 * through sshReason for the last thing said and refusal for a known refusal line. Both pass their
 * text through cleanLine, which bounds it and makes it visible.
 */
#include "platform/management/remote/ssh_failure.h"

#include "platform/management/remote/ssh_host_key_change.h"
#include "platform/text/byte_text.h"
#include "platform/text/visible_text.h"

#include <QList>
#include <QStringList>

namespace zarvik::wmi::remote {
namespace {

constexpr qsizetype maxReason = 300;
constexpr int sshFailureExit = 255;  // ssh's own status for its failures
// Shells exit with 126 for a command they found but could not execute and 127 for one they did not
// find; ssh passes the remote status on as its own.
constexpr int shellCannotRun = 126;
constexpr int shellNotFound = 127;

QString cleanLine(QByteArrayView line) {
    // The cut counts decoded characters and comes before visibleText, so escapes added there can
    // make the result longer than 303.
    QString text = text::decodeBytes(line).trimmed();
    if (text.size() > maxReason)
        text = text.left(maxReason) + QStringLiteral("...");
    return text::visibleText(text);
}

// The line that says why OpenSSH refused the login or the host.
QString refusal(const QByteArray& standardError) {
    static const QList<QByteArray> markers = {
        "Permission denied",         "Host key verification failed",
        "host key is known",         "Too many authentication failures",
        "no matching host key type", "Authentication failed",
    };
    const QList<QByteArray> lines = standardError.split('\n');
    // Lines are the outer loop, so the earliest matching line wins, whatever its marker's place in
    // the list. The match is case-sensitive and on raw bytes.
    for (const QByteArray& line : lines) {
        for (const QByteArray& marker : markers) {
            if (line.contains(marker))
                return cleanLine(line);
        }
    }
    return {};
}

}  // namespace

QString sshReason(const QByteArray& standardError) {
    QStringList said;
    for (const QByteArray& line : standardError.split('\n')) {
        if (QString text = cleanLine(line); !text.isEmpty())
            said << text;
    }
    // Output of nothing but blank lines gives no reason; last() below needs a non-empty list.
    if (said.isEmpty())
        return {};
    // ssh ends a configuration it refuses with a line that names no option: the lines before
    // it say which ones, and where.
    const QLatin1String badOption("bad configuration option");
    if (said.last().contains(badOption)) {
        QStringList reasons;
        for (const QString& text : said) {
            // Case is ignored here because the detailed lines start with a capital, "Bad
            // configuration option: foo". The closing line matches too, so it ends the joined
            // text.
            if (text.contains(badOption, Qt::CaseInsensitive))
                reasons << text;
        }
        return reasons.join(QLatin1String("; "));
    }
    return said.last();
}

WbemError bindFailure(const SessionEnd& end) {
    if (!end.started)
        return WbemError::fromCode(WbemCode::RpcUnavailable,
                                   QStringLiteral("cannot run ssh: ") + end.startError);
    if (end.noProc)
        return WbemError::fromCode(WbemCode::NotSupported,
                                   QStringLiteral("the remote computer has no /proc"));
    const QString reason = sshReason(end.standardError);
    // A session past its time counts as timed out even if it also shows a crash or an exit status.
    if (end.timedOut)
        return WbemError::fromCode(WbemCode::RpcUnavailable,
                                   reason.isEmpty()
                                       ? QStringLiteral("no answer in time")
                                       : QStringLiteral("no answer in time: ") + reason);
    if (end.crashed || end.exitCode == sshFailureExit) {
        // This has to come before refusal: after a changed key ssh also prints "Host key
        // verification failed", which would match there and hide the fingerprint and the removal
        // command.
        if (const auto change = parseHostKeyChange(end.standardError))
            return WbemError::fromCode(WbemCode::AccessDenied, describeHostKeyChange(*change));
        const QString refused = refusal(end.standardError);
        if (!refused.isEmpty())
            return WbemError::fromCode(WbemCode::AccessDenied, refused);
        return WbemError::fromCode(WbemCode::RpcUnavailable, reason);
    }
    if (end.exitCode == shellCannotRun || end.exitCode == shellNotFound)
        return WbemError::fromCode(WbemCode::NotSupported,
                                   QStringLiteral("the remote computer cannot run sh: ") + reason);
    // A login that runs no shell (nologin, false) ends at once; what it printed says why.
    QStringList said;
    // Both streams are reduced to their last words, output first. If each ends with "This account
    // is currently not available.", the message holds it once.
    for (const QString& text : {sshReason(end.standardOutput), reason}) {
        if (!text.isEmpty() && !said.contains(text))
            said << text;
    }
    const QString agent = QStringLiteral("the remote computer did not run the agent");
    return WbemError::fromCode(WbemCode::NotSupported,
                               said.isEmpty() ? agent
                                              : agent + QStringLiteral(": ") + said.join(u' '));
}

}  // namespace zarvik::wmi::remote
