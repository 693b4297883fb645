#pragma once

// The controls of the forms, created at their places in twips with their fonts, each carrying
// its control name as objectName so that it can be found by name.

#include <QFont>
#include <QString>
#include <cstdint>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zarvik::toolkit {

struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Arial at the given point size. The font's Central European character set has no meaning
// for Qt's Unicode text; fontconfig maps Arial to a metric-compatible face.
QFont arialFont(double points, bool bold = false);

enum class Border : std::uint8_t { None, FixedSingle };

// A label wraps its caption within its width, as the forms expect of every label. When the
// caption needs more lines than the label's height holds, the lines that fit show whole and the
// last of them ends in an ellipsis; the label's text stays the whole caption.
QLabel* label(QWidget* parent, const QString& name, const QString& caption, Place place,
              const QFont& font, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop,
              Border border = Border::None);

// A command button that is never a default button (Enter does not press it unless it has the
// focus).
QPushButton* commandButton(QWidget* parent, const QString& name, const QString& caption,
                           Place place, const QFont& font);

QLineEdit* textBox(QWidget* parent, const QString& name, Place place, const QFont& font,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

QRadioButton* optionButton(QWidget* parent, const QString& name, const QString& caption,
                           Place place, const QFont& font);

// A frame without caption; controls placed inside it are positioned relative to it.
QFrame* frame(QWidget* parent, const QString& name, Place place);

}  // namespace zarvik::toolkit
