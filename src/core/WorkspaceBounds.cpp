#include "core/WorkspaceBounds.h"

#include "core/ExistingFolder.h"
#include "core/PathSafety.h"

#include <QDir>

namespace sculptory::core::WorkspaceBounds {

bool holds(const WorkspaceConfig& workspace, const QString& path)
{
    const QString target = WorkspaceConfig::standardizedPath(path);
    if (target.isEmpty())
        return false;
    if (PathSafety::isStrictlyInside(workspace.workspacePath, target))
        return true;
    return workspace.engineRootPath && *workspace.engineRootPath != workspace.workspacePath
           && PathSafety::isStrictlyInside(*workspace.engineRootPath, target);
}

bool holdsJobFolder(const WorkspaceConfig& workspace, const QString& folder)
{
    // A relative path would be read against the jobs folder by one test and against the
    // working folder by the next: records name their folders absolutely.
    if (!QDir::isAbsolutePath(folder) || workspace.jobsPath.isEmpty())
        return false;
    const QString target = WorkspaceConfig::standardizedPath(folder);
    return PathSafety::isStrictlyInside(workspace.jobsPath, target) && holds(workspace, target);
}

namespace {

// Another folder of the layout that `folder` is, holds or lies in: a "Temp" that leads to
// "Models" is inside the workspace, yet pruning it would delete the user's weights. Lying in
// the temporary folder is no harm (its own clean-up is refused then, not the others').
std::optional<QString> overlappingFolder(const WorkspaceConfig& workspace, const QString& folder,
                                         const QString& canonical)
{
    const QString named = WorkspaceConfig::standardizedPath(folder);
    bool passedItself = false;
    for (const QString* other : {&workspace.modelsPath, &workspace.hfCachePath, &workspace.pythonEnvsPath,
                                 &workspace.outputsPath, &workspace.jobsPath, &workspace.tempPath}) {
        if (!passedItself && WorkspaceConfig::standardizedPath(*other) == named) {
            passedItself = true; // two names for one folder still overlap
            continue;
        }
        const std::optional<QString> otherCanonical = ExistingFolder::canonical(*other);
        if (!otherCanonical)
            continue;
        const bool liesInOther = other != &workspace.tempPath && PathSafety::isStrictlyInside(*otherCanonical, canonical);
        if (*otherCanonical == canonical || PathSafety::isStrictlyInside(canonical, *otherCanonical) || liesInOther)
            return *other;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> folderToClean(const WorkspaceConfig& workspace, const QString& folder, const char* cleanUp)
{
    const std::optional<QString> canonical = ExistingFolder::canonical(folder);
    if (!canonical)
        return std::nullopt;
    if (const std::optional<QString> other = overlappingFolder(workspace, folder, *canonical)) {
        qWarning("Sculptory: %s: refusing to delete anything in %s: it leads to or holds the workspace folder %s",
                 cleanUp, qPrintable(folder), qPrintable(*other));
        return std::nullopt;
    }
    if (!holds(workspace, *canonical)) {
        const QString where = WorkspaceConfig::standardizedPath(folder) == *canonical
                                  ? *canonical
                                  : QStringLiteral("%1 (which leads to %2)").arg(folder, *canonical);
        qWarning("Sculptory: %s: refusing to delete anything in %s: it is not a folder inside the Sculptory workspace %s",
                 cleanUp, qPrintable(where), qPrintable(workspace.workspacePath));
        return std::nullopt;
    }
    return canonical;
}

} // namespace sculptory::core::WorkspaceBounds
