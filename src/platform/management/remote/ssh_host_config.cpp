#include "platform/management/remote/ssh_host_config.h"

#include "platform/management/remote/ssh_failure.h"
#include "platform/management/service/event_wait.h"
#include "platform/management/service/wbem.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace zarvik::wmi::remote {
namespace {

// ssh prints a few KiB; more is not ssh.
constexpr qsizetype maxConfigBytes = 1024 * 1024;

bool isKeyword(QByteArrayView word) {
    if (word.isEmpty())
        return false;
    for (char c : word) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// ssh and whatever it started, now.
void killGroup(QProcess& process) {
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        ::kill(-pid_t(process.processId()), SIGKILL);
    process.kill();
}

}  // namespace

std::optional<SshHostConfig> SshHostConfig::parse(QByteArrayView text) {
    if (text.size() > maxConfigBytes)
        return std::nullopt;
    SshHostConfig config;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0 || !isKeyword(line.first(blank)))
            return std::nullopt;
        const QString keyword = QString::fromLatin1(line.first(blank)).toLower();
        if (!config.values_.contains(keyword))
            config.values_.insert(keyword, QString::fromUtf8(line.sliced(blank + 1)));
    }
    // Every configuration ssh prints names where it goes and as whom.
    for (const char* keyword : {"hostname", "port", "user"}) {
        if (!config.values_.contains(QLatin1String(keyword)))
            return std::nullopt;
    }
    return config;
}

std::optional<SshHostConfig> readSshHostConfig(const QStringList& commandWords,
                                               const QString& destination,
                                               std::chrono::milliseconds timeout) {
    QProcess ssh;
    // A group of its own, so that what a "Match exec" started ends with it; and nothing of it
    // outlives this program.
    ssh.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    ssh.setStandardInputFile(QProcess::nullDevice());
    ssh.setStandardErrorFile(QProcess::nullDevice());
    QByteArray output;
    QObject::connect(&ssh, &QProcess::readyReadStandardOutput, &ssh, [&] {
        output += ssh.readAllStandardOutput();
        if (output.size() > maxConfigBytes)
            killGroup(ssh);  // not ssh: ssh prints a few KiB
    });
    // -T: ssh would otherwise say that it allocates no terminal.
    ssh.start(commandWords.front(), commandWords.mid(1)
                                        << QStringLiteral("-T") << QStringLiteral("-G")
                                        << QStringLiteral("--") << destination);
    waitWithEvents([&] { return ssh.state() != QProcess::Starting; });
    if (ssh.state() == QProcess::NotRunning && ssh.error() == QProcess::FailedToStart) {
        SessionEnd end;
        end.started = false;
        end.startError = ssh.errorString();
        throw bindFailure(end);
    }
    const QDeadlineTimer deadline(timeout);
    if (!waitWithEvents([&] { return ssh.state() == QProcess::NotRunning; }, deadline)) {
        ssh.disconnect();
        killGroup(ssh);
        ssh.waitForFinished(1000);
        throw WbemError::fromCode(
            WbemCode::RpcUnavailable,
            QStringLiteral("ssh did not read its configuration for %1 in time").arg(destination));
    }
    // An ssh that refuses its configuration or the destination says so again, in its own words,
    // when the session starts: the failure of a session is told in one place.
    output += ssh.readAllStandardOutput();
    if (ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0)
        return std::nullopt;
    return SshHostConfig::parse(output);
}

}  // namespace zarvik::wmi::remote
