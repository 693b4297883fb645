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

// Call before the application object is made. Where no session bus runs (no
// DBUS_SESSION_BUS_ADDRESS, no bus socket in XDG_RUNTIME_DIR), the D-Bus library would have
// `dbus-launch --autolaunch` start one as soon as Qt's accessibility bridge looks for it, and that
// bus and its launcher would outlive the program. Instead the address is set to one that names no
// transport, so looking finds nothing and starts nothing, here and in the programs started from
// here. Assistive tools still reach the program when AT_SPI_BUS_ADDRESS names their bus.
void keepSessionBusFromAutolaunching();

// Handles the events that are pending now, once.
void DoEvents();

// Ends the program at once: no window's closing or unloading event runs. Each setting is saved
// when it is made, so no write is pending; values that a failed save kept in memory end with the
// run, as they would anyway. With an end handler set, calls it and returns instead.
void End();

// Tests put a handler in place of ending the process.
void setEndHandler(std::function<void()> handler);

}  // namespace zarvik::toolkit
