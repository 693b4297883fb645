#pragma once

#include <QObject>
#include <QTimer>

namespace zarvik::toolkit {

// An interval timer: interval 0 means idle, setting an interval above 0 (re)starts it and it
// then fires Timer every interval milliseconds. A one-shot deferral is a handler that first
// sets the interval to 0.
class IntervalTimer : public QObject {
    Q_OBJECT
public:
    IntervalTimer(QObject* parent, const QString& name);

    int Interval() const { return interval_; }
    void setInterval(int milliseconds);

signals:
    void Timer();

private:
    QTimer timer_;
    int interval_ = 0;
};

}  // namespace zarvik::toolkit
