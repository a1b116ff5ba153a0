#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sculptory"));
    QApplication::setOrganizationName(QStringLiteral("Sculptory"));

    sculptory::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
