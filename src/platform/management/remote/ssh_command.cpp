#include "platform/management/remote/ssh_command.h"

#include "platform/management/remote/remote_script.h"
#include "platform/management/remote/shell_words.h"
#include "platform/management/service/wbem.h"

#include <QDir>

namespace zarvik::wmi::remote {
namespace {

// One option of the program's own: the keyword `ssh -G` prints it as, the value it prints when
// nothing sets it, and the arguments that set the program's value.
struct OwnOption {
    const char* keyword;
    const char* sshDefault;
    QStringList arguments;
};

const QList<OwnOption>& ownOptions() {
    static const QList<OwnOption> options = {
        {"forwardx11", "no", {QStringLiteral("-x")}},
        {"forwardagent", "no", {QStringLiteral("-a")}},
        {"connecttimeout",
         "none",
         {QStringLiteral("-o"), QStringLiteral("ConnectTimeout=%1").arg(connectTimeoutSeconds)}},
        {"serveraliveinterval",
         "0",
         {QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=5")}},
        {"clearallforwardings",
         "no",
         {QStringLiteral("-o"), QStringLiteral("ClearAllForwardings=yes")}},
    };
    return options;
}

}  // namespace

QStringList sshCommandWords(const QString& text) {
    const ShellWords split = splitShellWords(text, QDir::homePath());
    if (!split.error.isEmpty())
        throw WbemError::fromCode(WbemCode::InvalidParameter,
                                  QStringLiteral("setting SshCommand: ") + split.error);
    if (split.words.isEmpty())
        return {QStringLiteral("ssh")};
    return split.words;
}

SshCommand sshCommand(const QStringList& commandWords, const QString& destination,
                      const QString& askpass, const std::optional<SshHostConfig>& config) {
    SshCommand command;
    command.program = commandWords.front();
    command.arguments = commandWords.mid(1);
    command.environment = QProcessEnvironment::systemEnvironment();
    command.askpass = askpass;
    // The channel carries the agent's own command and its answers, byte for byte.
    command.arguments << QStringLiteral("-T") << QStringLiteral("-o")
                      << QStringLiteral("RemoteCommand=none");
    if (askpass.isEmpty()) {
        command.arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=yes");
        command.environment.remove(QStringLiteral("SSH_ASKPASS"));
    } else {
        // ssh has no terminal here: "force" makes it ask the helper even so.
        command.environment.insert(QStringLiteral("SSH_ASKPASS"), askpass);
        command.environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    }
    for (const OwnOption& option : ownOptions()) {
        if (!config ||
            config->value(QLatin1String(option.keyword)) == QLatin1String(option.sshDefault))
            command.arguments << option.arguments;
    }
    command.arguments << QStringLiteral("--") << destination << QString::fromLatin1(remoteCommand);
    return command;
}

SshCommand sshSessionCommand(const QStringList& commandWords, const QString& destination,
                             const QString& askpass) {
    return sshCommand(commandWords, destination, askpass,
                      readSshHostConfig(commandWords, destination));
}

}  // namespace zarvik::wmi::remote
