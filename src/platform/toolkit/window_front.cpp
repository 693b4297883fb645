#include "platform/toolkit/window_front.h"

#include "platform/toolkit/x11_window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

namespace zarvik::toolkit {
namespace {

void showInFront(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

// A property change reports the server's time to the program: an empty property of the window
// is written, and once the server's notice of it arrives, whose time Qt takes as the latest it
// has seen, the window is brought to the front. The notice goes to Qt's own event handling; this
// filter only watches for it.
class FrontAtServerTime : public QObject, public QAbstractNativeEventFilter {
public:
    FrontAtServerTime(QWidget* window, xcb_connection_t* connection, xcb_window_t id,
                      xcb_atom_t property)
        : QObject(window), window_(window), connection_(connection), id_(id), property_(property) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, id_, property_, XCB_ATOM_INTEGER, 32,
                            0, nullptr);
        xcb_flush(connection_);
    }
    ~FrontAtServerTime() override {
        if (auto* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }
    FrontAtServerTime(const FrontAtServerTime&) = delete;
    FrontAtServerTime& operator=(const FrontAtServerTime&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (seen_ || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window != id_ || change->atom != property_)
            return false;
        seen_ = true;
        xcb_delete_property(connection_, id_, property_);
        xcb_flush(connection_);
        // Queued: Qt takes the event's time once the filters have seen it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                showInFront(window_);
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* window_;
    xcb_connection_t* connection_;
    xcb_window_t id_;
    xcb_atom_t property_;
    bool seen_ = false;
};

}  // namespace

void bringToFront(QWidget* window) {
    xcb_connection_t* connection = nullptr;
    xcb_window_t id = 0;
    const xcb_atom_t property = x11::nativeWindow(window, connection, id)
                                    ? x11::internAtoms<1>(connection, {"_ZARVIK_SERVER_TIME"})[0]
                                    : xcb_atom_t(XCB_ATOM_NONE);
    if (property == XCB_ATOM_NONE) {
        showInFront(window);
        return;
    }
    new FrontAtServerTime(window, connection, id, property);
}

}  // namespace zarvik::toolkit
