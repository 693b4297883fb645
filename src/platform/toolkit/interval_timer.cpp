/*
 * Relays a QTimer's timeouts as Timer, with the interval alone deciding whether it runs.
 */
#include "platform/toolkit/interval_timer.h"

namespace zarvik::toolkit {

IntervalTimer::IntervalTimer(QObject* parent, const QString& name) : QObject(parent) {
    setObjectName(name);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &IntervalTimer::Timer);
}

void IntervalTimer::setInterval(int milliseconds) {
    // A negative value is stored as 0, so -5 stops the timer.
    interval_ = milliseconds > 0 ? milliseconds : 0;
    if (interval_ == 0) {
        timer_.stop();
        return;
    }
    timer_.start(interval_);
}

}  // namespace zarvik::toolkit
