#pragma once

#include <QString>
#include <functional>

namespace zarvik::toolkit {

// One window per user and display: the first copy of the program started on a display listens
// on a socket in the user's runtime folder (private to the user) named after the display; a
// later start on the same display finds it, asks it to bring its window to the front, and is
// told to end. Since no window of the program is in the taskbar, starting it again is how the
// user gets back to a window that others cover.
//
// Returns true when a running copy took the request: this one should end now. Otherwise this
// copy is the one that answers from now on, by calling bringToFront on the UI thread.
bool handOverToRunningCopy();
void answerLaterStarts(std::function<void()> bringToFront);

// The socket's path for this user and display; empty without a private runtime folder (then
// every start opens a window of its own).
QString runningCopySocketPath();

}  // namespace zarvik::toolkit
