#include "platform/toolkit/form.h"

#include "platform/toolkit/accessible_views.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/taskbar.h"
#include "platform/toolkit/twips.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

namespace zarvik::toolkit {

Form::Form(QWidget* owner) : QWidget(owner) {
    installAccessibleViews();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

void Form::setClientSizeTwips(int width, int height) {
    setFixedSize(twipsSize(width, height));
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
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
    QWidget::showEvent(event);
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
