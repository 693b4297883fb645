/*
 * Answers accessibility queries about a radio button from the live widget, except for the checked
 * state, which a property set on the button can override. setCheckedOnArrival writes that property
 * and announces the change; state() reads it at the next query. The two share only the button, so
 * the override works whether or not a view exists yet.
 */
#include "platform/toolkit/option_button_view.h"

#include <QAccessibleWidget>
#include <QRadioButton>
#include <QVariant>

namespace zarvik::toolkit {
namespace {

const char* const arrivingState = "zarvikCheckedOnArrival";

class OptionButtonView : public QAccessibleWidget {
public:
    explicit OptionButtonView(QRadioButton* option)
        : QAccessibleWidget(option, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // An accessible name set on the widget wins; the caption is the fallback.
        if (kind == QAccessible::Name && text.isEmpty())
            text = option()->text();
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        const QVariant arriving = option()->property(arrivingState);
        state.checked = arriving.isValid() ? arriving.toBool() : option()->isChecked();
        if (option()->isDown())
            state.pressed = true;
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (option()->isEnabled())
            names.prepend(toggleAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (!option()->isEnabled())
            return;
        // A click, as the mouse gives it: the option is selected and the others of its group
        // are not.
        if (name == toggleAction() || name == pressAction())
            option()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QRadioButton* option() const { return static_cast<QRadioButton*>(widget()); }
};

}  // namespace

QAccessibleInterface* optionButtonView(QRadioButton* option) {
    return new OptionButtonView(option);
}

void setCheckedOnArrival(QRadioButton* option, std::optional<bool> checked) {
    const QVariant arriving = option->property(arrivingState);
    const bool before = arriving.isValid() ? arriving.toBool() : option->isChecked();
    // An invalid QVariant removes the dynamic property, so state() falls back to isChecked().
    option->setProperty(arrivingState, checked ? QVariant(*checked) : QVariant());
    const bool after = checked.value_or(option->isChecked());
    // For an unchecked button, passing true gives before false and after true, so an event goes
    // out. Once the fill has checked it, clearing gives true and true, and nothing is announced
    // twice.
    if (before == after)
        return;
    QAccessible::State changed;
    // The bit says which state changed, not its new value; tools ask state() for that, so the
    // property must be written first.
    changed.checked = true;
    QAccessibleStateChangeEvent event(option, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace zarvik::toolkit
