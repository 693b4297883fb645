#include "platform/management/remote/ssh_command.h"

#include "platform/management/remote/remote_script.h"
#include "platform/management/remote/shell_words.h"
#include "platform/management/service/wbem.h"

#include <QDir>

namespace zarvik::wmi::remote {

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
                      const QString& askpass) {
    SshCommand command;
    command.program = commandWords.front();
    command.arguments = commandWords.mid(1);
    command.environment = QProcessEnvironment::systemEnvironment();
    command.askpass = askpass;
    command.arguments << QStringLiteral("-T") << QStringLiteral("-x") << QStringLiteral("-a");
    if (askpass.isEmpty()) {
        command.arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=yes");
        command.environment.remove(QStringLiteral("SSH_ASKPASS"));
    } else {
        // ssh has no terminal here: "force" makes it ask the helper even so.
        command.environment.insert(QStringLiteral("SSH_ASKPASS"), askpass);
        command.environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    }
    command.arguments << QStringLiteral("-o") << QStringLiteral("StrictHostKeyChecking=ask")
                      << QStringLiteral("-o")
                      << QStringLiteral("ConnectTimeout=%1").arg(connectTimeoutSeconds)
                      << QStringLiteral("-o") << QStringLiteral("ServerAliveInterval=5")
                      << QStringLiteral("-o") << QStringLiteral("ServerAliveCountMax=3")
                      << QStringLiteral("-o") << QStringLiteral("ClearAllForwardings=yes")
                      << QStringLiteral("-o") << QStringLiteral("PermitLocalCommand=no")
                      << QStringLiteral("--") << destination << QString::fromLatin1(remoteCommand);
    return command;
}

}  // namespace zarvik::wmi::remote
