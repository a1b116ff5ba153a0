#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace sculptory::app {

// Shows files and folders to the user in the file manager.
class FileRevealing {
public:
    virtual ~FileRevealing() = default;
    // Opens the files' folder (or folders) with the files selected.
    virtual void reveal(const QStringList& filePaths) = 0;
    // Opens a folder.
    virtual void openFolder(const QString& folderPath) = 0;
};

// Through the desktop's org.freedesktop.FileManager1 on the session bus (ShowItems with the
// files' URIs); where no file manager answers, the first file's folder opens in the
// default application for folders instead. No call blocks.
class DesktopFileReveal : public QObject, public FileRevealing {
    Q_OBJECT

public:
    // `openUrl` opens a folder URL; QDesktopServices::openUrl unless a test gives another.
    explicit DesktopFileReveal(QDBusConnection sessionBus, std::function<bool(const QUrl&)> openUrl = {},
                               QObject* parent = nullptr);

    void reveal(const QStringList& filePaths) override;
    void openFolder(const QString& folderPath) override;

private:
    QDBusConnection m_bus;
    std::function<bool(const QUrl&)> m_openUrl;
};

// Where "Show Logs" takes the user, first rule that holds:
// 1. the workspace is mounted and the history has a newest job whose folder exists: its
//    first of "logs.txt", "events.jsonl", "config.json" that exists, selected; with none of
//    them, the folder itself;
// 2. the workspace is mounted and its "Logs" folder exists: that folder;
// 3. the application's data folder, whether or not it exists yet.
struct LogsLocation {
    enum class Kind { revealFile, openFolder };
    Kind kind;
    QString path;

    friend bool operator==(const LogsLocation&, const LogsLocation&) = default;
};

LogsLocation logsLocation(bool workspaceMounted, const std::optional<QString>& newestJobFolder,
                          const std::optional<QString>& workspacePath, const QString& applicationDataFolder);

// Shows that place through `revealing`.
void showLogs(FileRevealing& revealing, const LogsLocation& location);

} // namespace sculptory::app
