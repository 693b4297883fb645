#include "app/startup.h"
#include "platform/toolkit/application.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    zarvik::toolkit::keepSessionBusFromAutolaunching();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvik"));
    QApplication::setDesktopFileName(QStringLiteral("zarvik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvik.svg")));
    zarvik::Module1::Main();
    return QApplication::exec();
}
