/*
 * Paints an ellipse or a centred circle in a stored fill colour. setBackColor only stores the
 * value and schedules a repaint; paintEvent converts the colour and works out the box afresh each
 * time.
 */
#include "platform/toolkit/shape.h"

#include "platform/toolkit/accessible_views.h"

#include <QPainter>

namespace zarvik::toolkit {

Shape::Shape(QWidget* parent, const QString& name, Kind kind) : QWidget(parent), kind_(kind) {
    installAccessibleViews();
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor Shape::toColor(quint32 bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void Shape::setBackColor(quint32 bgr) {
    // Masked before the comparison, so a value that differs only in its top byte causes no
    // repaint.
    bgr &= 0xFFFFFF;
    if (bgr == backColor_)
        return;
    backColor_ = bgr;
    update();
}

QRectF Shape::drawnRect() const {
    QRectF box(rect());
    if (kind_ == Kind::Circle) {
        const qreal diameter = qMin(box.width(), box.height());
        // In a 40 by 20 box the diameter is 20 and the circle's left edge is at 20 - 10 = 10, its
        // top at 0.
        box = QRectF(box.center().x() - diameter / 2, box.center().y() - diameter / 2, diameter,
                     diameter);
    }
    return box;
}

// The outline's one pixel is drawn on the pixel grid's centres, so it stays inside the box.
void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(toColor(backColor_));
    painter.drawEllipse(drawnRect().adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace zarvik::toolkit
