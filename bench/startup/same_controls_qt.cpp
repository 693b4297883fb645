// The floor that start-up is measured against: a Qt Widgets program that shows, in one window
// of a fixed size (given as WIDTH HEIGHT), the kinds of controls the main window has (labels, a
// line edit, five buttons, a four-column list with headings and three round lights) in the same
// fonts, and does nothing else.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

namespace {

// Declares no signals or slots of its own, so it needs no Q_OBJECT macro.
class Light : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::green);
        // The one pixel taken off leaves room for the outline, half of whose width falls outside
        // the ellipse. In a 33 by 22 widget the diameter is 21, at x 6 and y 0.5, so the outline
        // just touches the top and bottom edges.
        const qreal diameter = qMin(width(), height()) - 1;
        painter.drawEllipse(
            QRectF((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter));
    }
};

// The size is fractional because 10.5 points is used below, which the integer setPointSize could
// not hold.
QFont font(double points, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Returns the widget in its own type, so a call can be chained or the result kept, as with the
// list. The parent given to the constructor owns the widget.
template <typename W> W* placed(W* widget, QRect place, const QFont& font) {
    widget->setGeometry(place);
    widget->setFont(font);
    return widget;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("same controls"));
    // Both numbers are needed: with only one argument, width and height both take their defaults.
    window.setFixedSize(argc > 2 ? std::atoi(argv[1]) : 438, argc > 2 ? std::atoi(argv[2]) : 453);

    const QFont text = font(9);
    const QFont bold = font(10.5, true);
    placed(new QLabel(QStringLiteral("Computer Name:"), &window), {22, 3, 162, 15}, text);
    placed(new QLineEdit(QStringLiteral("localhost"), &window), {19, 19, 140, 21}, bold);
    placed(new QPushButton(QStringLiteral("Get Processes"), &window), {164, 21, 129, 22}, bold);
    auto* mode =
        placed(new QLabel(QStringLiteral("P"), &window), {302, 20, 23, 22}, font(12, true));
    mode->setFrameStyle(QFrame::Box | QFrame::Plain);
    mode->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    placed(new QLabel(QStringLiteral("Activity status."), &window), {336, 2, 78, 14}, text);
    // The widgets are 33 wide but 28 or 29 apart, so they overlap; the circles, centred and 21
    // across, do not.
    for (int left : {330, 358, 387})
        (new Light(&window))->setGeometry(left, 18, 33, 22);
    placed(new QLabel(QStringLiteral("Current Processes."), &window), {21, 50, 138, 14}, text);
    placed(new QLabel(QStringLiteral("Total Processes: 0"), &window), {307, 50, 110, 14}, text);

    auto* list = placed(new QTreeWidget(&window), {18, 64, 401, 318}, font(10.5));
    list->setRootIsDecorated(false);
    // The labels also set the number of columns to four, so they come before the widths.
    list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("PID"),
                           QStringLiteral("Priority"), QStringLiteral("Mem Usage")});
    for (int column = 0; column < 4; ++column)
        list->setColumnWidth(column, QList<int>{153, 60, 55, 98}[column]);

    placed(new QPushButton(QStringLiteral("Kill Process"), &window), {21, 389, 400, 22}, bold)
        ->setEnabled(false);
    placed(new QPushButton(QStringLiteral("Exit"), &window), {19, 421, 120, 22}, bold);
    placed(new QPushButton(QStringLiteral("Settings"), &window), {155, 419, 120, 22}, bold);
    placed(new QPushButton(QStringLiteral("About"), &window), {298, 419, 120, 22}, bold);
    // Shown last, so that the children appear together with the window.
    window.show();
    return QApplication::exec();
}
