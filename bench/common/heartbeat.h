#pragma once

// The longest gap between the beats of a 1 ms timer on the UI thread: how long at most the
// thread could not have handled an input event or repainted.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace zarvik::bench {

class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
    }
    void start() {
        longest_ = 0;
        beats_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    // The longest gap so far, counting the one up to now.
    double stopMs() {
        beat();
        timer_.stop();
        return double(longest_) / 1e6;
    }
    int beats() const { return beats_; }

private:
    void beat() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
        ++beats_;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    int beats_ = 0;
};

}  // namespace zarvik::bench
