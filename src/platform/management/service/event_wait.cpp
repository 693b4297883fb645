#include "platform/management/service/event_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <memory>

namespace zarvik::wmi {
namespace {

bool isUserInput(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    case QEvent::Close:
        // Closing a window from its title bar while it waits would pull it away from under
        // the work it waits for.
        return event.spontaneous();
    default:
        return false;
    }
}

// The modal window on top, if any; without a GUI there is none.
QObject* modalWindow() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? static_cast<QObject*>(QGuiApplication::modalWindow())
               : nullptr;
}

class InputDropper : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        return isUserInput(*event) && !modalOpenedMeanwhile();
    }

private:
    // A box that opened during the wait must be answerable; Qt's modality keeps the input of
    // every window below it, the waiting one included, away meanwhile.
    bool modalOpenedMeanwhile() const {
        QObject* modal = modalWindow();
        return modal && modal != modalAtStart_;
    }

    QPointer<QObject> modalAtStart_ = modalWindow();
};

// How often a wait looks at its condition even when no event wakes it.
constexpr int pollMsecs = 50;

}  // namespace

bool waitWithEvents(const std::function<bool()>& done, QDeadlineTimer deadline) {
    if (done())
        return true;
    QCoreApplication* application = QCoreApplication::instance();
    InputDropper dropper;
    if (application)
        application->installEventFilter(&dropper);
    QEventLoop loop;
    QTimer wakeUp;
    wakeUp.start(pollMsecs);
    bool held = false;
    while (!(held = done()) && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (application)
        application->removeEventFilter(&dropper);
    return held;
}

void runJobWithEvents(const std::function<void()>& job) {
    if (!QCoreApplication::instance()) {
        job();
        return;
    }
    auto finished = std::make_shared<std::atomic_bool>(false);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QThreadPool::globalInstance()->start([&job, finished, dispatcher] {
        job();
        finished->store(true);
        if (dispatcher)
            dispatcher->wakeUp();
    });
    waitWithEvents([&] { return finished->load(); });
}

}  // namespace zarvik::wmi
