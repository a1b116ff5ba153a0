// Moving a pack installed before the workspace existed into the workspace's Engines folder.

#include "engines/EngineInstaller.h"

#include "engines/detail/PackFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace sculptory::engines {

namespace {

// Moves the whole legacy pack folder to `workspaceFolder`. Within one volume this is a
// rename. Across volumes the pack is copied into a hidden folder beside its destination,
// renamed into place once complete, and only then is the legacy folder deleted: a copy that
// fails removes its own partial copy and nothing else, and a complete copy is never removed
// (when deleting the legacy folder fails afterwards, the workspace copy is already the one
// in use).
bool movePackFolder(const QString& legacyFolder, const QString& workspaceFolder)
{
    bool crossesVolumes = false;
    if (!detail::renameItem(legacyFolder, workspaceFolder, &crossesVolumes))
        return true;
    if (!crossesVolumes)
        return false;

    const QFileInfo destination(workspaceFolder);
    const QString partial = destination.dir().filePath(QStringLiteral(".moving-") + destination.fileName() + u'-'
                                                       + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (detail::copyTree(legacyFolder, partial))
        return false; // copyTree has removed its partial copy
    if (detail::renameItem(partial, workspaceFolder)) {
        detail::removeQuietly(partial);
        return false;
    }
    detail::removeQuietly(legacyFolder);
    return true;
}

} // namespace

void EngineInstaller::migrateLegacyPackToWorkspace(std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    const std::optional<QString> enginesRoot = workspaceEnginesRoot();
    if (!enginesRoot || m_busy)
        return finish();
    const QString legacyFolder = legacyEnginesDirectory(m_packName);
    const QString workspaceFolder = QDir(*enginesRoot).filePath(m_packName);
    if (!newestPackPython(legacyFolder))
        return finish(); // nothing to move
    if (newestPackPython(workspaceFolder))
        return finish(); // the workspace copy is in use; the legacy one is left alone

    if (!QDir().mkpath(*enginesRoot)) {
        refreshState();
        return finish();
    }
    detail::runOffThread<bool>(
        this, [legacyFolder, workspaceFolder] { return movePackFolder(legacyFolder, workspaceFolder); },
        [this, workspaceFolder, finish](bool moved) {
            // A destination that was in the way (leftovers of a failed install, without a
            // Python) is cleared so that the next start can move the pack.
            if (!moved && !newestPackPython(workspaceFolder))
                detail::removeQuietly(workspaceFolder);
            refreshState();
            finish();
        });
}

} // namespace sculptory::engines
