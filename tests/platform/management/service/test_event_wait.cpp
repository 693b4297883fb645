// Waits that keep the thread's events flowing but drop user input.

#include "platform/management/service/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <stdexcept>

using namespace zarvik::wmi;

namespace {

// Counts the events that really arrive, with presses as input and QEvent::User as everything else,
// so that a dropped event shows as a missing count.
class EventCounter : public QObject {
public:
    int input = 0;
    int other = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            ++input;
        else if (event->type() == QEvent::User)
            ++other;
        return QObject::event(event);
    }
};

}  // namespace

class TestEventWait : public QObject {
    Q_OBJECT
private slots:
    void resultAndFailureOfTheWorkReachTheCaller();
    void timersRunAndInputIsDroppedWhileWaiting();
    void deadlineEndsAWaitWhoseConditionNeverHolds();
    void aBoxThatOpensDuringAWaitCanBeAnswered();
};

void TestEventWait::resultAndFailureOfTheWorkReachTheCaller() {
    const Qt::HANDLE caller = QThread::currentThreadId();
    // Written on the worker and read only after runWithEvents() has returned, so it needs no lock.
    Qt::HANDLE worker = nullptr;
    QCOMPARE(runWithEvents([&] {
                 worker = QThread::currentThreadId();
                 return 42;
             }),
             42);
    QVERIFY(worker != caller);
    // The exception is thrown on the worker and has to come out of the call on this thread with
    // its type intact.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             runWithEvents([] { throw std::runtime_error("refused"); }));
}

void TestEventWait::timersRunAndInputIsDroppedWhileWaiting() {
    EventCounter receiver;
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // All three events are queued before the wait starts, so the wait itself has to sort them:
    // User is delivered, the two presses are not.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::MouseButtonPress));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::KeyPress));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    runWithEvents([] { QThread::msleep(200); });
    // A 10 ms timer could tick about 20 times in 200 ms; asking for two leaves room for a busy
    // machine.
    QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    QCOMPARE(receiver.other, 1);
    QCOMPARE(receiver.input, 0);
    // Dropped, not held back for later.
    QCoreApplication::processEvents();
    QCOMPARE(receiver.input, 0);
}

void TestEventWait::deadlineEndsAWaitWhoseConditionNeverHolds() {
    QVERIFY(!waitWithEvents([] { return false; }, QDeadlineTimer(100)));
    bool flag = false;
    QTimer::singleShot(20, [&] { flag = true; });
    // The flag turns true after about 20 ms, and only if the wait runs timers. The 60 s are just a
    // ceiling.
    QVERIFY(waitWithEvents([&] { return flag; }, QDeadlineTimer(60000)));
}

// A listing's failure box can open while the window waits for a batch of terminations: the
// user must be able to answer it, or the wait below it could never end.
void TestEventWait::aBoxThatOpensDuringAWaitCanBeAnswered() {
    QWidget window;
    window.show();
    // Set on this thread and read by the worker, hence atomic.
    std::atomic_bool boxClosed = false;
    int answer = -1;
    bool leftOpen = false;
    // Fires once the wait below runs events, so the box opens inside the wait and exec() runs a
    // nested loop there.
    QTimer::singleShot(0, &window, [&] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("ZarvikV1"),
                        QStringLiteral("Error: the listing failed"), QMessageBox::Ok, &window);
        QTimer::singleShot(0, &box, [&] { QTest::keyClick(&box, Qt::Key_Return); });
        // Closes the box after 20 s if the key press was dropped, since the worker would otherwise
        // loop for ever. Both timers are bound to the box and lapse when it is destroyed.
        QTimer::singleShot(20000, &box, [&] {
            leftOpen = true;
            box.done(0);
        });
        answer = box.exec();
        boxClosed = true;
    });
    // The window's own input is still dropped while the box is not up.
    runWithEvents([&] {
        while (!boxClosed)
            QThread::msleep(5);
    });
    QVERIFY(!leftOpen);
    QCOMPARE(answer, int(QMessageBox::Ok));
}

// Widgets need a full QApplication, not the guiless main.
QTEST_MAIN(TestEventWait)
#include "test_event_wait.moc"
