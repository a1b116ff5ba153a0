#pragma once

#include "core/AppError.h"

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

// Shows a file or folder selected in the desktop's file manager (the FileManager1 D-Bus
// service), or opens the folder holding it when no file manager answers.
void revealInFileManager(const QString& path);

// What the error alert's follow-up buttons do; the defaults reach the model and the desktop.
struct ErrorAlertActions {
    std::function<void()> openLogs;
    std::function<void()> openSettings;
    std::function<void(const QString& path)> reveal = revealInFileManager;
};

// The one alert every user-facing error is shown with: the title, the explanation, an empty
// line and the suggested fix; one button per follow-up in the error's order, then "OK".
// The box is window-modal over `parent` and deletes itself when closed.
QMessageBox* showAppError(QWidget* parent, const core::AppError& error, const app::AppModel* model,
                          ErrorAlertActions actions = {});

} // namespace sculptory::ui
