#pragma once

#include <QWidget>

namespace toolkit {

// A filled circle (an ellipse in its box) with the thin default outline. Its fill colour is
// set and read as a 24-bit value in blue-green-red byte order: 0x0000FF is red.
class Shape : public QWidget {
    Q_OBJECT
public:
    Shape(QWidget* parent, const QString& name);

    quint32 BackColor() const { return backColor_; }
    void setBackColor(quint32 bgr);

    // The Qt colour of a blue-green-red value.
    static QColor toColor(quint32 bgr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 backColor_ = 0xFFFFFF;
};

}  // namespace toolkit
