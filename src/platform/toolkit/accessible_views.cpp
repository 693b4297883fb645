#include "platform/toolkit/accessible_views.h"

#include "platform/toolkit/form.h"
#include "platform/toolkit/option_button_view.h"
#include "platform/toolkit/option_groups.h"
#include "platform/toolkit/shape.h"
#include "platform/toolkit/text_box_view.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

namespace zarvik::toolkit {
namespace {

// A plain QWidget window is a "filler", a mere container, to the tools.
class FormView : public QAccessibleWidget {
public:
    explicit FormView(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}

    QAccessible::Role role() const override {
        return widget()->parentWidget() || widget()->isModal() ? QAccessible::Dialog
                                                               : QAccessible::Window;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = widget()->isModal();
        return state;
    }
};

// Qt's own view of a message box, with the modal state that it lacks.
class MessageBoxView : public QAccessibleWidget {
public:
    explicit MessageBoxView(QMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        const auto* box = static_cast<const QMessageBox*>(widget());
        switch (kind) {
        case QAccessible::Name: {
            const QString title = QAccessibleWidget::text(kind);
            return title.isEmpty() ? box->text() : title;
        }
        case QAccessible::Value:
            return box->text();
        case QAccessible::Help:
            return box->informativeText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = widget()->isModal();
        return state;
    }
};

bool is(const QString& className, const QMetaObject& type) {
    return className == QLatin1String(type.className());
}

// Asked for each class of an object, from its own class down to QObject; the first view given
// is the one used.
QAccessibleInterface* viewOf(const QString& className, QObject* object) {
    // The tools are reading the windows: Qt's bridge is on the bus by now.
    answerOptionGroupsSoon();
    if (is(className, Form::staticMetaObject)) {
        if (auto* form = qobject_cast<Form*>(object))
            return new FormView(form);
    } else if (is(className, Shape::staticMetaObject)) {
        if (auto* shape = qobject_cast<Shape*>(object))
            return new QAccessibleWidget(shape, QAccessible::Graphic);
    } else if (is(className, QFrame::staticMetaObject) &&
               object->metaObject() == &QFrame::staticMetaObject) {
        // A box drawn around related controls, not a window.
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    } else if (is(className, QLineEdit::staticMetaObject)) {
        if (auto* box = qobject_cast<QLineEdit*>(object))
            return textBoxView(box);
    } else if (is(className, QRadioButton::staticMetaObject)) {
        if (auto* option = qobject_cast<QRadioButton*>(object))
            return optionButtonView(option);
    } else if (is(className, QMessageBox::staticMetaObject)) {
        if (auto* box = qobject_cast<QMessageBox*>(object))
            return new MessageBoxView(box);
    }
    return nullptr;
}

}  // namespace

void installAccessibleViews() {
    static const bool installed = [] {
        QAccessible::installFactory(viewOf);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace zarvik::toolkit
