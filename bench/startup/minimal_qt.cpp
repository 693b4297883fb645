// The floor that start-up is measured against: a Qt Widgets program that shows one window of a
// fixed size (given as WIDTH HEIGHT) and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(argc > 2 ? std::atoi(argv[1]) : 438, argc > 2 ? std::atoi(argv[2]) : 453);
    window.show();
    return QApplication::exec();
}
