/*
 * Decides when a generation run starts and holds the state shown about it, such as phase, percent,
 * log, queue and viewed job. A new request starts at once when nothing runs and otherwise joins
 * the queue. startNextFromQueue takes the head of the queue once no run, note or hold stands in
 * the way, so whatever lifts one of these calls it again. Pause, resume and cancel act on the run
 * in m_run and on the backend or stream it carries.
 */
#include "generation/GenerationCoordinator.h"

#include "core/AppSettings.h"
#include "core/SystemMemory.h"
#include "core/UserDefaults.h"
#include "engines/EnginePackHold.h"
#include "engines/EngineProcessController.h"
#include "engines/GenerationBackend.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GlbInspector.h"
#include "generation/QueueSpool.h"
#include "generation/TimeEstimates.h"
#include "generation/detail/RunState.h"
#include "generation/detail/SerialWorker.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelManifest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace sculptory::generation {

GenerationCoordinator::GenerationCoordinator(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_fileWorker(std::make_shared<detail::SerialWorker>())
{
    // Later code uses these without checking them; activeBackend in particular falls back to the
    // first backend, so the list must not be empty.
    Q_ASSERT(m_services.workspace && m_services.history && m_services.settings && !m_services.backends.empty());
    // These three services may be left null by the caller, and the shared instances then take
    // their place. This has to come before the connections below, which use packHold.
    if (!m_services.processes)
        m_services.processes = &engines::EngineProcessController::shared();
    if (!m_services.packHold)
        m_services.packHold = &engines::EnginePackHold::shared();
    if (!m_services.defaults)
        m_services.defaults = &core::UserDefaults::standard();
    // A pack update that held back the head of the queue has finished.
    connect(m_services.packHold, &engines::EnginePackHold::runsMayStart, this, [this] { startNextFromQueue(); });
    // A spool that could not be read at launch because the workspace was away.
    connect(m_services.workspace, &storage::ExternalWorkspaceManager::isVolumeMountedChanged, this,
            [this](bool mounted) {
                if (mounted)
                    restoreSpool();
            });
    connect(m_services.workspace, &storage::ExternalWorkspaceManager::configChanged, this, [this] { restoreSpool(); });
}

GenerationCoordinator::~GenerationCoordinator() { shutdown(); }

// --- Hooks ---------------------------------------------------------------------------------

void GenerationCoordinator::setIsComposerActive(std::function<bool()> hook) { m_isComposerActive = std::move(hook); }
void GenerationCoordinator::setDismissComposer(std::function<void()> hook) { m_dismissComposer = std::move(hook); }
void GenerationCoordinator::setIsOnBattery(std::function<bool()> hook) { m_isOnBattery = std::move(hook); }
void GenerationCoordinator::setRunEnded(std::function<void()> hook) { m_runEnded = std::move(hook); }

void GenerationCoordinator::dismissComposer()
{
    if (m_dismissComposer)
        m_dismissComposer();
}

// A preference that was never set counts as off.
bool GenerationCoordinator::preference(const char* key) const
{
    return m_services.defaults->boolValue(QLatin1String(key)).value_or(false);
}

// --- Clock ---------------------------------------------------------------------------------

double GenerationCoordinator::elapsedSeconds() const
{
    // Wall time since the start, less finished pauses and the pause under way. A run started 100
    // seconds ago with 20 seconds of earlier pauses, paused again 10 seconds ago, gives 100 - 20 -
    // 10 = 70, and stays at 70 until it resumes.
    if (!m_startedAt)
        return 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    double seconds = double(m_startedAt->msecsTo(now)) / 1000.0;
    if (m_run) {
        seconds -= m_run->pausedTotal;
        if (m_run->pauseBegan)
            seconds -= double(m_run->pauseBegan->msecsTo(now)) / 1000.0;
    }
    // The system clock can be set back during a run, which would otherwise give a negative time.
    return std::max(0.0, seconds);
}

std::optional<double> GenerationCoordinator::duration(core::GenerationStage stage) const
{
    // A stage lasts until the next one starts: starts at 0, 12 and 40 make the second stage 28
    // long. The latest stage has no successor, so it has no duration yet, just like a stage that
    // never began.
    for (qsizetype i = 0; i < m_stageStarts.size(); ++i) {
        if (m_stageStarts[i].stage == stage) {
            if (i + 1 < m_stageStarts.size())
                return m_stageStarts[i + 1].at - m_stageStarts[i].at;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// --- Backends ------------------------------------------------------------------------------

engines::GenerationBackend& GenerationCoordinator::activeBackend() const
{
    // Tries the backend chosen in the settings, then the default one by its id, then the first in
    // the list, so a saved id that no backend has still gives a usable result.
    const auto& backends = m_services.backends;
    const QString selected = m_services.settings->selectedBackendID();
    for (const auto& backend : backends) {
        if (backend->id() == selected)
            return *backend;
    }
    for (const auto& backend : backends) {
        if (backend->id() == QLatin1String("trellis2-mlx"))
            return *backend;
    }
    return *backends.front();
}

engines::GenerationBackend& GenerationCoordinator::backend(core::EngineKind engine) const
{
    // Only object capture is tied to a backend of its own. Other engines, and object capture when
    // its backend is not in the list, use the active one.
    if (engine == core::EngineKind::objectCapture) {
        for (const auto& backend : m_services.backends) {
            if (backend->id() == QLatin1String("object-capture"))
                return *backend;
        }
    }
    return activeBackend();
}

// --- Queue ---------------------------------------------------------------------------------

core::Status GenerationCoordinator::enqueue(QueuedRequest request)
{
    // A note from an earlier failure stops startNextFromQueue, so adding a request also clears the
    // way for the queue to go on.
    setQueueNote(std::nullopt);
    // The engine is fixed when the request comes in, so a later change of the selection does not
    // alter a request that is waiting.
    if (!request.engine)
        request.engine = selectedEngine();
    // Both are checked: while m_run exists the coordinator counts as busy, even if the phase does
    // not say that it is generating.
    if (!m_phase.isGenerating() && !m_run)
        return startGeneration(std::move(request), false);
    QList<QueuedRequest> queue = m_queue;
    queue << std::move(request);
    setQueue(queue);
    persistQueue();
    return core::Done{};
}

void GenerationCoordinator::startNextFromQueue()
{
    // Any one of these leaves the queue as it is. Callers can therefore call this whenever
    // something changes, without checking the state first.
    if (m_phase.isGenerating() || m_run || m_queueNote || m_queueHeld || m_batteryHold || m_engineMoveHold
        || m_queue.isEmpty() || m_shutdown != ShutdownState::none)
        return;
    // An update of the head's engine is being put in place: wait for it (runsMayStart).
    if (!packMayRun(m_queue.front()))
        return;
    // The head leaves the queue before the start, so signals sent while starting show it as no
    // longer waiting.
    QList<QueuedRequest> queue = m_queue;
    QueuedRequest request = queue.takeFirst();
    setQueue(queue);
    // startGeneration takes the request over, so a copy is kept to put back if the start fails.
    const QueuedRequest keep = request;
    // On failure the request returns to the front, in its old place. The note then keeps the queue
    // from trying the same request again until it is dismissed or a new request comes in.
    if (core::Status started = startGeneration(std::move(request), true); !started) {
        queue.prepend(keep);
        setQueue(queue);
        setQueueNote(QStringLiteral("Queue paused. ") + started.error().explanation());
    }
    // Saved after either outcome, so the stored queue matches the one in memory.
    persistQueue();
}

void GenerationCoordinator::moveQueued(const QList<int>& offsets, int toOffset)
{
    QList<int> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<QueuedRequest> moved;
    QList<QueuedRequest> rest;
    // toOffset counts positions in the queue before anything is taken out, so each moved request
    // that stood before it shifts the target down by one. With A B C D, offsets 0 and 1 and
    // toOffset 3, the target becomes 1 in the rest C D, and the result is C A B D.
    int destination = toOffset;
    for (int i = 0; i < m_queue.size(); ++i) {
        if (sorted.contains(i)) {
            moved << m_queue[i];
            if (i < toOffset)
                --destination;
        } else {
            rest << m_queue[i];
        }
    }
    // Keeps the insertion inside the list when toOffset is negative or beyond the end.
    destination = std::clamp(destination, 0, int(rest.size()));
    for (int i = 0; i < moved.size(); ++i)
        rest.insert(destination + i, moved[i]);
    setQueue(rest);
    persistQueue();
}

void GenerationCoordinator::removeQueued(const QUuid& id)
{
    QList<QueuedRequest> queue = m_queue;
    // An id that is not in the queue, perhaps because its run has just started, removes nothing.
    queue.removeIf([&](const QueuedRequest& request) { return request.id == id; });
    setQueue(queue);
    persistQueue();
}

void GenerationCoordinator::updateQueuedPreset(const QUuid& id, core::GenerationPreset preset)
{
    QList<QueuedRequest> queue = m_queue;
    // Works on a copy, because setQueue compares the new list with m_queue; a change made directly
    // in m_queue would look like no change and send no signal.
    for (QueuedRequest& request : queue) {
        if (request.id == id) {
            request.preset = preset;
            setQueue(queue);
            persistQueue();
            return;
        }
    }
}

void GenerationCoordinator::toggleQueueHold()
{
    m_queueHeld = !m_queueHeld;
    emit queueHeldChanged();
    // Releasing the hold has to start the queue itself, as no run may be under way whose end would
    // do so.
    if (!m_queueHeld)
        startNextFromQueue();
}

void GenerationCoordinator::dismissQueueNote()
{
    // The note blocks startNextFromQueue, so it must be cleared before the call.
    setQueueNote(std::nullopt);
    startNextFromQueue();
}

void GenerationCoordinator::setBatteryHold(bool on)
{
    // Repeated reports of the same state neither signal nor try to start the queue again.
    if (on == m_batteryHold)
        return;
    m_batteryHold = on;
    emit batteryHoldChanged();
    if (!on)
        startNextFromQueue();
}

void GenerationCoordinator::setEngineMoveHold(bool on)
{
    if (on == m_engineMoveHold)
        return;
    m_engineMoveHold = on;
    emit engineMoveHoldChanged();
    // Other holds may still be on; startNextFromQueue checks them all before it starts anything.
    if (!on)
        startNextFromQueue();
}

// --- What the progress area shows -----------------------------------------------------------

void GenerationCoordinator::reset()
{
    // The viewed job is cleared even during a run, which brings the view back to that run.
    // Everything after the check belongs to the run and must not be wiped while it goes on.
    setViewedJob(std::nullopt);
    if (m_phase.isGenerating())
        return;
    setPhase(GenerationPhase::idle());
    setCurrentJob(std::nullopt);
    setCurrentStage(std::nullopt);
    setPercent(0);
    setStageMessage(QString());
    setStartedAt(std::nullopt);
    setLogLines({});
    m_logJobID.reset();
}

bool GenerationCoordinator::forgetDeletedJob(const QString& jobID)
{
    // The job leaves the finished list in any case. The result tells only whether it was also on
    // show, as the viewed job or as the last one finished, and the progress area was therefore
    // reset.
    dismissFinished(jobID);
    const bool viewed = m_viewedJob && m_viewedJob->id == jobID;
    // The running job does not count here, so its progress stays.
    const bool finished = !m_phase.isGenerating() && m_currentJob && m_currentJob->id == jobID;
    if (!viewed && !finished)
        return false;
    reset();
    return true;
}

void GenerationCoordinator::showCompletedJob(const core::GenerationJob& job)
{
    // During a run only the viewed job changes, and the run's own progress goes on underneath.
    setViewedJob(job);
    if (m_phase.isGenerating())
        return;
    setCurrentJob(job);
    setPercent(100);
    setCurrentStage(core::GenerationStage::finished);
    setStartedAt(std::nullopt);
    setLogLines({});
    m_logJobID.reset();
    // Set last, so that whoever reacts to the phase change already finds the job, stage and
    // percent in place.
    setPhase(GenerationPhase::finished());
}

void GenerationCoordinator::setViewedJob(const std::optional<core::GenerationJob>& job)
{
    if (job == m_viewedJob)
        return;
    m_viewedJob = job;
    emit viewedJobChanged();
}

void GenerationCoordinator::dismissFinished(const QString& jobID)
{
    QList<core::GenerationJob> jobs = m_sessionFinished;
    jobs.removeIf([&](const core::GenerationJob& job) { return job.id == jobID; });
    setSessionFinished(jobs);
}

void GenerationCoordinator::clearFinished() { setSessionFinished({}); }

// --- Pause, resume, cancel, estimates --------------------------------------------------------

void GenerationCoordinator::pauseGeneration()
{
    // A run that is still starting cannot be paused, and a second pause is ignored; it would move
    // pauseBegan forward and lose the time already paused.
    if (!m_phase.isGenerating() || m_isPaused || !m_run || m_run->starting)
        return;
    (m_run->backend ? *m_run->backend : activeBackend()).pauseActiveRun();
    // elapsedSeconds subtracts the time since this moment, which holds the clock still during the
    // pause.
    m_run->pauseBegan = QDateTime::currentDateTimeUtc();
    setIsPaused(true);
    appendUILog(QStringLiteral("Paused. Engine frozen; its memory stays reserved until resume"));
}

void GenerationCoordinator::resumeGeneration()
{
    if (!m_isPaused)
        return;
    // The paused flag is cleared below even when the run is gone, so the state cannot stay paused
    // without a run.
    if (m_run) {
        (m_run->backend ? *m_run->backend : activeBackend()).resumeActiveRun();
        // The finished pause moves into the total and its start is then cleared. If both stayed,
        // elapsedSeconds would subtract the same pause twice.
        if (m_run->pauseBegan)
            m_run->pausedTotal += double(m_run->pauseBegan->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
        m_run->pauseBegan.reset();
    }
    setIsPaused(false);
    appendUILog(QStringLiteral("Resumed"));
}

void GenerationCoordinator::cancel()
{
    if (!m_phase.isGenerating() || !m_run)
        return;
    // The pause is ended before the stream is cancelled, so the engine is no longer frozen when it
    // is told to stop and the paused flag does not outlast the run.
    if (m_isPaused)
        resumeGeneration();
    appendUILog(QStringLiteral("Cancel requested by user"));
    // Set before the stream is cancelled, so the flag is already there when the stream's end is
    // handled. If there is no stream yet, the flag alone records the request.
    m_run->cancelRequested = true;
    // The backend stops the engine's whole process tree when its stream is cancelled; the
    // stream's end then arrives and becomes the cancellation.
    if (m_run->stream)
        m_run->stream->cancel();
}

std::optional<double> GenerationCoordinator::typicalSeconds(core::GenerationPreset preset,
                                                            const std::optional<QString>& generatorID) const
{
    // Without a generator id, the one selected in the settings is used. The first known generator
    // goes along as the fallback id, with a fixed name in case the list is empty.
    const QString model = generatorID.value_or(m_services.settings->selectedGeneratorID());
    const QList<storage::ModelManifest> generators = storage::ModelManifest::generators();
    const QString fallback = generators.isEmpty() ? QStringLiteral("microsoft-trellis2-4b") : generators.first().id;
    return TimeEstimates::typicalSeconds(m_services.history->jobs(), preset, model, fallback);
}

std::optional<double> GenerationCoordinator::estimatedSecondsRemaining() const
{
    // No estimate while paused, since the elapsed time stands still and the end depends on when
    // the user resumes.
    if (!m_phase.isGenerating() || m_isPaused || !m_currentJob)
        return std::nullopt;
    return TimeEstimates::secondsRemaining(elapsedSeconds(), m_percent,
                                           typicalSeconds(m_currentJob->preset, m_currentJob->generatorID));
}

std::optional<QString> GenerationCoordinator::timeRemainingPhrase() const
{
    const auto seconds = estimatedSecondsRemaining();
    if (!seconds)
        return std::nullopt;
    return TimeEstimates::remainingPhrase(*seconds);
}

// --- Model files -----------------------------------------------------------------------------

std::optional<std::int64_t> GenerationCoordinator::glbTriangleCount(const QString& path)
{
    return GlbInspector::triangleCount(path);
}

bool GenerationCoordinator::glbHasTexture(const QString& path) { return GlbInspector::hasTexture(path); }

std::optional<core::MeshStats> GenerationCoordinator::stats(const core::GenerationJob& job)
{
    // A job without a model file has no stats, and the inspector is not called.
    return job.glbPath ? GlbInspector::stats(*job.glbPath, job.preset) : std::nullopt;
}

// --- Setters that notify only on change -------------------------------------------------------

#define SCULPTORY_SETTER(Name, Type, member, signal) \
    void GenerationCoordinator::Name(Type value)     \
    {                                                \
        if (member == value)                         \
            return;                                  \
        member = value;                              \
        emit signal();                               \
    }

// Each setter stores the value before it emits, so slots read the new state, and an equal value
// sends nothing. This also lets reset and showCompletedJob set every field without causing
// needless updates.
SCULPTORY_SETTER(setPhase, const GenerationPhase&, m_phase, phaseChanged)
SCULPTORY_SETTER(setCurrentJob, const std::optional<core::GenerationJob>&, m_currentJob, currentJobChanged)
SCULPTORY_SETTER(setRunningViewURLs, const QStringList&, m_runningViewURLs, runningViewURLsChanged)
SCULPTORY_SETTER(setCurrentStage, std::optional<core::GenerationStage>, m_currentStage, currentStageChanged)
SCULPTORY_SETTER(setPercent, int, m_percent, percentChanged)
SCULPTORY_SETTER(setStagePercent, int, m_stagePercent, stagePercentChanged)
SCULPTORY_SETTER(setStageMessage, const QString&, m_stageMessage, stageMessageChanged)
SCULPTORY_SETTER(setStartedAt, const std::optional<QDateTime>&, m_startedAt, startedAtChanged)
SCULPTORY_SETTER(setLogLines, const QStringList&, m_logLines, logLinesChanged)
SCULPTORY_SETTER(setStepPreviewPath, const std::optional<QString>&, m_stepPreviewPath, stepPreviewPathChanged)
SCULPTORY_SETTER(setStepPointsPath, const std::optional<QString>&, m_stepPointsPath, stepPointsPathChanged)
SCULPTORY_SETTER(setSessionFinished, const QList<core::GenerationJob>&, m_sessionFinished, sessionFinishedChanged)
SCULPTORY_SETTER(setQueueNote, const std::optional<QString>&, m_queueNote, queueNoteChanged)
SCULPTORY_SETTER(setIsPaused, bool, m_isPaused, isPausedChanged)
SCULPTORY_SETTER(setStageStarts, const QList<StageStart>&, m_stageStarts, stageStartsChanged)
SCULPTORY_SETTER(setFailedStage, std::optional<core::GenerationStage>, m_failedStage, failedStageChanged)

#undef SCULPTORY_SETTER

void GenerationCoordinator::setQueue(const QList<QueuedRequest>& queue)
{
    // Requests compare by identity and content that views show; the images are shared.
    const auto same = [](const QueuedRequest& a, const QueuedRequest& b) {
        // Only these fields decide whether the queue changed. A difference in another field alone
        // is neither stored nor signalled, so a new field that can change while a request waits
        // must be added here.
        return a.id == b.id && a.name == b.name && a.preset == b.preset && a.seedMode == b.seedMode
               && a.outputMode == b.outputMode && a.engine == b.engine && a.sourceImage == b.sourceImage
               && a.preparedImage == b.preparedImage && a.extraViews == b.extraViews;
    };
    // The lists are compared in order and by length, so a move, an added request and a removed one
    // all count as changes.
    if (std::equal(queue.begin(), queue.end(), m_queue.begin(), m_queue.end(), same))
        return;
    m_queue = queue;
    emit queueChanged();
}

} // namespace sculptory::generation

#include "moc_GenerationCoordinator.cpp"
