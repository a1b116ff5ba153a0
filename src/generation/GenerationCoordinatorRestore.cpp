// The queue spool and the recovery after a restart.

#include "generation/GenerationCoordinator.h"

#include "core/ImageIOUtils.h"
#include "core/LongWorkPool.h"
#include "engines/EngineProcessController.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GlbInspector.h"
#include "generation/QueueSpool.h"
#include "generation/detail/JobFolder.h"
#include "generation/detail/RunState.h"
#include "generation/detail/SerialWorker.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::generation {

namespace detail {

// What the recovery makes of one job that was running when the application quit.
struct SettledJob {
    // Holds the same job ID as before, so updating the history replaces the running entry.
    core::GenerationJob record; // completed or failed
    // Set only for a cut-off job whose source image could still be loaded.
    std::optional<QueuedRequest> rerun;
};

} // namespace detail

namespace {

using Settled = detail::SettledJob;

using core::GenerationJob;

const QString kInterrupted = QStringLiteral("Interrupted (the app closed mid-run). Restarted automatically.");

SharedImage loadShared(const QString& path)
{
    // A null result stands for an image that could not be loaded. Callers must test it before use.
    auto image = core::ImageIOUtils::loadImage(path);
    return image ? makeSharedImage(std::move(*image)) : nullptr;
}

// A job counts as finished only when the engine's final event reached its events file and
// its GLB reads; anything else was cut off, however far it got. Its folder and logs stay.
Settled settle(GenerationJob record)
{
    const QDir folder(record.jobFolderPath);
    const QString glb = folder.filePath(detail::JobFolder::kOutputGlb);
    const QString usdz = folder.filePath(detail::JobFolder::kOutputUsdz);
    // The empty path is tested first, because a QDir built from an empty string means the working
    // directory and could find unrelated files there.
    const bool finished = !record.jobFolderPath.isEmpty() && detail::JobFolder::hasFinalEvent(record.jobFolderPath)
                          && GlbInspector::triangleCount(glb).has_value();
    if (finished) {
        record.status = core::JobStatus::completed;
        record.glbPath = glb;
        // The USDZ is optional: a job that ended before its conversion still counts as completed.
        if (QFileInfo::exists(usdz))
            record.usdzPath = usdz;
        record.meshStats = GlbInspector::stats(glb, record.preset);
        return {record, std::nullopt};
    }
    record.status = core::JobStatus::failed;
    record.errorMessage = kInterrupted;
    Settled settled{record, std::nullopt};
    // The prepared image is preferred, and the original input is used only when the record names
    // no prepared one.
    const std::optional<QString> source = record.preparedImagePath ? record.preparedImagePath : record.inputImagePath;
    if (!source)
        return settled;
    SharedImage image = loadShared(*source);
    if (!image)
        return settled;
    QueuedRequest request;
    request.name = record.name;
    request.sourceImagePath = *source;
    request.sourceImage = image;
    // A view that cannot be loaded is left out and the rerun goes on with the others, whereas a
    // missing source image above prevents the rerun.
    for (const QString& view : detail::JobFolder::viewFiles(record.jobFolderPath)) {
        if (SharedImage viewImage = loadShared(view))
            request.extraViews << viewImage;
    }
    request.preset = record.preset;
    // The recorded seed is fixed even if it was first drawn at random, so a run cut off with seed
    // 1234 starts again with 1234.
    request.seedMode = core::SeedMode::fixed(record.seed);
    request.outputMode = record.outputMode.value_or(core::OutputMode::full);
    // If the manifest no longer knows the generator, the engine stays unset and the one selected
    // at the time of the rerun is used. A known engine is restored with empty options.
    if (record.generatorID) {
        if (const auto generator = storage::ModelManifest::generator(*record.generatorID))
            request.engine = EngineChoice{*record.generatorID, generator->engineKind, {}};
    }
    settled.rerun = std::move(request);
    return settled;
}

struct Restored {
    QList<Settled> settled;
    // An empty list is different from none: it means the spool was read and held nothing, which is
    // enough to allow writing again.
    std::optional<QList<QueuedRequest>> spooled; // none: the spool could not be reached
};

} // namespace

void GenerationCoordinator::persistQueue()
{
    // Until the spool of the last session has been read, writing would replace it.
    if (!m_spoolRestored)
        return;
    const auto workspace = m_services.workspace->config();
    if (!workspace || !m_services.workspace->isVolumeMounted())
        return;
    // The queue is copied as it stands now, so later changes on the GUI thread do not reach this
    // write. The file work is drained at shutdown.
    m_fileWorker->post([folder = QueueSpool::folder(workspace->workspacePath), queue = m_queue] {
        QueueSpool::write(folder, queue);
    });
}

void GenerationCoordinator::restoreOnLaunch()
{
    // Recovery needs an idle coordinator, as it may start runs itself. m_restoring keeps a second
    // recovery from settling the same jobs twice.
    if (m_phase.kind != GenerationPhase::Kind::idle || m_run || m_restoring)
        return;
    if (!m_services.history->isLoaded()) {
        // Calls this method again once the history is loaded. The single-shot connection keeps
        // later loads from starting another recovery.
        connect(m_services.history, &GenerationHistoryStore::loaded, this, &GenerationCoordinator::restoreOnLaunch,
                Qt::SingleShotConnection);
        return;
    }
    m_restoring = true;
    QList<GenerationJob> running;
    for (const GenerationJob& job : m_services.history->jobs()) {
        if (job.status == core::JobStatus::running)
            running << job;
    }
    // Leftover engine processes are dealt with before the job folders are examined and any rerun
    // is started. Without a job recorded as running, this step is skipped.
    if (!running.isEmpty()) {
        const engines::OrphanCriteria criteria =
            m_services.orphanCriteria ? *m_services.orphanCriteria : engines::OrphanCriteria::forInstalledPacks();
        m_services.processes->reapOrphans(criteria);
    }
    // The mount state is refreshed first, because the spool path is set only for a mounted volume.
    // Without it the jobs are still settled, but the queue is left unread.
    m_services.workspace->refreshMountState();
    const auto workspace = m_services.workspace->config();
    std::optional<QString> spool;
    if (workspace && m_services.workspace->isVolumeMounted())
        spool = QueueSpool::folder(workspace->workspacePath);

    (void)QtConcurrent::run(core::longWorkPool(), [guard = QPointer<GenerationCoordinator>(this), running, spool] {
        Restored restored;
        // Settling parses GLB files and decodes images, so it is done here on the pool. The
        // records are changed only later, in finishRestore on the GUI thread.
        for (const GenerationJob& job : running)
            restored.settled << settle(job);
        if (spool)
            restored.spooled = QueueSpool::read(*spool);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, restored = std::move(restored)]() mutable {
                if (guard)
                    guard->finishRestore(std::move(restored.settled), std::move(restored.spooled));
            },
            Qt::QueuedConnection);
    });
}

void GenerationCoordinator::finishRestore(QList<Settled> settled, std::optional<QList<QueuedRequest>> spooled)
{
    // Interrupted jobs come before the spooled requests, so work that had already begun is resumed
    // first.
    QList<QueuedRequest> requests;
    for (Settled& job : settled) {
        m_services.history->update(job.record);
        if (job.record.status == core::JobStatus::completed) {
            m_services.history->cacheThumbnail(job.record);
            // A recovered job does not pass through finalize, so its thumbnail and preview are
            // started here.
            renderModelPreview(job.record);
            appendUILog(QStringLiteral("Recovered ") + job.record.name + QStringLiteral(". It finished before the app closed"));
        } else if (job.rerun) {
            requests << std::move(*job.rerun);
        }
    }
    if (spooled) {
        // Opens the way for persistQueue. When the spool could not be reached the flag stays
        // false, the file is not overwritten, and restoreSpool can try again later.
        m_spoolRestored = true;
        requests << std::move(*spooled);
    }
    m_restoring = false;
    resumeRequests(std::move(requests));
    emit restoreFinished();
}

void GenerationCoordinator::resumeRequests(QList<QueuedRequest> requests)
{
    if (requests.isEmpty())
        return;
    // One request gives "Resuming 1 generation" and three give "Resuming 3 generations".
    appendUILog(QStringLiteral("Resuming %1 generation%2 from the previous session")
                    .arg(requests.size())
                    .arg(requests.size() == 1 ? QString() : QStringLiteral("s")));
    for (QueuedRequest& request : requests) {
        // A held queue (engines moving, say, as they may right after launch) is no failure:
        // the requests wait their turn and the first starts when the hold ends.
        if (m_queueHeld || m_batteryHold || m_engineMoveHold) {
            // The engine is fixed before the request waits, so changing the selection during the
            // hold does not alter it.
            if (!request.engine)
                request.engine = selectedEngine();
            QList<QueuedRequest> queue = m_queue;
            queue << std::move(request);
            setQueue(queue);
            continue;
        }
        // enqueue takes the request by move, so a copy is needed to put it back if the start is
        // refused.
        const QueuedRequest keep = request;
        if (core::Status started = enqueue(std::move(request)); !started) {
            QList<QueuedRequest> queue = m_queue;
            // A refused request stays in the queue with a note giving the reason, and the loop
            // goes on with the rest.
            queue << keep;
            setQueue(queue);
            setQueueNote(QStringLiteral("Queue paused. ") + started.error().explanation());
        }
    }
    // Saved once after the loop, when the queue holds all that was resumed. It writes nothing
    // while the spool is still unread.
    persistQueue();
}

void GenerationCoordinator::restoreSpool()
{
    // Covers a workspace that was not available at launch. Once the spool has been read, reading
    // it again would queue its requests twice.
    if (m_spoolRestored || m_restoring)
        return;
    const auto workspace = m_services.workspace->config();
    if (!workspace || !m_services.workspace->isVolumeMounted())
        return;
    m_restoring = true;
    (void)QtConcurrent::run(core::longWorkPool(), [guard = QPointer<GenerationCoordinator>(this),
                                                    spool = QueueSpool::folder(workspace->workspacePath)] {
        QList<QueuedRequest> spooled = QueueSpool::read(spool);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, spooled = std::move(spooled)]() mutable {
                // No jobs are passed to settle, as restoreOnLaunch handles those. finishRestore
                // also clears m_restoring and emits restoreFinished.
                if (guard)
                    guard->finishRestore({}, std::move(spooled));
            },
            Qt::QueuedConnection);
    });
}

} // namespace sculptory::generation
