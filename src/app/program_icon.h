#pragma once

#include <QIcon>

namespace zarvik::Module1 {

// The window icon of every window: packaging/zarvik.svg, drawn by the build at 16, 32, 64 and
// 128 pixels, the sizes Qt gives the window manager. Needs the QApplication.
QIcon programIcon();

}  // namespace zarvik::Module1
