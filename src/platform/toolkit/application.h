#pragma once

#include <functional>

class QWidget;

namespace zarvik::toolkit {

// Mouse pointer values of a window.
namespace MousePointer {
inline constexpr int Default = 0;
inline constexpr int Hourglass = 11;
}  // namespace MousePointer

void setMousePointer(QWidget* window, int pointer);
int mousePointer(const QWidget* window);

// Handles the events that are pending now, once.
void DoEvents();

// Ends the program at once: no window's closing or unloading event runs. Each setting is saved
// when it is made, so no write is pending; values that a failed save kept in memory end with the
// run, as they would anyway. With an end handler set, calls it and returns instead.
void End();

// Tests put a handler in place of ending the process.
void setEndHandler(std::function<void()> handler);

}  // namespace zarvik::toolkit
