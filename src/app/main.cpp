#include "app/quit_signals.h"
#include "app/running_copy.h"
#include "app/startup.h"
#include "platform/management/remote/remote_provider.h"
#include "platform/toolkit/application.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    zarvik::toolkit::keepSessionBusFromAutolaunching();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvik"));
    QApplication::setDesktopFileName(QStringLiteral("zarvik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvik.svg")));
    // Started again on a display where the user's window is open already: that one comes to
    // the front, and this copy is done.
    if (zarvik::app::handOverToRunningCopy())
        return 0;
    // Ended by a signal, the program first ends its ssh sessions and what they started, so that
    // no login of its own (a password dialog among them) outlives it.
    zarvik::app::endOnQuitSignals([] { zarvik::wmi::endRemoteSessions(); });
    zarvik::Module1::Main();
    return QApplication::exec();
}
