#include "app/startup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvik"));
    QApplication::setDesktopFileName(QStringLiteral("zarvik"));
    Module1::Main();
    return QApplication::exec();
}
