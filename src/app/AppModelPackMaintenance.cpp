// Engine-pack updates, the move of packs into the workspace and moves of the engine folder.

#include "app/AppModel.h"
#include "app/AppModelPrivate.h"

#include "core/AppSettings.h"
#include "engines/EngineInstaller.h"
#include "storage/DownloadNotifier.h"
#include "storage/EngineLocationMover.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "storage/StorageMonitor.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace sculptory::app {

bool AppModel::generationBusy() const
{
    return isGenerating() || (d->queueHasRequests && d->queueHasRequests());
}

engines::EnginePackUpdate AppModel::packUpdate(core::EngineKind kind) const
{
    const engines::EngineInstaller* installer = engineInstaller(kind);
    if (!installer)
        return engines::EnginePackUpdate::notInstalled();
    const bool present = installer->isInstalled();
    std::optional<engines::EnginePackStamp> stamp;
    if (const std::optional<QString> python = engines::EngineInstaller::newestPackPython(installer->enginesDirectory()))
        stamp = engines::EnginePackStamp::read(QFileInfo(*python).dir().absoluteFilePath(QStringLiteral("..")));
    // Only a published release is an update on offer.
    std::optional<engines::EnginePackRelease> latest = d->currentRelease(kind);
    if (latest && !latest->isPublished())
        latest.reset();
    return engines::EngineInstaller::packUpdate(present, stamp, latest);
}

void AppModel::applyPackUpdate(core::EngineKind kind)
{
    engines::EngineInstaller* installer = engineInstaller(kind);
    if (!installer)
        return;
    // Updates come only from a release: a pack built here from its lock is rebuilt by Get.
    const std::optional<engines::EnginePackRelease> release = d->currentRelease(kind);
    if (!release || !release->isPublished() || release->packVersion.isEmpty())
        return;
    if (packUpdate(kind).kind != engines::EnginePackUpdate::Kind::updateAvailable)
        return;
    // The installer refuses a second operation on its pack by itself; asking again while
    // one runs is simply ignored here.
    if (installer->isBusy())
        return;
    if (generationBusy() || m_engineLocation->phase().isRunning() || d->migrating) {
        // "… The engine update will apply once it finishes.": remembered, and started when
        // the generation, the queue and any move are over.
        setEngineInstallFailure(engines::EnginePackError::busy().description());
        if (!d->deferredPackUpdates.contains(kind))
            d->deferredPackUpdates.append(kind);
        return;
    }
    setEngineInstallFailure(std::nullopt);
    QPointer<AppModel> self(this);
    installer->applyUpdate(release->url, release->sha256, release->packVersion, release->capabilities,
                           [self, kind](const std::optional<engines::EnginePackError>& error) {
                               if (!self)
                                   return;
                               if (!error) {
                                   if (self->d->notifier)
                                       self->d->notifier->notifyDownloadFinished(engineDisplayName(kind));
                               } else if (!error->isCancellation()) {
                                   self->setEngineInstallFailure(error->description());
                               }
                           });
}

void AppModel::applyDeferredPackUpdates()
{
    if (d->deferredPackUpdates.isEmpty() || generationBusy() || m_engineLocation->phase().isRunning() || d->migrating)
        return;
    const QList<core::EngineKind> kinds = std::exchange(d->deferredPackUpdates, {});
    for (core::EngineKind kind : kinds)
        applyPackUpdate(kind);
}

void AppModel::takeEngineMoveHolds(bool on)
{
    // A move and the migration may hold at once; the holds go only when both are done.
    d->engineMoveHolds += on ? 1 : -1;
    Q_ASSERT(d->engineMoveHolds >= 0);
    const bool held = d->engineMoveHolds > 0;
    if (d->setQueueMoveHold)
        d->setQueueMoveHold(held);
    m_modelDownloads->setEngineMoveInProgress(held);
}

void AppModel::migrateEnginePacksToWorkspace()
{
    if (isGenerating() || d->migrating || m_engineLocation->phase().isRunning())
        return;
    // The packs move while queued runs, downloads and installs wait: the restore at launch
    // may have just resumed the queue, and a run must not start on a pack being moved.
    d->migrating = true;
    takeEngineMoveHolds(true);
    d->migrationIndex = 0;
    // A pack folder is copied only once what killed installs left in it is gone.
    if (d->removingExtractions) {
        d->migrationWaiting = true;
        return;
    }
    migrateNextPack();
}

void AppModel::migrateNextPack()
{
    if (d->migrationIndex >= m_installers.size()) {
        d->migrating = false;
        takeEngineMoveHolds(false);
        emit packMigrationFinished();
        emit busyChanged();
        return;
    }
    engines::EngineInstaller* installer = m_installers.at(d->migrationIndex++);
    // Strictly one pack after the other; the next step starts from the event loop, also when
    // an installer answers at once.
    QPointer<AppModel> self(this);
    installer->migrateLegacyPackToWorkspace([self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), &AppModel::migrateNextPack, Qt::QueuedConnection);
    });
}

std::optional<QString> AppModel::engineMoveBusyReason() const
{
    if (isGenerating())
        return QStringLiteral("Wait for the current generation to finish, then move the engines.");
    for (const storage::ModelInstallState& state : m_modelDownloads->states()) {
        if (state.isDownloading())
            return QStringLiteral("Wait for the engine download to finish, then move the engines.");
    }
    for (const engines::EngineInstaller* installer : m_installers) {
        if (installer->state().isInstalling() || installer->isBusy())
            return QStringLiteral("Wait for the engine install to finish, then move the engines.");
    }
    if (d->migrating)
        return QStringLiteral("Wait for the engines to finish moving into the workspace, then move the engines.");
    return std::nullopt;
}

void AppModel::moveEngines(const QString& destination)
{
    const std::optional<core::WorkspaceConfig> config = m_workspace->config();
    if (!config || !m_workspace->isVolumeMounted() || !m_workspace->isEngineLocationMounted())
        return;
    if (m_engineLocation->phase().isRunning())
        return; // the mover ignores a second move; no holds are taken for it
    const QString source = config->engineRootPath.value_or(config->workspacePath);
    const QString oldModelsPath = config->modelsPath;

    takeEngineMoveHolds(true);
    auto applied = std::make_shared<bool>(false);
    QPointer<AppModel> self(this);
    m_engineLocation->move(
        source, destination,
        [self]() -> std::optional<QString> { return self ? self->engineMoveBusyReason() : std::nullopt; },
        [self, source, oldModelsPath, applied](const QString& newRoot) -> core::Status {
            // Whatever is not saved here would point at the old copies, which the mover
            // deletes next: every failure keeps the engines where they were.
            const auto notSaved = [](const QString& what) {
                return core::Status(core::AppError(QStringLiteral("Engines not moved"), what,
                                                   QStringLiteral("Try the move again.")));
            };
            if (!self)
                return notSaved(QStringLiteral("Sculptory was closing."));
            const std::optional<core::WorkspaceConfig> current = self->m_workspace->config();
            if (!current)
                return notSaved(QStringLiteral("No workspace is set up."));
            if (core::Status saved = self->m_workspace->setEngineRoot(newRoot); !saved)
                return saved;
            const std::optional<core::WorkspaceConfig> moved = self->m_workspace->config();
            const QString modelFolder = self->m_settings->modelFolderPath();
            const QString prefix = oldModelsPath + u'/';
            if (moved && modelFolder.startsWith(prefix)
                && !self->m_settings->storeModelFolderPath(moved->modelsPath + modelFolder.mid(oldModelsPath.size()))) {
                self->m_settings->setModelFolderPath(modelFolder);
                (void)self->m_workspace->setEngineRoot(source);
                return notSaved(QStringLiteral("The new model folder could not be saved."));
            }
            *applied = true;
            return core::Done{};
        },
        [self, applied] {
            if (!self)
                return;
            self->takeEngineMoveHolds(false);
            // A refused or failed move changed nothing on disk: the installers' and downloads'
            // live states (an install or download that refused the move) stay as they are.
            if (!*applied)
                return;
            self->m_modelDownloads->refresh();
            self->refreshBackendHealth();
            self->m_storage->refreshFolderSizes(self->m_settings->modelFolderURL());
        });
}

} // namespace sculptory::app
