#pragma once

class QWidget;

namespace zarvik::toolkit {

// Brings a top-level window to the front and gives it the keyboard, showing it again first when
// it is minimised, as the user's own request (a later start of the program asks for it).
//
// On X11 the request carries the X server's present time. Qt would send the time of the last
// event the program saw, and a window manager that guards against focus stealing (mutter,
// xfwm4, KWin) refuses an activation older than the user's latest action in another window,
// which a window left in the background has not seen: it would only mark the window as
// wanting attention. So the window is brought forward once the server has told the time.
void bringToFront(QWidget* window);

}  // namespace zarvik::toolkit
