#include "platform/toolkit/message_box.h"

#include "platform/toolkit/accessible_views.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace zarvik::toolkit {
namespace {

// Kept here rather than as the application's display name: once that is set, Qt's X11 platform
// appends it to every window's title, and each window's title is exactly its caption.
QString& titleSetAtStart() {
    static QString title;
    return title;
}

QString defaultTitle() {
    return titleSetAtStart().isEmpty() ? QGuiApplication::applicationDisplayName()
                                       : titleSetAtStart();
}

struct ButtonChoice {
    QMessageBox::StandardButton button;
    int result;
};

std::vector<ButtonChoice> buttonsOf(int style) {
    if ((style & 7) == MsgBoxStyle::YesNo)
        return {{QMessageBox::Yes, MsgBoxResult::Yes}, {QMessageBox::No, MsgBoxResult::No}};
    return {{QMessageBox::Ok, MsgBoxResult::OK}};
}

QMessageBox::Icon iconOf(int style) {
    switch (style & 0x70) {
    case MsgBoxStyle::Critical:
        return QMessageBox::Critical;
    case MsgBoxStyle::Question:
        return QMessageBox::Question;
    case MsgBoxStyle::Exclamation:
        return QMessageBox::Warning;
    case MsgBoxStyle::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// What a screen reader says for the picture beside the prompt.
QString iconName(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::Critical:
        return QStringLiteral("Error");
    case QMessageBox::Question:
        return QStringLiteral("Question");
    case QMessageBox::Warning:
        return QStringLiteral("Warning");
    case QMessageBox::Information:
        return QStringLiteral("Information");
    default:
        return {};
    }
}

// The box's own parts have no names of their own: the picture is named after what it stands
// for (a box without one keeps its empty picture hidden), the row of buttons as such.
void nameParts(QMessageBox& box) {
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("qt_msgboxex_icon_label"))
            label->setAccessibleName(iconName(box.icon()));
    }
    for (QDialogButtonBox* buttons : box.findChildren<QDialogButtonBox*>())
        buttons->setAccessibleName(QStringLiteral("Buttons"));
}

}  // namespace

void setDefaultTitle(const QString& title) {
    titleSetAtStart() = title;
}

int MsgBox(const QString& prompt, int style, const QString& title, QWidget* owner) {
    installAccessibleViews();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(iconOf(style), title.isEmpty() ? defaultTitle() : title, prompt,
                    QMessageBox::NoButton, owner);
    box.setObjectName(QStringLiteral("MsgBox"));
    box.setTextFormat(Qt::PlainText);
    const std::vector<ButtonChoice> choices = buttonsOf(style);
    std::vector<QAbstractButton*> buttons;
    buttons.reserve(choices.size());
    for (const ButtonChoice& choice : choices)
        buttons.push_back(box.addButton(choice.button));
    const std::size_t defaultIndex = (style & MsgBoxStyle::DefaultButton2) ? 1 : 0;
    if (defaultIndex < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[defaultIndex]));
    nameParts(box);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i])
            return choices[i].result;
    }
    // Closed without a button (title bar): the escape button's answer, else the last button's.
    QAbstractButton* escape = box.escapeButton();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (escape == buttons[i])
            return choices[i].result;
    }
    return choices.back().result;
}

}  // namespace zarvik::toolkit
