/*
 * Fills a table of functions with the real desktop actions behind the settings pages: dialogs,
 * file manager, sounds, notifications and quitting. The table is built on the first call of
 * paneServices() and then shared by the process. The helpers behind the entries are function
 * statics, created when an entry first needs them and reused afterwards.
 */
#include "ui/settings/panes/PaneServices.h"

#include "app/system/FileReveal.h"
#include "app/system/FreedesktopNotifications.h"
#include "app/system/ThemeSoundPlayer.h"
#include "core/SettingsReset.h"
#include "ui/shell/ApplicationQuit.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>

namespace sculptory::ui::settings {

namespace {

// Shared by the reveal and openFolder entries, so both go through one object on the session bus.
app::DesktopFileReveal& fileManager()
{
    static app::DesktopFileReveal reveal(QDBusConnection::sessionBus());
    return reveal;
}

PaneServices desktopServices()
{
    PaneServices services;
    services.chooseFolder = [](QWidget* parent, const QString& message, const QString& prompt,
                               const QString& start) -> std::optional<QString> {
        QFileDialog dialog(parent, message, start);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        // Cancelling and accepting without a selection both give no folder, which also keeps
        // first() from running on an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    services.chooseSaveFile = [](QWidget* parent, const QString& title, const QString& name) -> std::optional<QString> {
        // The proposed name is placed in the documents folder, so "model" starts the dialog at
        // that folder plus "/model".
        const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/' + name;
        const QString path = QFileDialog::getSaveFileName(parent, title, start);
        // Qt returns an empty path when the dialog is cancelled.
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    services.reveal = [](const QString& path) { fileManager().reveal({path}); };
    services.openFolder = [](const QString& path) { fileManager().openFolder(path); };
    services.playSound = [](const QString& name) {
        // Static, so the player still exists after the call returns.
        static app::ThemeSoundPlayer player;
        player.play(name);
    };
    services.notificationPermission = [] {
        // The desktop has no permission model: notifications reach the user when a
        // notification server answers on the session bus.
        static app::FreedesktopNotifications notifications(QDBusConnection::sessionBus());
        return notifications.isServerPresent() ? NotificationPermission::authorized : NotificationPermission::denied;
    };
    // Looked up once, when the table is built. Without the program the entry stays an empty
    // std::function, and calling that throws, so callers must test it first.
    if (!QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")).isEmpty()) {
        services.openNotificationSettings = [] {
            QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")});
        };
    }
    services.quit = [] { return requestApplicationQuit(); };
    services.relaunch = [] { return core::SettingsReset::relaunch(QCoreApplication::applicationFilePath()); };
    return services;
}

} // namespace

// The reference is mutable, and a replaced entry stays in force for later callers until it is set
// again.
PaneServices& paneServices()
{
    static PaneServices services = desktopServices();
    return services;
}

} // namespace sculptory::ui::settings
