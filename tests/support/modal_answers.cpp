/*
 * Answers modal windows from inside their own event loops, because the code that opened one is
 * blocked until it closes. A timer looks for the active modal widget, records how it looks and
 * passes it to the next queued answer. showModal uses the same queue with a single answer and adds
 * a time limit.
 */
#include "support/modal_answers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace zarvik::test {

ModalAnswers::ModalAnswers(std::function<QList<quint32>()> lights) : lights_(std::move(lights)) {
    connect(&timer_, &QTimer::timeout, this, &ModalAnswers::poll);
    timer_.start(0);
}

ModalAnswers::~ModalAnswers() = default;

ModalAnswers& ModalAnswers::then(Answer answer) {
    answers_.push_back(std::move(answer));
    return *this;
}

void ModalAnswers::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // handled_ is the last window dealt with, so later timer ticks pass it by while it stays
    // active. As a QPointer it turns null when that window is destroyed.
    if (!modal || modal == handled_ || !modal->isVisible())
        return;
    handled_ = modal;
    SeenModal seenModal;
    seenModal.objectName = modal->objectName();
    seenModal.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seenModal.text = box->text();
        // Mnemonic marks are dropped, so "&Yes" is recorded as "Yes".
        for (QAbstractButton* button : box->buttons())
            seenModal.buttons.append(button->text().remove(QLatin1Char('&')));
        if (box->defaultButton()) {
            seenModal.defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
            seenModal.defaultStandardButton = int(box->standardButton(box->defaultButton()));
        }
        seenModal.icon = int(box->icon());
    }
    if (lights_)
        seenModal.lights = lights_();
    // Recorded before the answer runs, since the answer may close the window.
    seen.append(seenModal);
    if (answers_.empty()) {
        ++unexpected;
        modal->close();
        return;
    }
    // Taken off the queue before the call: an answer may open another modal window, whose event
    // loop runs poll() again and must find the next answer at the front.
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    answer(modal);
}

ModalAnswers::Answer ModalAnswers::click(int standardButton) {
    return [standardButton](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QAbstractButton* button =
            box ? box->button(QMessageBox::StandardButton(standardButton)) : nullptr;
        // Closed before QVERIFY, which returns from the lambda on failure and would leave the
        // window blocking the test.
        if (!button)
            modal->close();
        QVERIFY(button);
        button->click();
    };
}

ModalAnswers::Answer ModalAnswers::clickChild(const QString& buttonName) {
    return [buttonName](QWidget* modal) {
        auto* button = modal->findChild<QPushButton*>(buttonName);
        if (!button)
            modal->close();
        QVERIFY(button);
        button->click();
    };
}

ModalAnswers::Answer ModalAnswers::closeBox() {
    return [](QWidget* modal) { modal->close(); };
}

ModalAnswers::Answer ModalAnswers::leaveOpen() {
    return [](QWidget*) {};
}

bool showModal(toolkit::Form& form, const std::function<void(QWidget* modal)>& drive) {
    bool leftOpen = false;
    ModalAnswers answers;
    answers.then(drive);
    // Show(true) returns only once the form is gone, so the timer must be started before it. Being
    // local, the timer ends with this call, along with the variable its callback refers to.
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
