// Where engine packs live: the static lookups of EngineInstaller.

#include "engines/EngineInstaller.h"

#include "engines/PackVersionOrder.h"

#include "core/UserDefaults.h"
#include "core/WorkspaceConfig.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/VolumeQueries.h"
#include "storage/WorkspaceVolumeGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace sculptory::engines {

namespace {

// The folder that should hold the Engines folder: the workspace's engine root when set,
// else the workspace itself. Read straight from the workspace manager's file, so a lookup
// never needs the manager object; an unreadable file, or one naming folders the path policy
// refuses, means no workspace, and so does a workspace folder that is not there (its drive
// is not connected, or does not answer in time: lookups run on the GUI thread too).
std::optional<QString> configuredEngineRoot()
{
    const QString configFile = QDir(EngineInstaller::applicationSupport())
                                   .filePath(QStringLiteral("Sculptory/")
                                             + QLatin1String(storage::ExternalWorkspaceManager::kConfigFileName));
    const std::optional<core::WorkspaceConfig> config =
        storage::ExternalWorkspaceManager::readStoredConfig(configFile, storage::VolumeQueries::systemPathPolicy());
    const storage::WorkspaceVolumeGuard::Drives drives{core::WorkspacePathPolicy::systemMountRoots(), {}};
    if (!config || !storage::WorkspaceVolumeGuard::isWorkspaceMounted(*config, drives)
        || !storage::WorkspaceVolumeGuard::isEngineLocationMounted(*config, drives))
        return std::nullopt;
    return config->engineRootPath.value_or(config->workspacePath);
}

} // namespace

std::optional<EnginePackRelease> EngineInstaller::release(core::EngineKind kind)
{
    return releaseFor(kind, EnginePackReleaseSource::fromDefaults(core::UserDefaults::standard()));
}

QString EngineInstaller::applicationSupport()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!location.isEmpty())
        return location;
    return QDir::home().filePath(QStringLiteral(".local/share"));
}

std::optional<QString> EngineInstaller::workspaceEnginesRoot()
{
    const std::optional<QString> root = configuredEngineRoot();
    if (!root || !QFileInfo::exists(*root))
        return std::nullopt;
    return QDir(*root).filePath(QStringLiteral("Engines"));
}

QString EngineInstaller::legacyEnginesDirectory(const QString& packName)
{
    return QDir(applicationSupport()).filePath(QStringLiteral("Sculptory/") + packName);
}

QString EngineInstaller::enginesDirectory(const QString& packName)
{
    const QString legacy = legacyEnginesDirectory(packName);
    const std::optional<QString> enginesRoot = workspaceEnginesRoot();
    if (!enginesRoot)
        return legacy;
    const QString workspace = QDir(*enginesRoot).filePath(packName);
    if (newestPackPython(workspace))
        return workspace;
    if (newestPackPython(legacy))
        return legacy;
    return workspace;
}

std::optional<QString> EngineInstaller::newestPackPython(const QString& packFolder)
{
    const QDir folder(packFolder);
    if (!folder.exists())
        return std::nullopt;
    QStringList names = folder.entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // Newest first by version order; names of equal rank ("3.11" and "3.11.0") fall back to
    // plain text order so the choice never depends on the listing order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        if (packVersionLess(b, a))
            return true;
        if (packVersionLess(a, b))
            return false;
        return b < a;
    });
    for (const QString& name : names) {
        if (name.startsWith(u'.'))
            continue;
        const QString python = QDir(folder.filePath(name)).filePath(kPythonRelativePath);
        if (QFileInfo::exists(python))
            return python;
    }
    return std::nullopt;
}

} // namespace sculptory::engines
