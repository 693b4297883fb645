#pragma once

#include <QWidget>

namespace zarvik::toolkit {

// A filled shape with the thin default outline. An oval fills its box; a circle has the
// smaller side of its box as its diameter and sits in the middle of the box. Its fill colour is
// set and read as a 24-bit value in blue-green-red byte order: 0x0000FF is red.
class Shape : public QWidget {
    Q_OBJECT
public:
    enum class Kind : quint8 { Oval, Circle };

    Shape(QWidget* parent, const QString& name, Kind kind = Kind::Oval);

    quint32 BackColor() const { return backColor_; }
    void setBackColor(quint32 bgr);

    // The Qt colour of a blue-green-red value.
    static QColor toColor(quint32 bgr);

    // Where the shape is drawn within the widget, outline included.
    QRectF drawnRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    quint32 backColor_ = 0xFFFFFF;
};

}  // namespace zarvik::toolkit
