#include "platform/toolkit/controls.h"

#include "platform/toolkit/twips.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace toolkit {
namespace {

template <typename W> W* placed(W* widget, const QString& name, Place place) {
    widget->setObjectName(name);
    widget->setGeometry(TwipsRect(place.left, place.top, place.width, place.height));
    return widget;
}

}  // namespace

QFont ArialFont(double points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QLabel* Label(QWidget* parent, const QString& name, const QString& caption, Place place,
              const QFont& font, Qt::Alignment alignment, Border border) {
    auto* label = placed(new QLabel(caption, parent), name, place);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (border == Border::FixedSingle) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        // The caption starts right inside the border: Qt's indent for framed labels would push
        // a top-aligned line down by half an "x", past the bottom of a one-line box.
        label->setIndent(0);
    }
    return label;
}

QPushButton* CommandButton(QWidget* parent, const QString& name, const QString& caption,
                           Place place, const QFont& font) {
    auto* button = placed(new QPushButton(caption, parent), name, place);
    button->setFont(font);
    // Auto-default makes Enter press the button that has the focus; as no form is a QDialog,
    // nothing else ever presses it on Enter.
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

QLineEdit* TextBox(QWidget* parent, const QString& name, Place place, const QFont& font,
                   Qt::Alignment alignment) {
    auto* box = placed(new QLineEdit(parent), name, place);
    box->setFont(font);
    box->setAlignment(alignment);
    return box;
}

QRadioButton* OptionButton(QWidget* parent, const QString& name, const QString& caption,
                           Place place, const QFont& font) {
    auto* option = placed(new QRadioButton(caption, parent), name, place);
    option->setFont(font);
    return option;
}

QFrame* Frame(QWidget* parent, const QString& name, Place place) {
    auto* frame = placed(new QFrame(parent), name, place);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return frame;
}

}  // namespace toolkit
