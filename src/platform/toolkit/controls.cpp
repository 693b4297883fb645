#include "platform/toolkit/controls.h"

#include "platform/toolkit/accessible_views.h"
#include "platform/toolkit/twips.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextLayout>

namespace zarvik::toolkit {
namespace {

template <typename W> W* placed(W* widget, const QString& name, Place place) {
    widget->setObjectName(name);
    widget->setGeometry(twipsRect(place.left, place.top, place.width, place.height));
    return widget;
}

// A word-wrapped label whose caption needs more lines than its height holds shows the lines
// that fit whole, the last one cut short with an ellipsis, rather than the top of a line it has
// no room for: a machine line can be longer than any width laid out for it.
class WrappedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        const int lineHeight = fontMetrics().height();
        if (!wordWrap() || room.width() <= 0 || heightForWidth(width()) <= height()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        const QString caption = text();
        QList<int> starts;
        QTextLayout layout(caption, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room.width());
            starts << line.textStart();
        }
        layout.endLayout();
        const qsizetype shown = qMin<qsizetype>(qMax(1, room.height() / lineHeight), starts.size());
        const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
        for (qsizetype i = 0; i < shown; ++i) {
            const bool last = i == shown - 1;
            const int end = last ? int(caption.size()) : starts[i + 1];
            QString piece = caption.mid(starts[i], end - starts[i]);
            if (last && shown < starts.size())
                piece = fontMetrics().elidedText(piece.replace(u'\n', u' '), Qt::ElideRight,
                                                 room.width());
            const QRect place(room.left(), room.top() + int(i) * lineHeight, room.width(),
                              lineHeight);
            style()->drawItemText(&painter, place, int(across | Qt::AlignTop), palette(),
                                  isEnabled(), piece.trimmed(), foregroundRole());
        }
    }
};

}  // namespace

QFont arialFont(double points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption, Place place,
              const QFont& font, Qt::Alignment alignment, Border border) {
    auto* label = placed(new WrappedLabel(caption, parent), name, place);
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

QPushButton* commandButton(QWidget* parent, const QString& name, const QString& caption,
                           Place place, const QFont& font) {
    auto* button = placed(new QPushButton(caption, parent), name, place);
    button->setFont(font);
    // Auto-default makes Enter press the button that has the focus; as no form is a QDialog,
    // nothing else ever presses it on Enter.
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

QLineEdit* textBox(QWidget* parent, const QString& name, Place place, const QFont& font,
                   Qt::Alignment alignment) {
    auto* box = placed(new QLineEdit(parent), name, place);
    box->setFont(font);
    box->setAlignment(alignment);
    return box;
}

QRadioButton* optionButton(QWidget* parent, const QString& name, const QString& caption,
                           Place place, const QFont& font) {
    auto* option = placed(new QRadioButton(caption, parent), name, place);
    option->setFont(font);
    return option;
}

QFrame* frame(QWidget* parent, const QString& name, Place place) {
    installAccessibleViews();
    auto* frame = placed(new QFrame(parent), name, place);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return frame;
}

}  // namespace zarvik::toolkit
