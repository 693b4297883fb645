#include "platform/toolkit/title_bars.h"

#include <QByteArray>
#include <QtGlobal>

namespace zarvik::toolkit {

void leaveTitleBarsToTheCompositor() {
    if (qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION") ||
        qEnvironmentVariableIsSet("QT_WAYLAND_DECORATION"))
        return;
    qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", QByteArrayLiteral("1"));
}

}  // namespace zarvik::toolkit
