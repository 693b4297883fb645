#include "platform/toolkit/form.h"

#include "platform/toolkit/accessible_views.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/taskbar.h"
#include "platform/toolkit/twips.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

namespace zarvik::toolkit {
namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

// The main window is a top-level window to Qt, which would make a dialog of its own transient
// for its unmapped leader window; it is typed as a dialog when shown (typeAsDialog).
Form::Form(QWidget* owner) : QWidget(owner) {
    installAccessibleViews();
    setWindowFlags((owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

// A Wayland compositor may maximise any window whatever its size hints (weston's Super+Shift+M),
// and ends the program when its next drawing keeps another size than the one it configured.
// There the window takes the size it is given, its controls where they are, until the
// compositor gives it back its own. Elsewhere its size is fixed.
void Form::setClientSizeTwips(int width, int height) {
    const QSize size = twipsSize(width, height);
    if (onWayland()) {
        setMinimumSize(size);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(size);
    } else {
        setFixedSize(size);
    }
}

void Form::Load() {
    if (loaded_)
        return;
    loaded_ = true;
    Form_Load();
}

void Form::Show(bool modal) {
    Load();
    if (!loaded_)
        return;  // unloaded by its own Load
    if (startUpPosition_ == StartUpPosition::CenterOwner && parentWidget())
        centreOnOwner();
    if (!modal) {
        show();
        return;
    }
    setWindowModality(Qt::ApplicationModal);
    QPointer<Form> self(this);
    QEventLoop loop;
    connect(this, &Form::Unloaded, &loop, &QEventLoop::quit);
    show();
    if (self && loaded_)
        loop.exec(QEventLoop::DialogExec);
}

// Frame centred on the owner's frame, but never past the edges of the owner's screen: a form
// wider than its owner would otherwise start partly off screen when the owner sits at a screen
// edge. The form's own frame is not there before it is shown: the window manager gives it the
// borders and title bar it gave the owner.
void Form::centreOnOwner() {
    QWidget* owner = parentWidget()->window();
    const QRect ownerFrame = owner->frameGeometry();
    const QSize frame = size() + (ownerFrame.size() - owner->size());
    QPoint topLeft = ownerFrame.center() - QPoint(frame.width() / 2, frame.height() / 2);
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        topLeft.setX(qBound(available.left(), topLeft.x(),
                            qMax(available.left(), available.right() + 1 - frame.width())));
        topLeft.setY(qBound(available.top(), topLeft.y(),
                            qMax(available.top(), available.bottom() + 1 - frame.height())));
    }
    move(topLeft);
}

void Form::Unload() {
    if (!loaded_ || !runUnloadEvents(FromCode))
        return;
    closingFromCode_ = true;
    close();
    closingFromCode_ = false;
    finishUnload();
}

bool Form::runUnloadEvents(int unloadMode) {
    bool cancel = false;
    Form_QueryUnload(cancel, unloadMode);
    if (cancel)
        return false;
    Form_Unload(cancel);
    return !cancel;
}

void Form::finishUnload() {
    loaded_ = false;
    for (IntervalTimer* timer : findChildren<IntervalTimer*>())
        timer->setInterval(0);
    emit Unloaded();
}

void Form::closeEvent(QCloseEvent* event) {
    if (closingFromCode_ || !loaded_) {
        event->accept();
        return;
    }
    if (!runUnloadEvents(FromControlMenu)) {
        event->ignore();
        return;
    }
    event->accept();
    finishUnload();
}

// Before the window is mapped: what the window manager reads then, it goes by.
void Form::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        keepOutOfTaskbar(this);
        if (!parentWidget())
            typeAsDialog(this);
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
    QWidget::showEvent(event);
}

// A window manager may fullscreen or maximise a window of fixed size all the same (KWin
// stretches it to the screen when asked through _NET_WM_STATE): the window asks to be as it was.
void Form::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // On Wayland the compositor decides (setClientSizeTwips).
    const Qt::WindowStates stretched = Qt::WindowFullScreen | Qt::WindowMaximized;
    if (windowState() & stretched && !onWayland())
        setWindowState(windowState() & ~stretched);
}

// Escape closes nothing: no button of any form is its cancel button.
void Form::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zarvik::toolkit
