// Start-up housekeeping of the application model: pruning in-between files by the
// retention setting, removing what killed engine-pack installs left unpacked, and the
// one-time repair of stored texture statistics.

#include "app/AppModel.h"
#include "app/AppModelPrivate.h"
#include "app/KilledWorkLeftovers.h"

#include "core/AppSettings.h"
#include "core/LongWorkPool.h"
#include "core/PreferenceEnums.h"
#include "storage/ExternalWorkspaceManager.h"
#include "core/UserDefaults.h"
#include "engines/EngineInstaller.h"
#include "export/ExportDestinations.h"
#include "export/ExportLeftovers.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/InBetweenFilesPruner.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace sculptory::app {

namespace {

// The maximum age of in-between files, in seconds; none keeps them.
std::optional<double> maxAgeSeconds(const QString& raw)
{
    const std::optional<core::InBetweenRetention> retention = core::inBetweenRetentionFromRaw(raw);
    if (!retention)
        return std::nullopt;
    switch (*retention) {
    case core::InBetweenRetention::oneDay:
        return 86'400.0;
    case core::InBetweenRetention::sevenDays:
        return 604'800.0;
    case core::InBetweenRetention::thirtyDays:
        return 2'592'000.0;
    case core::InBetweenRetention::keepForever:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

void AppModel::pruneInBetweenFiles()
{
    const std::optional<double> maxAge = maxAgeSeconds(m_settings->inBetweenRetentionRaw());
    if (!maxAge)
        return;
    const std::optional<core::WorkspaceConfig> config = m_workspace->config();
    if (!config || !m_workspace->isVolumeMounted())
        return;

    QStringList busyPaths;
    storage::InBetweenFilesPruner::Folders folders;
    if (d->runningJobFolder) {
        if (const std::optional<QString> folder = d->runningJobFolder())
            busyPaths.append(*folder);
    }
    // The running engine keeps its temporary files in the workspace's temporary folder (it
    // is the engine's TMPDIR). A run paused for longer than the retention leaves them
    // untouched all that time, so while a run is under way that folder is not pruned at all.
    if (d->runInProgress && d->runInProgress())
        folders.temp = false;

    QPointer<AppModel> self(this);
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        emit housekeepingFinished();
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [workspace = *config, folders, age = *maxAge, busyPaths] {
        storage::InBetweenFilesPruner::prune(workspace, folders, age, QDateTime::currentDateTimeUtc(), busyPaths);
    }));
}

void AppModel::removeInterruptedPackExtractions()
{
    QStringList packNames;
    for (const engines::EngineInstaller* installer : m_installers)
        packNames.append(installer->packName());
    packNames.removeDuplicates();
    d->removingExtractions = true;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        d->removingExtractions = false;
        if (std::exchange(d->migrationWaiting, false))
            migrateNextPack();
        emit housekeepingFinished();
    });
    // The pack folders are looked up on the worker: finding them reads the disk.
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [packNames] {
        for (const QString& name : packNames) {
            QStringList folders{engines::EngineInstaller::enginesDirectory(name),
                                engines::EngineInstaller::legacyEnginesDirectory(name)};
            folders.removeDuplicates();
            for (const QString& folder : folders)
                engines::EngineInstaller::removeInterruptedInstalls(folder);
        }
    }));
}

void AppModel::removeExportLeftovers()
{
    QStringList exportFolders{exporting::ExportDestinations::folderWhenNotAsked()};
    if (const std::optional<QString> asked = exporting::ExportDestinations::lastAskedDirectory())
        exportFolders << *asked;
    // Jobs on a drive that is not there are swept at a later start.
    KilledWorkLeftovers::Folders killed;
    killed.systemTemp = QDir::tempPath();
    if (const std::optional<core::WorkspaceConfig> config = m_workspace->config(); config && m_workspace->isVolumeMounted()) {
        killed.workspace = config;
        // A run under way keeps its Photo Scan folders there.
        killed.workspaceTemp = !(d->runInProgress && d->runInProgress());
    }
    QStringList busyPaths;
    if (d->runningJobFolder) {
        if (const std::optional<QString> folder = d->runningJobFolder())
            busyPaths.append(*folder);
    }
    // What this run did is never taken for a leftover: a model handed over at launch may be
    // importing already, so the moment is the model's creation, not the sweep's.
    const QDateTime startedAt = d->createdAt;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        emit housekeepingFinished();
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [exportFolders, killed, busyPaths, startedAt] {
        (void)exporting::ExportLeftovers::sweep(exportFolders, killed.systemTemp, killed.workspace);
        (void)KilledWorkLeftovers::sweep(killed, busyPaths, startedAt);
    }));
}

struct AppModel::RepairFindings {
    bool complete = true;  // every candidate's GLB was found and examined
    QStringList idsToFix;  // finished jobs whose GLB declares no texture
};

namespace {

struct RepairCandidate {
    QString jobID;
    QString glbPath;
};

using RepairFindings = AppModel::RepairFindings;

// Reads only each GLB's header and JSON chunk. Runs on a worker.
RepairFindings examine(const QList<RepairCandidate>& candidates)
{
    RepairFindings findings;
    for (const RepairCandidate& candidate : candidates) {
        if (!QFileInfo::exists(candidate.glbPath)) {
            findings.complete = false; // perhaps on a drive that is not connected now
            continue;
        }
        if (!generation::GenerationCoordinator::glbHasTexture(candidate.glbPath))
            findings.idsToFix.append(candidate.jobID);
    }
    return findings;
}

} // namespace

void AppModel::repairTextureStatsOnce()
{
    if (d->defaults->boolValue(QString::fromLatin1(kTextureStatsRepairedKey)).value_or(false))
        return;
    // The candidates come from the history, which is read in the background first.
    if (!m_history->isLoaded()) {
        connect(m_history.get(), &generation::GenerationHistoryStore::loaded, this,
                &AppModel::repairTextureStatsOnce, Qt::SingleShotConnection);
        return;
    }
    QList<RepairCandidate> candidates;
    for (const core::GenerationJob& job : m_history->jobs()) {
        if (job.imported.value_or(false) || job.status != core::JobStatus::completed || !job.meshStats
            || job.meshStats->textureSize <= 0 || !job.glbPath)
            continue;
        candidates.append({job.id, *job.glbPath});
    }
    auto* watcher = new QFutureWatcher<RepairFindings>(this);
    connect(watcher, &QFutureWatcher<RepairFindings>::finished, this, [this, watcher] {
        watcher->deleteLater();
        applyTextureRepairs(std::make_shared<RepairFindings>(watcher->result()));
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), &examine, candidates));
}

void AppModel::applyTextureRepairs(std::shared_ptr<const RepairFindings> findings)
{
    // One change of the history for the whole pass: one list update and one save, however
    // many jobs it repairs.
    QList<core::GenerationJob> repaired;
    for (const QString& id : findings->idsToFix) {
        std::optional<core::GenerationJob> job = m_history->job(id);
        if (!job || !job->meshStats)
            continue; // deleted meanwhile, or its statistics are gone
        job->meshStats->textureSize = 0;
        repaired.append(std::move(*job));
    }
    m_history->updateExisting(repaired);
    if (findings->complete)
        d->defaults->setValue(QString::fromLatin1(kTextureStatsRepairedKey), true);
    emit housekeepingFinished();
}

} // namespace sculptory::app
