#include "app/startup.h"

#include "platform/management/local/local_provider.h"
#include "platform/management/remote/remote_provider.h"
#include "platform/management/service/provider.h"
#include "platform/management/service/wbem.h"
#include "platform/settings/settings_store.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/running_copy.h"
#include "platform/toolkit/window_front.h"
#include "state/module1.h"
#include "ui/main/frm_prcs_info.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace zarvik::Module1 {

namespace {

// The helper that puts ssh's questions to the user is installed beside the program. Without
// it, ssh asks nothing, as for a "SshCommand" with BatchMode=yes.
QString askpassProgram() {
    const QFileInfo helper(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/zarvik-askpass"));
    return helper.isFile() && helper.isExecutable() ? helper.absoluteFilePath() : QString();
}

// What the user is told when a settings file could not be read: which one, where it is now, and
// what the program goes on with.
QString setAsideNotice(const settings::SetAsideFile& file) {
    return QStringLiteral("The settings file %1 could not be read. It was kept as %2, and the "
                          "default settings are used.")
        .arg(file.path, file.keptAt);
}

// Once the main window is shown, every settings file set aside (at start-up or later) is told
// once, in a box of its own; queued, so that the box never opens inside the save that moved the
// file, nor before the main window.
void reportSetAsideFiles() {
    settings::setSetAsideListener([](const settings::SetAsideFile& file) {
        QTimer::singleShot(0, QCoreApplication::instance(), [file] {
            toolkit::MsgBox(setAsideNotice(file), toolkit::MsgBoxStyle::Exclamation);
        });
    });
}

// The helper that pkexec runs to end other users' processes: installed in
// libexec/zarvik/ beside bin/, or beside the program in a build folder. pkexec matches the
// polkit action by the exact path, so the one given is the canonical one.
QString terminateHelper() {
    const QString programs = QCoreApplication::applicationDirPath();
    for (const QString& path : {programs + QStringLiteral("/../libexec/zarvik/zarvik-terminate"),
                                programs + QStringLiteral("/zarvik-terminate")}) {
        const QFileInfo helper(path);
        if (helper.isFile() && helper.isExecutable())
            return helper.canonicalFilePath();
    }
    return {};
}

}  // namespace

void Main() {
    readStartupSettings();
    toolkit::setDefaultTitle(AppName);
    wmi::setLocalProvider(wmi::makeLocalProvider(terminateHelper()));
    // Computers other than this one are reached over SSH, with the user's own ssh command
    // words when the store holds any; read at every bind, so a change applies to the next.
    wmi::setRemoteProvider(wmi::makeRemoteProvider(
        [] {
            const settings::CommandSetting command =
                settings::GetCommandSetting(AppName, RemoteSection, SshCommandKey, QString());
            // Run as root, a command that another user could have put there is not run.
            if (!command.refusal.isEmpty())
                throw wmi::WbemError::fromCode(
                    wmi::WbemCode::AccessDenied,
                    command.refusal +
                        QStringLiteral(". Zarvik runs as root and runs no command that another "
                                       "user can change, so SshCommand in %1 is not used.")
                            .arg(settings::settingsFilePath(AppName)));
            return command.value;
        },
        askpassProgram()));
    auto* window = new ui::frmPrcsInfo();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Show();
    // A later start on this display brings this window to the front, and the dialog open in
    // it above it; minimised (where the window manager offers it all the same), it is shown
    // again first.
    toolkit::answerLaterStarts([main = QPointer<QWidget>(window)] {
        for (QWidget* front : {static_cast<QWidget*>(main), QApplication::activeModalWidget()}) {
            if (front)
                toolkit::bringToFront(front);
        }
    });
    reportSetAsideFiles();
}

}  // namespace zarvik::Module1
