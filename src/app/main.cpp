#include "app/startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvik"));
    QApplication::setDesktopFileName(QStringLiteral("zarvik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvik.svg")));
    zarvik::Module1::Main();
    return QApplication::exec();
}
