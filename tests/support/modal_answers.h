#pragma once

// The one way tests answer the modal windows that code under test opens: message boxes and
// forms, in the order they open, each recorded as it looked when it was answered.

#include "platform/toolkit/form.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace zarvik::test {

// What a modal window looked like when it was answered.
struct SeenModal {
    QString objectName;
    QString title;
    QString text;                   // a message box's prompt
    QStringList buttons;            // a message box's buttons, left to right as added
    QString defaultButton;          // a message box's default button
    int defaultStandardButton = 0;  // the same as a QMessageBox::StandardButton
    int icon = -1;                  // a message box's QMessageBox::Icon
    QList<quint32> lights;          // what the lights function of ModalAnswers gave then
};

// Answers the modal windows that open while it lives, in order. A repeating zero-delay timer
// hands each modal window that shows to the next answer; a modal window with no answer left
// is recorded and closed, so that nothing hangs.
class ModalAnswers : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(QWidget* modal)>;

    // lights: asked for SeenModal::lights as each modal window is seen; none: left empty.
    explicit ModalAnswers(std::function<QList<quint32>()> lights = {});
    ~ModalAnswers() override;

    ModalAnswers& then(Answer answer);
    QList<SeenModal> seen;
    int unexpected = 0;

    // Answers for message boxes and forms.
    static Answer click(int standardButton);  // a QMessageBox::StandardButton
    static Answer clickChild(const QString& buttonName);
    static Answer closeBox();  // the title bar's close box
    static Answer leaveOpen();

private:
    void poll();

    std::function<QList<quint32>()> lights_;
    std::deque<Answer> answers_;
    QPointer<QWidget> handled_;
    QTimer timer_;
};

// Shows form modally and, once its modal loop runs, calls drive with the active modal widget,
// as a user would act on the open dialog. Returns false when the driver left the form open
// and it had to be unloaded after a minute, so that a broken dialog fails instead of hanging.
bool showModal(toolkit::Form& form, const std::function<void(QWidget* modal)>& drive);

}  // namespace zarvik::test
