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

// Types a top-level window that has no owner as a dialog (_NET_WM_WINDOW_TYPE_DIALOG), as Qt
// types its dialogs, without making it transient for anything (Qt makes a dialog of its own
// transient for its unmapped leader window). Window managers treat a window out of the taskbar
// by its type: openbox hands the keyboard to an ordinary one only when the user asks (not when
// it opens, nor when a dialog of it closes), while mutter (and GNOME Shell,
// Cinnamon's Muffin) lists a dialog in the taskbar whatever its state asks unless it is
// transient for a window it manages: there the window keeps Qt's ordinary type. Same moment
// and platforms as keepOutOfTaskbar.
void typeAsDialog(QWidget* window);

}  // namespace zarvik::toolkit
