#pragma once

namespace zarvik::toolkit {

// Call before the application object is made. The program's windows have a title bar with a
// close box and no minimise or maximise box, and a fixed size. Under Wayland the title bars that
// Qt draws itself (where the compositor draws none, as weston and mutter do) carry a minimise and
// a maximise box on every window, whatever its flags (Qt 6.4 and 6.8 draw them unconditionally),
// and a fixed-size window that takes the maximised state is a protocol error for which weston
// ends the program. So:
// - in a Wayland session that also has an X server (XWayland, DISPLAY set), the program runs on
//   X11 first, where the compositor's window manager draws the title bar and honours what the
//   windows ask for; Wayland stays the fallback should the X server refuse it;
// - on Wayland itself Qt draws no title bars of its own; a compositor that draws them itself
//   (KWin, for one) still does. There the windows are not of fixed size (Form), so that a
//   compositor's maximise does not end the program.
// Nothing is changed that the user chose: QT_QPA_PLATFORM, QT_WAYLAND_DISABLE_WINDOWDECORATION or
// QT_WAYLAND_DECORATION set.
void leaveTitleBarsToTheCompositor();

}  // namespace zarvik::toolkit
