/*
 * Steers Qt's choice of platform and title bars through environment variables, which Qt reads when
 * the application object is made.
 */
#include "platform/toolkit/title_bars.h"

#include <QByteArray>
#include <QtGlobal>

namespace zarvik::toolkit {

void leaveTitleBarsToTheCompositor() {
    const bool waylandSession = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                                qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    // An empty DISPLAY counts as no X server, but QT_QPA_PLATFORM counts as chosen even when set
    // to an empty text.
    if (waylandSession && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
    if (qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION") ||
        qEnvironmentVariableIsSet("QT_WAYLAND_DECORATION"))
        return;
    qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", QByteArrayLiteral("1"));
}

}  // namespace zarvik::toolkit
