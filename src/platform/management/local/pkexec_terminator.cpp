#include "platform/management/local/pkexec_terminator.h"

#include "platform/management/local/terminate_request.h"
#include "platform/management/service/event_wait.h"

#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

namespace zarvik::wmi {
namespace {

// pkexec's own statuses; the helper uses neither.
constexpr int pkexecDismissed = 126;
constexpr int pkexecRefused = 127;
// The helper's status for input it refused (it never gets any other from the program).
constexpr int helperRefusedInput = 2;

// Of what pkexec or the helper wrote to standard error, only so much is kept for the reason.
constexpr qsizetype maxReason = 4096;

WbemError failure(const QString& reason) {
    return WbemError(WbemCode::AccessDenied, reason);
}

QString lastLine(QByteArrayView text) {
    const QList<QByteArray> lines = text.toByteArray().trimmed().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty())
            return QString::fromLocal8Bit(line->trimmed()).left(256);
    }
    return {};
}

}  // namespace

QString pkexecFailureReason(int exitCode, QByteArrayView standardError) {
    // With no agent, pkexec falls back to asking on the terminal; with no terminal either, it
    // says that it could not open one.
    if (standardError.contains("No authentication agent found") ||
        standardError.contains("Error creating textual authentication agent"))
        return QStringLiteral("no authentication agent");
    if (exitCode == pkexecDismissed || standardError.contains("Request dismissed"))
        return QStringLiteral("cancelled");
    if (standardError.contains("Not authorized"))
        return QStringLiteral("not authorised");
    QString said = lastLine(standardError);
    if (exitCode == helperRefusedInput)
        return QStringLiteral("the helper refused the request (%1)").arg(said);
    if (exitCode == pkexecRefused && !said.isEmpty())
        return said;
    return said.isEmpty()
               ? QStringLiteral("pkexec ended with status %1").arg(exitCode)
               : QStringLiteral("pkexec ended with status %1 (%2)").arg(exitCode).arg(said);
}

PkexecTerminator::PkexecTerminator(QString helper, QString pkexec)
    : helper_(std::move(helper)), pkexec_(std::move(pkexec)) {}

std::optional<QString> PkexecTerminator::computer() {
    // Root was refused nothing that polkit could grant.
    if (::geteuid() == 0)
        return std::nullopt;
    const QFileInfo helper(helper_);
    const QFileInfo pkexec(pkexec_);
    if (!helper.isAbsolute() || !helper.isFile() || !helper.isExecutable() || !pkexec.isFile() ||
        !pkexec.isExecutable())
        return std::nullopt;
    return QString();
}

std::vector<qint32> PkexecTerminator::terminateAll(const std::vector<ListedProcess>& processes) {
    if (processes.empty())
        return {};
    if (qsizetype(processes.size()) > pidMaxLimit)
        throw failure(QStringLiteral("more processes than any computer has"));
    const qsizetype count = qsizetype(processes.size());
    QProcess process;
    // pkexec gives the helper an environment of its own; the helper reads nothing of it.
    process.setProgram(pkexec_);
    process.setArguments({helper_, QString::fromLatin1(requestCountArgument(count))});
    QByteArray output;
    QByteArray errors;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        output += process.readAllStandardOutput();
        if (output.size() > count * 2)
            process.kill();  // more than the helper answers
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&] {
        errors += process.readAllStandardError();
        if (errors.size() > maxReason)
            errors.remove(0, errors.size() - maxReason);
    });
    process.start();
    waitWithEvents([&] { return process.state() != QProcess::Starting; });
    if (process.state() != QProcess::Running)
        throw failure(QStringLiteral("pkexec could not be started: ") + process.errorString());
    process.write(terminateRequest(processes));
    process.closeWriteChannel();
    // As long as the authentication dialog is open: the user answers it or dismisses it.
    waitWithEvents([&] { return process.state() == QProcess::NotRunning; });
    output += process.readAllStandardOutput();
    errors += process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        throw failure(QStringLiteral("pkexec or the helper ended abnormally"));
    if (process.exitCode() != 0)
        throw failure(pkexecFailureReason(process.exitCode(), errors.right(maxReason)));
    std::optional<std::vector<qint32>> results = parseTerminateAnswer(output, count);
    if (!results)
        throw failure(QStringLiteral("the helper gave a malformed answer"));
    return std::move(*results);
}

}  // namespace zarvik::wmi
