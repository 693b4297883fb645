#pragma once

// The three activity lights of the main window and the changes the window makes to them. Each
// change writes only the lights it names; the others keep their colour.

#include <QString>
#include <QtGlobal>

namespace zarvik::toolkit {
class Shape;
}

namespace zarvik::ui {

// Light colours, 24-bit values in blue-green-red byte order.
namespace LightColour {
inline constexpr quint32 Off = 0x00C0C0C0;  // light grey
inline constexpr quint32 Red = 0x000000FF;
inline constexpr quint32 Yellow = 0x0000FFFF;
inline constexpr quint32 Green = 0x0080FF80;  // light green
}  // namespace LightColour

class ActivityLights {
public:
    // left is the red light, middle the yellow one, right the green one.
    ActivityLights(toolkit::Shape* left, toolkit::Shape* middle, toolkit::Shape* right);

    // Red on, the others off: as the window loads and when a listing completes.
    void toIdle();
    // Red off, yellow on: a termination waits for its confirmation or countdown.
    void toWaiting();
    // Red on, yellow off: the confirmation was declined or the countdown cancelled.
    void backToIdle();
    // Yellow on, green on: the terminations begin.
    void toWorking();

private:
    static void write(toolkit::Shape* light, const QString& name, quint32 onColour, bool on);

    toolkit::Shape* left_;
    toolkit::Shape* middle_;
    toolkit::Shape* right_;
};

}  // namespace zarvik::ui
