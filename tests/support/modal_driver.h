#pragma once

#include "platform/toolkit/form.h"

#include <QApplication>
#include <QTimer>
#include <functional>

namespace zarvik::test {

// Shows form modally and, once its modal loop runs, calls drive with the active modal widget,
// as a user would act on the open dialog. Returns false when the driver left the form open
// and it had to be unloaded after a minute, so that a broken dialog fails instead of hanging.
inline bool showModal(toolkit::Form& form, const std::function<void(QWidget* modal)>& drive) {
    bool leftOpen = false;
    QTimer::singleShot(0, &form, [&] { drive(QApplication::activeModalWidget()); });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &form, [&] {
        leftOpen = true;
        form.Unload();
    });
    safety.start(60000);
    form.Show(true);
    return !leftOpen;
}

}  // namespace zarvik::test
