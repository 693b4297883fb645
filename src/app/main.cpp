#include "app/program_icon.h"
#include "app/startup.h"
#include "platform/management/remote/remote_provider.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/quit_signals.h"
#include "platform/toolkit/running_copy.h"
#include "platform/toolkit/title_bars.h"

#include <QApplication>

namespace {

// Qt reads names as UTF-8 and warns at start-up under a locale of another encoding. Where the
// environment names no locale at all (a service, a container), the program and what it starts
// take C.UTF-8; a locale the user set is left as it is.
void preferUtf8WhereNoLocaleIsSet() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return;
    }
    qputenv("LC_CTYPE", "C.UTF-8");
}

}  // namespace

int main(int argc, char* argv[]) {
    preferUtf8WhereNoLocaleIsSet();
    zarvik::toolkit::keepSessionBusFromAutolaunching();
    zarvik::toolkit::leaveTitleBarsToTheCompositor();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvik"));
    QApplication::setDesktopFileName(QStringLiteral("zarvik"));
    QApplication::setWindowIcon(zarvik::Module1::programIcon());
    // Started again on a display where the user's window is open already: that one comes to
    // the front, and this copy is done.
    if (zarvik::toolkit::handOverToRunningCopy())
        return 0;
    // Ended by a signal, the program first ends its ssh sessions and what they started, so that
    // no login of its own (a password dialog among them) outlives it.
    zarvik::toolkit::endOnQuitSignals([] { zarvik::wmi::endRemoteSessions(); });
    zarvik::Module1::Main();
    return QApplication::exec();
}
