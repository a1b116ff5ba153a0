/*
 * Decides where the user should look for logs and shows that place in the file manager.
 * logsLocation() only picks a file or folder; showLogs() turns its answer into a call on
 * FileRevealing. DesktopFileReveal carries that out over the session bus, with openFolder()
 * serving both direct requests and failed bus calls.
 */
#include "app/system/FileReveal.h"

#include "core/ExistingFolder.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace sculptory::app {

DesktopFileReveal::DesktopFileReveal(QDBusConnection sessionBus, std::function<bool(const QUrl&)> openUrl,
                                     QObject* parent)
    : QObject(parent),
      m_bus(std::move(sessionBus)),
      m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

// The early return also protects first() below, which needs a non-empty list.
void DesktopFileReveal::reveal(const QStringList& filePaths)
{
    if (filePaths.isEmpty())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString& path : filePaths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    message << uris << QString();
    // The watcher belongs to this object, so destroying it while the call is out also drops the
    // callback.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, first = filePaths.first()](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (QDBusPendingReply<>(*call).isError())
            openFolder(QFileInfo(first).absolutePath());
    });
}

void DesktopFileReveal::openFolder(const QString& folderPath)
{
    m_openUrl(QUrl::fromLocalFile(folderPath));
}

LogsLocation logsLocation(bool workspaceMounted, const std::optional<QString>& newestJobFolder,
                          const std::optional<QString>& workspacePath, const QString& applicationDataFolder)
{
    // Folders from records: one that is not there (or empty, which QDir reads as the working
    // folder) is passed over.
    const std::optional<QString> jobFolder = core::ExistingFolder::canonical(newestJobFolder);
    if (workspaceMounted && jobFolder) {
        const QDir folder(*jobFolder);
        // The order is the preference: a folder holding "config.json" and "events.jsonl" but no
        // "logs.txt" yields "events.jsonl". An existing job folder settles the answer even when
        // empty, so "Logs" is not consulted then.
        for (const char* name : {"logs.txt", "events.jsonl", "config.json"}) {
            const QString file = folder.filePath(QString::fromLatin1(name));
            if (QFileInfo::exists(file))
                return {LogsLocation::Kind::revealFile, file};
        }
        return {LogsLocation::Kind::openFolder, folder.path()};
    }
    const std::optional<QString> workspace = core::ExistingFolder::canonical(workspacePath);
    if (workspaceMounted && workspace) {
        const QString logs = QDir(*workspace).filePath(QStringLiteral("Logs"));
        if (QFileInfo(logs).isDir())
            return {LogsLocation::Kind::openFolder, logs};
    }
    return {LogsLocation::Kind::openFolder, applicationDataFolder};
}

// A folder location must not go through reveal(), which would select the folder inside its parent
// instead of opening it.
void showLogs(FileRevealing& revealing, const LogsLocation& location)
{
    if (location.kind == LogsLocation::Kind::revealFile)
        revealing.reveal({location.path});
    else
        revealing.openFolder(location.path);
}

} // namespace sculptory::app

#include "moc_FileReveal.cpp"
