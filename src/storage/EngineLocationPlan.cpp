/*
 * Maps a picked folder to an engine root by comparing standardized paths, and words the refusals
 * that the move's checks return.
 */
#include "storage/EngineLocationPlan.h"

#include "core/Formatting.h"
#include "core/WorkspaceConfig.h"

#include <QFileInfo>

namespace sculptory::storage::EngineLocationPlan {

QString Problem::message() const
{
    switch (kind) {
    case Kind::occupied:
        return QStringLiteral("\u201C") + path
               + QStringLiteral("\u201D already holds engine files. Pick an empty folder, or remove them first.");
    // The preflight passes its free-space margin within neededBytes, so the figure shown is larger
    // than the engines alone.
    case Kind::notEnoughSpace:
        return QStringLiteral("That drive has ") + core::formatByteCount(freeBytes)
               + QStringLiteral(" free and the engines need ") + core::formatByteCount(neededBytes)
               + QStringLiteral(". Free up space or pick another drive.");
    case Kind::alreadyThere:
        return QStringLiteral("The engines are already in that folder.");
    case Kind::insideEngineFolders:
        return QStringLiteral("Pick a folder outside the current engine folders.");
    }
    return {};
}

QString resolvedRoot(const QString& pickedFolder, const QString& workspaceFolder)
{
    const QString picked = core::WorkspaceConfig::standardizedPath(pickedFolder);
    if (picked == core::WorkspaceConfig::standardizedPath(workspaceFolder))
        return picked;
    // Without this, picking the engines folder itself would nest a second one of the same name
    // inside it.
    if (QFileInfo(picked).fileName() == QLatin1String(kEnginesFolderName))
        return picked;
    // The root path already ends in a slash, so it is emptied first and gives "/Sculptory Engines"
    // with one leading slash.
    return (picked == QLatin1String("/") ? QString() : picked) + QLatin1Char('/') + QLatin1String(kEnginesFolderName);
}

} // namespace sculptory::storage::EngineLocationPlan
