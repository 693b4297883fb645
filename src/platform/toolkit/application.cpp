#include "platform/toolkit/application.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace zarvik::toolkit {
namespace {

const char* const PointerProperty = "MousePointer";

std::function<void()>& endHandler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

void setMousePointer(QWidget* window, int pointer) {
    window->setProperty(PointerProperty, pointer);
    if (pointer == MousePointer::Hourglass)
        window->setCursor(Qt::WaitCursor);
    else
        window->unsetCursor();
}

int mousePointer(const QWidget* window) {
    return window->property(PointerProperty).toInt();
}

void DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void End() {
    if (endHandler()) {
        endHandler()();
        return;
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

void setEndHandler(std::function<void()> handler) {
    endHandler() = std::move(handler);
}

}  // namespace zarvik::toolkit
