#pragma once

namespace zarvik::toolkit {

// Call before the application object is made. Under Wayland the title bars that Qt draws itself
// (where the compositor draws none, as weston and mutter do) carry a minimise and a maximise box
// on every window, whatever its flags: Qt 6.4 and 6.8 draw them unconditionally. The program's
// windows have neither, and a fixed-size window that takes the maximised state is a protocol
// error for which weston ends the program. So Qt draws no title bars of its own, unless the
// user chose (QT_WAYLAND_DISABLE_WINDOWDECORATION or QT_WAYLAND_DECORATION set); a compositor
// that draws title bars itself (KWin, for one) still does, and leaves out the boxes of a window
// of fixed size. Elsewhere (X11) nothing reads the setting.
void leaveTitleBarsToTheCompositor();

}  // namespace zarvik::toolkit
