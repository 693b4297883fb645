#include "app/startup.h"

#include "platform/management/local/local_provider.h"
#include "platform/management/remote/remote_provider.h"
#include "platform/management/service/provider.h"
#include "platform/settings/settings_store.h"
#include "platform/toolkit/message_box.h"
#include "state/module1.h"
#include "ui/main/frm_prcs_info.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zarvik::Module1 {

using settings::GetSetting;

namespace {

// The helper that puts ssh's questions to the user is installed beside the program. Without
// it, ssh asks nothing, as for a "SshCommand" with BatchMode=yes.
QString askpassProgram() {
    const QFileInfo helper(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/zarvik-askpass"));
    return helper.isFile() && helper.isExecutable() ? helper.absoluteFilePath() : QString();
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
        [] { return GetSetting(AppName, RemoteSection, SshCommandKey, QString()); },
        askpassProgram()));
    auto* window = new ui::frmPrcsInfo();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Show();
}

}  // namespace zarvik::Module1
