/*
 * Sets up the main window's object name, title, minimum size and opening size.
 */
#include "app/MainWindow.h"

namespace sculptory::app {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Sculptory"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
}

} // namespace sculptory::app
