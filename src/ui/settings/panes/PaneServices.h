#pragma once

// What the preference panes and the walkthrough ask of the desktop: folder and file dialogs,
// the file manager, sounds, notification permission and quitting. One table per process,
// filled with the real desktop; tests replace entries to answer dialogs and watch calls.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace sculptory::ui::settings {

// Whether the desktop shows our notifications.
enum class NotificationPermission { authorized, denied };

struct PaneServices {
    // A modal folder panel: (parent, title or message, prompt, starting folder) → the folder
    // picked, or none when cancelled.
    std::function<std::optional<QString>(QWidget*, const QString&, const QString&, const QString&)> chooseFolder;
    // A save panel: (parent, title, proposed file name) → the path, or none when cancelled.
    std::function<std::optional<QString>(QWidget*, const QString&, const QString&)> chooseSaveFile;
    // Shows a file or folder selected in the file manager / opens a folder.
    std::function<void(const QString&)> reveal;
    std::function<void(const QString&)> openFolder;
    // Plays a completion sound once by its stored name.
    std::function<void(const QString&)> playSound;
    // Reads whether notifications reach the user (off the GUI thread is not needed: quick).
    std::function<NotificationPermission()> notificationPermission;
    // Opens the desktop's notification settings; empty where there is none to open.
    std::function<void()> openNotificationSettings;
    // Asks the application to quit the way its Quit command does (a settings reset relaunches
    // afterwards); false when the quit was cancelled, as when the user keeps a job generating.
    std::function<bool()> quit;
    // Relaunches the program once this process has quit.
    std::function<bool()> relaunch;
};

PaneServices& paneServices();

} // namespace sculptory::ui::settings
