#pragma once

#include <QLabel>

namespace zarvik::ui {

// A label that acts as a link: a pointing-hand cursor over it, Click on a left click, and also
// on Space or Enter when it has the keyboard focus. Disabled, it shows greyed out and takes no
// clicks.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& caption, QWidget* parent);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace zarvik::ui
