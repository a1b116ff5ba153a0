// Finishing a job: its record, what the progress area shows, and the background
// post-processing of a completed model (statistics, USDZ copy, preview turntable, optimised
// copy), whose results are written back to the job they belong to.

#include "generation/GenerationCoordinator.h"

#include "core/AtomicFile.h"
#include "core/LongWorkPool.h"
#include "export/TurntableBakery.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GlbInspector.h"
#include "generation/detail/JobFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::generation {

namespace {

constexpr int kPreviewFrames = 20;

// Runs `work` on the pool for long work and hands its result to `done` on the GUI thread, unless
// the coordinator is gone by then.
template <typename Work, typename Done>
void inBackground(GenerationCoordinator* coordinator, Work work, Done done)
{
    (void)QtConcurrent::run(core::longWorkPool(), [guard = QPointer<GenerationCoordinator>(coordinator),
                                                    work = std::move(work), done = std::move(done)]() mutable {
        // Runs on a pool thread, so work may use only what it captured by value. The result is
        // then moved into a call queued to the application object, which lives on the GUI thread.
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result = std::move(result), done = std::move(done)]() mutable {
                // The pointer is tested on the GUI thread immediately before use. The done
                // callbacks capture the raw coordinator, so they must not run once it is gone.
                if (guard)
                    done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace

void GenerationCoordinator::finalize(core::JobStatus status, std::optional<double> runtime,
                                     std::optional<QString> errorMessage)
{
    // Only a running job can be finalized, so a second call for the same job changes nothing: its
    // record is not rewritten and jobFinished is not emitted twice.
    if (!m_currentJob || m_currentJob->status != core::JobStatus::running)
        return;
    core::GenerationJob job = *m_currentJob;
    job.status = status;
    job.runtimeSeconds = runtime;
    job.errorMessage = errorMessage;
    setCurrentJob(job);
    // The history must hold the finished state before the background steps start, because
    // writeBack applies their results to the record it reads from there.
    m_services.history->update(job);

    if (status == core::JobStatus::completed) {
        m_services.history->cacheThumbnail(job);
        if (job.glbPath) {
            // Measured from the header and JSON chunk, off the GUI thread.
            inBackground(
                this, [glb = *job.glbPath, preset = job.preset] { return GlbInspector::stats(glb, preset); },
                [this, id = job.id](std::optional<core::MeshStats> stats) {
                    // Without stats the record is left as it is. The change may capture by
                    // reference because writeBack applies it before returning.
                    if (stats)
                        writeBack(id, [&](core::GenerationJob& record) { record.meshStats = stats; }, false);
                });
        }
        // The preview is rendered once per job. When a conversion is started, convertToUSDZ calls
        // renderModelPreview itself, after success and after failure; otherwise it is called here.
        if (!job.usdzPath && job.glbPath)
            convertToUSDZ(job, *job.glbPath);
        else
            renderModelPreview(job);
        // Optimisation does not wait for the conversion or the preview. The results may arrive in
        // any order, since each one sets only its own field on a freshly read record.
        if (const auto optimization = mesh::automaticOptimization(job.outputMode))
            autoOptimize(job, optimization->preset, optimization->strength);
    }

    switch (status) {
    case core::JobStatus::completed: setPhase(GenerationPhase::finished()); break;
    case core::JobStatus::failed:
        setPhase(GenerationPhase::failed(errorMessage.value_or(QStringLiteral("Generation failed"))));
        break;
    case core::JobStatus::cancelled: setPhase(GenerationPhase::cancelled()); break;
    case core::JobStatus::running: break;
    }

    // Newest first: the job goes to the front and the oldest entries fall off the end once the
    // list exceeds kMaxSessionFinished.
    QList<core::GenerationJob> finished = m_sessionFinished;
    finished.prepend(job);
    while (finished.size() > kMaxSessionFinished)
        finished.removeLast();
    setSessionFinished(finished);

    if (status == core::JobStatus::completed || status == core::JobStatus::failed)
        emit jobFinished(job);

    // With more requests queued, beginRun will soon replace the current job, so the finished model
    // is made the viewed one. This is skipped if a job is already being viewed or the composer is
    // active; an unset composer callback counts as not active.
    if (status == core::JobStatus::completed && !m_viewedJob && !m_queue.isEmpty()
        && !(m_isComposerActive && m_isComposerActive()))
        setViewedJob(job);
}

void GenerationCoordinator::convertToUSDZ(const core::GenerationJob& job, const QString& glbPath)
{
    const QString target = QDir(job.jobFolderPath).filePath(detail::JobFolder::kOutputUsdz);
    appendJobLog(job.id, QStringLiteral("Converting GLB → USDZ…"));
    inBackground(
        this,
        [convert = m_services.postProcessing.convertToUSDZ, glbPath, target]() -> std::optional<QString> {
            // The converter was copied into the lambda, so the pool thread does not reach into the
            // coordinator. An empty optional means success here, and a string is the reason for
            // failure.
            const core::Status converted = convert(glbPath, target);
            if (converted)
                return std::nullopt;
            return converted.error().explanation();
        },
        [this, job, target](std::optional<QString> failure) {
            if (failure) {
                appendJobLog(job.id, QStringLiteral("USDZ conversion failed: ") + *failure);
                // The job captured at the start still has no USDZ path, so the preview is made
                // from the model it already had.
                renderModelPreview(job);
                return;
            }
            const auto record = writeBack(job.id, [&](core::GenerationJob& r) { r.usdzPath = target; }, false);
            if (!record)
                return; // deleted meanwhile
            appendJobLog(job.id, QStringLiteral("USDZ ready: ") + QFileInfo(target).fileName());
            // Uses the record returned by writeBack rather than the captured job, which lacks the
            // new USDZ path and anything else written meanwhile.
            renderModelPreview(*record);
        });
}

void GenerationCoordinator::renderModelPreview(const core::GenerationJob& job)
{
    // A job without a displayable model gets no preview, and that is not treated as an error.
    const std::optional<QString> model = job.displayModelURL();
    if (!model)
        return;
    const QString folder = job.jobFolderPath;
    inBackground(
        this,
        [bake = m_services.postProcessing.bakeTurntable, model = *model, folder]() -> std::optional<QString> {
            if (!bake(model, folder, kPreviewFrames))
                return std::nullopt;
            // The first frame becomes the still preview; recorded only once it is on disk.
            QFile first(QDir(folder).filePath(exporting::TurntableBakery::frameFileName(0)));
            const QString preview = QDir(folder).filePath(detail::JobFolder::kPreview);
            if (!first.open(QIODevice::ReadOnly) || !core::AtomicFile::write(preview, first.readAll()))
                return std::nullopt;
            return preview;
        },
        [this, id = job.id](std::optional<QString> preview) {
            if (!preview)
                return;
            // finalize may already have cached a thumbnail for this job. It is cached again now
            // that the record names a preview image, and not at all if the job was deleted.
            if (const auto record = writeBack(id, [&](core::GenerationJob& r) { r.previewImagePath = preview; }, false))
                m_services.history->cacheThumbnail(*record);
        });
}

void GenerationCoordinator::autoOptimize(const core::GenerationJob& job, mesh::OptimizePreset preset,
                                         mesh::OptimizeStrength strength)
{
    // The creation time is taken when the work is queued, so time spent waiting in the pool does
    // not shift it.
    inBackground(
        this,
        [optimize = m_services.postProcessing.optimize, job, preset, strength,
         createdAt = QDateTime::currentDateTime()]() -> std::optional<QString> {
            auto result = optimize(job, preset, strength, createdAt);
            // An error and a run that produced no file both become an empty optional, and the
            // record then keeps its old value.
            return result ? *result : std::nullopt;
        },
        [this, id = job.id](std::optional<QString> usdz) {
            if (usdz)
                writeBack(id, [&](core::GenerationJob& r) { r.optimizedModelPath = usdz; }, true);
        });
}

std::optional<core::GenerationJob> GenerationCoordinator::writeBack(
    const QString& jobID, const std::function<void(core::GenerationJob&)>& change, bool wholeRecord)
{
    // A job deleted while its post-processing ran stays deleted.
    std::optional<core::GenerationJob> record = m_services.history->job(jobID);
    if (!record)
        return std::nullopt;
    // The change can run up to four times: on the history record, the current job, the viewed job
    // and the session entry. It should therefore only assign values, not append or count.
    change(*record);
    m_services.history->update(*record);
    if (m_currentJob && m_currentJob->id == jobID) {
        core::GenerationJob current = *m_currentJob;
        change(current);
        // With wholeRecord the shown job is replaced by the history record; otherwise only the
        // change is applied to the copy on show, and its other fields stay.
        setCurrentJob(wholeRecord ? *record : current);
    }
    if (m_viewedJob && m_viewedJob->id == jobID) {
        core::GenerationJob viewed = *m_viewedJob;
        change(viewed);
        setViewedJob(wholeRecord ? *record : viewed);
    }
    QList<core::GenerationJob> finished = m_sessionFinished;
    for (core::GenerationJob& entry : finished) {
        if (entry.id == jobID) {
            change(entry);
            break;
        }
    }
    setSessionFinished(finished);
    return record;
}

} // namespace sculptory::generation
