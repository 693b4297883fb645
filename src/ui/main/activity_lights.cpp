/*
 * Switches three shapes between on and off, every change going through write, which sets the
 * colour and the accessible name together. No mode is kept here: what a light shows is its only
 * state, so a change that writes two lights relies on earlier calls for the third.
 */
#include "ui/main/activity_lights.h"

#include "platform/toolkit/shape.h"

namespace zarvik::ui {

ActivityLights::ActivityLights(toolkit::Shape* left, toolkit::Shape* middle, toolkit::Shape* right)
    : left_(left), middle_(middle), right_(right) {}

void ActivityLights::toIdle() {
    write(left_, QStringLiteral("Red"), LightColour::Red, true);
    write(middle_, QStringLiteral("Yellow"), LightColour::Yellow, false);
    write(right_, QStringLiteral("Green"), LightColour::Green, false);
}

void ActivityLights::toWaiting() {
    write(left_, QStringLiteral("Red"), LightColour::Red, false);
    write(middle_, QStringLiteral("Yellow"), LightColour::Yellow, true);
}

void ActivityLights::backToIdle() {
    write(left_, QStringLiteral("Red"), LightColour::Red, true);
    write(middle_, QStringLiteral("Yellow"), LightColour::Yellow, false);
}

// Red is not written, so toWaiting has to come first. Called straight after toIdle, this would
// leave all three lights on.
void ActivityLights::toWorking() {
    write(middle_, QStringLiteral("Yellow"), LightColour::Yellow, true);
    write(right_, QStringLiteral("Green"), LightColour::Green, true);
}

// The accessible name says what a light shows, for those who cannot see its colour.
void ActivityLights::write(toolkit::Shape* light, const QString& name, quint32 onColour, bool on) {
    light->setBackColor(on ? onColour : LightColour::Off);
    light->setAccessibleName(name +
                             (on ? QStringLiteral(" light on") : QStringLiteral(" light off")));
}

}  // namespace zarvik::ui
