// Starting a run: the checks, the job folder with its inputs and config.json (written off
// the GUI thread), the history record, the first log lines and the backend's stream.

#include "generation/GenerationCoordinator.h"

#include "core/AppSettings.h"
#include "core/ErrorCatalog.h"
#include "core/LongWorkPool.h"
#include "core/MemoryMode.h"
#include "core/SystemMemory.h"
#include "engines/EnginePackHold.h"
#include "engines/EnginePackRecords.h"
#include "engines/GenerationBackend.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/detail/JobFolder.h"
#include "generation/detail/RunState.h"
#include "generation/detail/SerialWorker.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelManifest.h"
#include "storage/StorageMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <random>

namespace sculptory::generation {

namespace {

using core::AppError;

std::uint32_t randomSeed()
{
    // 4294967295 itself is never drawn, as engines read it as "no seed".
    static thread_local std::mt19937 generator{std::random_device{}()};
    // Both bounds are inclusive, so 0 and 4294967294 can be drawn. The generator is seeded once
    // per thread and then reused.
    return std::uniform_int_distribution<std::uint32_t>(0, 4294967294u)(generator);
}

// Engines whose weights live in the workspace's models folder rather than the preferences'.
bool usesWorkspaceModels(core::EngineKind kind)
{
    using core::EngineKind;
    // An engine not listed here falls to the default and takes the preferences' folder, so a new
    // engine that keeps its weights in the workspace must be added.
    switch (kind) {
    case EngineKind::tripoSR:
    case EngineKind::sam3DObjects:
    case EngineKind::spar3d:
    case EngineKind::step1X:
    case EngineKind::hi3DGen:
    case EngineKind::pixal3D:
    case EngineKind::lato2:
        return true;
    default:
        return false;
    }
}

AppError packBusyError()
{
    return AppError(QStringLiteral("The engine is being updated"),
                    QStringLiteral("Sculptory is putting a new version of this engine in place, so it can’t generate "
                                   "until that finishes."),
                    QStringLiteral("Generate again in a moment."));
}

} // namespace

// What startGeneration decided, carried through the background write and back to beginRun. The
// engine and workspace are stored here, so a change of selection while the inputs are written does
// not affect this run.
struct GenerationCoordinator::PreparedStart {
    QueuedRequest request;
    QString jobID;
    QString folder;
    std::uint32_t seed = 0;
    QDateTime createdAt;
    EngineChoice engine;
    core::WorkspaceConfig workspace;
};

EngineChoice GenerationCoordinator::selectedEngine() const
{
    const QString id = m_services.settings->selectedGeneratorID();
    const auto generator = storage::ModelManifest::generator(id);
    // An ID unknown to the manifest still gives a usable choice, with the trellis2MLX engine kind
    // and no options.
    EngineChoice engine{id, generator ? generator->engineKind : core::EngineKind::trellis2MLX, {}};
    if (generator) {
        const int memoryGB = core::physicalMemoryGB();
        for (const storage::ModelOption& option : generator->options) {
            // Choices depend on the machine's memory, so the stored value is looked up together
            // with the values permitted here and the default that suits this amount of memory.
            QStringList permitted;
            for (const auto& choice : option.choicesForMemoryGB(memoryGB))
                permitted << choice.value;
            engine.options.insert(option.id, m_services.settings->optionValue(id, option.id, permitted,
                                                                             option.effectiveDefault(memoryGB)));
        }
    }
    return engine;
}

bool GenerationCoordinator::packMayRun(const QueuedRequest& request) const
{
    const core::EngineKind kind = request.engine ? request.engine->engineKind : selectedEngine().engineKind;
    const auto pack = engines::packNameFor(kind);
    // An engine kind that has no pack cannot be held up by a pack update.
    if (!pack)
        return true;
    // A trial lease, dropped at once: only tells whether a promotion holds or waits.
    return m_services.packHold->tryBeginRun(*pack).has_value();
}

std::optional<std::int64_t> GenerationCoordinator::freeWorkspaceBytes(const core::WorkspaceConfig& workspace) const
{
    // A supplied callback decides alone, even when it has no answer. Otherwise the storage monitor
    // is asked after a refresh, and the volume itself only if the monitor has no figure.
    if (m_services.workspaceFreeBytes)
        return m_services.workspaceFreeBytes();
    if (m_services.storage) {
        m_services.storage->refreshFreeSpace();
        if (const auto known = m_services.storage->workspaceFreeBytes())
            return known;
    }
    const QStorageInfo volume(workspace.workspacePath);
    if (!volume.isValid())
        return std::nullopt;
    return volume.bytesAvailable();
}

core::Status GenerationCoordinator::startGeneration(QueuedRequest request, bool fromQueue)
{
    // Only one run at a time. The caller gets success although nothing was started, so Done does
    // not prove that a run has begun.
    if (m_phase.isGenerating() || m_run)
        return core::Done{};
    if (m_engineMoveHold) {
        return AppError(QStringLiteral("The engines are moving"),
                        QStringLiteral("Sculptory is copying the engines to their new folder, so nothing can "
                                       "generate until that finishes."),
                        QStringLiteral("Generate again once the move in Settings › Storage is done."),
                        {AppError::FollowUp::openSettings});
    }
    const auto workspace = m_services.workspace->config();
    if (!workspace) {
        return AppError(QStringLiteral("No workspace selected"),
                        QStringLiteral("Sculptory keeps models, jobs, and caches in a dedicated workspace folder. "
                                       "Ideally on an external SSD."),
                        QStringLiteral("Choose a workspace folder in Settings → Storage."),
                        {AppError::FollowUp::openSettings});
    }
    // The volume may have been unplugged since the last look, so its state is refreshed before it
    // is tested.
    m_services.workspace->refreshMountState();
    if (!m_services.workspace->isVolumeMounted())
        return core::ErrorCatalog::ssdDisconnected(workspace->volumeName().value_or(QStringLiteral("Internal disk")));
    // Unknown free space counts as 0 bytes, so a volume that cannot be measured is refused like a
    // full one.
    const std::int64_t freeBytes = freeWorkspaceBytes(*workspace).value_or(0);
    if (freeBytes < storage::StorageMonitor::kBlockedBelowBytes)
        return core::ErrorCatalog::lowWorkspaceSpace(freeBytes, true);

    PreparedStart start;
    start.engine = request.engine ? *request.engine : selectedEngine();
    // Held in a local until m_run takes it over, so each return in between gives the pack back. It
    // is taken before the job folder is created, so a busy pack leaves nothing on disk.
    std::optional<engines::EnginePackHold::Lease> lease;
    if (const auto pack = engines::packNameFor(start.engine.engineKind)) {
        lease = m_services.packHold->tryBeginRun(*pack);
        if (!lease)
            return packBusyError();
    }

    start.createdAt = QDateTime::currentDateTime();
    const QDir jobs(workspace->jobsPath);
    // An ID is taken if either a folder or a history record uses it, which covers a folder without
    // a record and a record whose folder is gone.
    start.jobID = core::GenerationJob::makeID(start.createdAt, [&](const QString& id) {
        return jobs.exists(id) || m_services.history->job(id).has_value();
    });
    start.folder = jobs.filePath(start.jobID);
    if (!QDir().mkpath(start.folder))
        return core::ErrorCatalog::workspaceNotWritable(workspace->jobsPath);
    start.seed = request.seedMode.fixedSeed().value_or(0);
    if (request.seedMode.isRandom())
        start.seed = randomSeed();
    start.workspace = *workspace;
    // The parameter is empty after this move, so everything below reads start.request.
    start.request = std::move(request);

    // From here the coordinator is busy: the inputs are written in the background and the
    // run begins when they are all on disk.
    m_run = std::make_unique<detail::RunState>();
    m_run->jobID = start.jobID;
    m_run->jobFolder = start.folder;
    // The lease now lives as long as the run: resetting m_run releases the pack.
    m_run->lease = std::move(lease);
    // A copy, because start moves to the worker below. If the app quits during the write,
    // abandonStartingRun puts this copy back at the head of the queue.
    m_run->request = start.request;
    // The phase and stage message are saved before they are overwritten, so that a start that
    // fails or is abandoned can restore what was shown.
    m_run->previousPhase = m_phase;
    // Lines logged from now on belong to the new job, not to the one shown before.
    m_logJobID.reset();
    m_logsFile.reset();
    m_eventsFile.reset();
    m_run->previousStageMessage = m_stageMessage;
    setPhase(GenerationPhase::generating());
    setStageMessage(QStringLiteral("Starting…"));

    // Built before the task is created, because start is moved into the lambda and can no longer
    // be read here.
    const detail::JobFolder::Inputs inputs{start.request.sourceImage, start.request.preparedImage,
                                           start.request.extraViews};
    // Encoding a large photo takes seconds: not on Qt's global pool, whose threads the window's
    // painting waits for.
    m_run->inputsWritten = QtConcurrent::run(core::longWorkPool(), [this, guard = QPointer<GenerationCoordinator>(this),
                                                                    start = std::move(start), inputs,
                                                                    fromQueue]() mutable {
        // The worker uses only its captured values. It captures this as well, but the pointer is
        // first used in the queued call, after the guard has been tested.
        const bool written = detail::JobFolder::writeInputs(start.folder, inputs);
        if (!written)
            QDir(start.folder).removeRecursively(); // no half job folder without a record
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, guard, start = std::move(start), written, fromQueue]() mutable {
                // Stopped meanwhile: shutdown() has dealt with this run's folder and request.
                if (!guard || !m_run || m_run->jobID != start.jobID)
                    return;
                if (written) {
                    beginRun(start);
                    return;
                }
                // The checks passed long ago and startGeneration has already returned, so this
                // failure cannot be its return value and is reported separately.
                startFailedAfterChecks(std::move(start.request), fromQueue,
                                       AppError(QStringLiteral("Generation failed"),
                                                QStringLiteral("Couldn’t write the job’s input files to the workspace."),
                                                QStringLiteral("Try again with the Fast preset, or check the logs for "
                                                               "details."),
                                                {AppError::FollowUp::openLogs}));
            },
            Qt::QueuedConnection);
    });
    // Success means the checks passed and the inputs are being written. The engine starts later,
    // in beginRun.
    return core::Done{};
}

void GenerationCoordinator::startFailedAfterChecks(QueuedRequest request, bool fromQueue, const core::AppError& error)
{
    // Both values are read before the reset, which destroys the run that holds them. The run must
    // be gone before startNextFromQueue below, since startGeneration does nothing while m_run is
    // set.
    const GenerationPhase previous = m_run->previousPhase;
    const QString previousMessage = m_run->previousStageMessage;
    m_run.reset();
    setPhase(previous);
    setStageMessage(previousMessage);
    // A queued request returns to the head, so it keeps its turn, and the queue is saved again. A
    // request started directly is not queued; its error goes out as a signal.
    if (fromQueue) {
        QList<QueuedRequest> queue = m_queue;
        queue.prepend(std::move(request));
        setQueue(queue);
        setQueueNote(QStringLiteral("Queue paused. ") + error.explanation());
        persistQueue();
    } else {
        emit startFailed(error);
    }
    startNextFromQueue();
}

// Runs on the GUI thread once all inputs are on disk. It creates the record, resets the progress
// display and starts the backend. From here on, the run's end is handled by streamEnded rather
// than startFailedAfterChecks.
void GenerationCoordinator::beginRun(const PreparedStart& start)
{
    const QDir folder(start.folder);
    engines::GenerationBackend& runBackend = backend(start.engine.engineKind);

    core::GenerationJob job;
    job.id = start.jobID;
    job.name = start.request.name;
    job.createdAt = start.createdAt;
    job.preset = start.request.preset;
    job.seed = start.seed;
    job.status = core::JobStatus::running;
    // The backend that really runs the job (Photo Scan goes to the photogrammetry backend).
    job.backendID = runBackend.id();
    job.jobFolderPath = start.folder;
    job.inputImagePath = folder.filePath(detail::JobFolder::kInput);
    job.preparedImagePath = folder.filePath(detail::JobFolder::kPrepared);
    job.outputMode = start.request.outputMode;
    job.generatorID = start.engine.generatorID;

    QStringList viewFiles;
    // File names follow the index in extraViews, so the list has the same order and length as the
    // views in the request.
    for (int i = 0; i < start.request.extraViews.size(); ++i)
        viewFiles << folder.filePath(detail::JobFolder::viewFileName(i));

    // The job is copied into the task, so config.json describes it as it was at the start,
    // whatever happens to the current job later.
    m_fileWorker->post([path = start.folder, job, source = start.request.sourceImagePath] {
        detail::JobFolder::writeConfig(path, job, source);
    });
    // The log targets are set before the first appendUILog call below, so the opening lines go to
    // this job.
    m_logJobID = job.id;
    m_logsFile = folder.filePath(detail::JobFolder::kLogs);
    m_eventsFile = folder.filePath(detail::JobFolder::kEvents);
    setCurrentJob(job);
    setRunningViewURLs(viewFiles);
    // From now on the history knows the job as running. If the app closes before the end, the next
    // launch finds it by that status and settles it from its folder.
    m_services.history->add(job);

    // Cleared only after the record exists. While it is set, a shutdown removes the folder and
    // requeues the request; afterwards it leaves the folder and record for the next launch.
    m_run->starting = false;
    m_run->backend = &runBackend;
    setIsPaused(false);
    // Everything the progress area kept from the previous run is cleared before the first event
    // can arrive.
    setPercent(0);
    setStagePercent(0);
    setCurrentStage(std::nullopt);
    setStageStarts({});
    setFailedStage(std::nullopt);
    setStageMessage(QStringLiteral("Starting…"));
    setStartedAt(QDateTime::currentDateTimeUtc());
    setLogLines({});
    setStepPreviewPath(std::nullopt);
    setStepPointsPath(std::nullopt);

    const auto generator = storage::ModelManifest::generator(start.engine.generatorID);
    // The first call fills the three text places in a single pass, so a percent sign in a name is
    // not taken for a marker. The second call then fills the seed, for example "seed 42".
    appendUILog(QStringLiteral("Job %1 started. Model %2, preset %3, seed %4")
                    .arg(job.id, generator ? generator->name : QStringLiteral("TRELLIS.2"), core::toRaw(job.preset))
                    .arg(job.seed));
    if (preference("detailedLogging")) {
        const QString version = QCoreApplication::applicationVersion();
        appendUILog(QStringLiteral("Sculptory %1 (%2), %3")
                        .arg(version.isEmpty() ? QStringLiteral("dev") : version, QStringLiteral("0"),
                             QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion()));
        appendUILog(systemSnapshotLine());
    }

    core::GenerationRequest request;
    request.jobID = job.id;
    request.jobFolder = start.folder;
    request.inputImage = *job.inputImagePath;
    request.preparedImage = *job.preparedImagePath;
    request.viewImages = viewFiles;
    request.preset = job.preset;
    request.seed = job.seed;
    const core::AppSettings& settings = *m_services.settings;
    // Engines listed in usesWorkspaceModels get their own install folder below the workspace's
    // models folder; the others share the folder from the preferences.
    if (usesWorkspaceModels(start.engine.engineKind)) {
        request.modelFolder = QDir(start.workspace.modelsPath).filePath(generator ? generator->installFolderName : QString());
    } else {
        request.modelFolder = settings.modelFolderURL();
    }
    request.tempDir = start.workspace.tempPath;
    request.engineKind = start.engine.engineKind;
    request.generatorID = start.engine.generatorID;
    request.options = start.engine.options;

    engines::BackendContext context;
    context.workspace = start.workspace;
    // This is the preferences' folder for every engine, so for workspace engines it differs from
    // request.modelFolder.
    context.modelFolder = settings.modelFolderURL();
    // A stored value that is not recognised falls back to the balanced mode instead of stopping
    // the run.
    context.memoryMode = core::memoryModeFromRaw(settings.memoryModeRaw()).value_or(core::MemoryMode::balanced);
    context.mockTuning.durationScale = settings.mockFastForward() ? 0.16 : 1.0;
    context.mockTuning.failAtStage = core::generationStageFromRaw(settings.mockFailStageRaw());
    // Either the setting or running on battery is enough. Without a battery callback, the setting
    // alone decides.
    context.powerSaver = settings.powerSaver() || (m_isOnBattery && m_isOnBattery());

    // Tested only now because the cancelled job needs a record to end in. streamEnded is called
    // directly, as there is no stream to report the end.
    if (m_run->cancelRequested) {
        // Cancelled while its files were being written: the engine is never started.
        streamEnded(std::nullopt);
        return;
    }
    // The run owns the stream. Both connections below use the coordinator as receiver, which lets
    // dropRunningStream cut them with one disconnect before it cancels.
    m_run->stream = runBackend.generate(request, context);
    connect(m_run->stream.get(), &engines::GenerationEventStream::eventReceived, this,
            [this](const core::GenerationProgressEvent& event) { handle(event); });
    connect(m_run->stream.get(), &engines::GenerationEventStream::ended, this,
            [this](const std::optional<QString>& error) { streamEnded(error); });
}

} // namespace sculptory::generation
