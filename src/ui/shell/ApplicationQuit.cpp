/*
 * Quits through the first main window among the top-level widgets, or through a quit event sent to
 * the application.
 */
#include "ui/shell/ApplicationQuit.h"

#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QEvent>

namespace sculptory::ui {

bool requestApplicationQuit()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A close that returns false still counts when the window reports that it is quitting.
        if (auto* window = qobject_cast<MainWindow*>(widget))
            return window->close() || window->isQuitting();
    }
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    return quit.isAccepted();
}

} // namespace sculptory::ui
