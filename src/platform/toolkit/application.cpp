/*
 * Gathers what concerns the whole program or a whole window: the pointer, the session bus address,
 * pending events and the end of the process. End and setEndHandler share one stored handler, which
 * decides whether End returns.
 */
#include "platform/toolkit/application.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvik::toolkit {
namespace {

const char* const PointerProperty = "MousePointer";

std::function<void()>& endHandler() {
    static std::function<void()> handler;
    return handler;
}

// The D-Bus library's own fallback when the variable is empty: the socket "bus" in
// XDG_RUNTIME_DIR, when it is a socket of this user's.
bool userBusSocketExists() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    struct stat status = {};
    return ::stat((runtime + "/bus").constData(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_uid == ::geteuid();
}

}  // namespace

void setMousePointer(QWidget* window, int pointer) {
    // The number is kept beside the cursor because values other than Hourglass all unset it. A
    // window never given one reads as 0, which is Default.
    window->setProperty(PointerProperty, pointer);
    if (pointer == MousePointer::Hourglass)
        window->setCursor(Qt::WaitCursor);
    else
        window->unsetCursor();
}

int mousePointer(const QWidget* window) {
    return window->property(PointerProperty).toInt();
}

void keepSessionBusFromAutolaunching() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || userBusSocketExists())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

void DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void End() {
    if (endHandler()) {
        endHandler()();
        return;
    }
    // _Exit runs no destructors or exit handlers and may leave buffered output unwritten, so the
    // streams are flushed first.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

void setEndHandler(std::function<void()> handler) {
    endHandler() = std::move(handler);
}

}  // namespace zarvik::toolkit
