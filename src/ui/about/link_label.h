#pragma once

#include <QLabel>

namespace zarvik::ui {

// A label that acts as a link: a pointing-hand cursor over it, Click on a left click, and also
// on Space or Enter when it has the keyboard focus, which it shows. Disabled, it shows greyed out
// and takes no clicks. Assistive tools see a link whose press action is a click.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& caption, QWidget* parent);

    // What a click does: Click, unless the label is disabled.
    void activate();

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace zarvik::ui
