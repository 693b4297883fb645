#include "platform/management/remote/ssh_failure.h"

#include <QList>

namespace zarvik::wmi::remote {
namespace {

constexpr qsizetype maxReason = 300;
constexpr int sshFailureExit = 255;  // ssh's own status for its failures
constexpr int shellCannotRun = 126;
constexpr int shellNotFound = 127;

QString cleanLine(QByteArrayView line) {
    QString text = QString::fromUtf8(line).trimmed();
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    }
    if (text.size() > maxReason)
        text = text.left(maxReason) + QStringLiteral("...");
    return text;
}

// The line that says why OpenSSH refused the login or the host.
QString refusal(const QByteArray& standardError) {
    static const QList<QByteArray> markers = {
        "Permission denied",
        "Host key verification failed",
        "host key is known",
        "REMOTE HOST IDENTIFICATION HAS CHANGED",
        "Too many authentication failures",
        "no matching host key type",
        "Authentication failed",
    };
    const QList<QByteArray> lines = standardError.split('\n');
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
    const QList<QByteArray> lines = standardError.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        QString text = cleanLine(*line);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

WbemError bindFailure(const SessionEnd& end) {
    if (!end.started)
        return WbemError::fromCode(WbemCode::RpcUnavailable,
                                   QStringLiteral("cannot run ssh: ") + end.startError);
    if (end.noProc)
        return WbemError::fromCode(WbemCode::NotSupported,
                                   QStringLiteral("the remote computer has no /proc"));
    const QString reason = sshReason(end.standardError);
    if (end.timedOut)
        return WbemError::fromCode(WbemCode::RpcUnavailable,
                                   reason.isEmpty()
                                       ? QStringLiteral("no answer in time")
                                       : QStringLiteral("no answer in time: ") + reason);
    if (end.crashed || end.exitCode == sshFailureExit) {
        const QString refused = refusal(end.standardError);
        if (!refused.isEmpty())
            return WbemError::fromCode(WbemCode::AccessDenied, refused);
        return WbemError::fromCode(WbemCode::RpcUnavailable, reason);
    }
    if (end.exitCode == shellCannotRun || end.exitCode == shellNotFound)
        return WbemError::fromCode(WbemCode::NotSupported,
                                   QStringLiteral("the remote computer cannot run sh: ") + reason);
    return WbemError::fromCode(WbemCode::NotSupported,
                               reason.isEmpty()
                                   ? QStringLiteral("the remote computer did not run the agent")
                                   : QStringLiteral("the remote computer did not run the "
                                                    "agent: ") +
                                         reason);
}

}  // namespace zarvik::wmi::remote
