#pragma once

class QWidget;

namespace zarvik::toolkit {

// Asks the window manager to leave a top-level window out of the taskbar (and of the window
// lists built like it) by adding _NET_WM_STATE_SKIP_TASKBAR to the window's _NET_WM_STATE, as
// EWMH says. It must run after the window has its native window and before that is mapped, where
// a client may write the state itself: Qt merges what it finds there with its own states when it
// maps the window. Qt has no window flag for it.
//
// Only X11 has this notion; on other platforms (Wayland) it does nothing.
void keepOutOfTaskbar(QWidget* window);

}  // namespace zarvik::toolkit
