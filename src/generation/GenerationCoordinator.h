#pragma once

#include "core/AppError.h"
#include "core/GenerationEnums.h"
#include "core/GenerationJob.h"
#include "core/GenerationProgressEvent.h"
#include "core/MeshStats.h"
#include "core/Result.h"
#include "generation/GenerationPhase.h"
#include "generation/PostProcessing.h"
#include "generation/QueuedRequest.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sculptory::core {
struct WorkspaceConfig;
class AppSettings;
class UserDefaults;
}
namespace sculptory::storage {
class ExternalWorkspaceManager;
class StorageMonitor;
}
namespace sculptory::engines {
class EnginePackHold;
class EngineProcessController;
class GenerationBackend;
class GenerationEventStream;
struct OrphanCriteria;
}

namespace sculptory::generation {

class GenerationHistoryStore;

namespace detail {
class SerialWorker;
struct RunState;
struct SettledJob;
}

// When one stage of the running job began, in run seconds (paused time excluded).
struct StageStart {
    core::GenerationStage stage;
    double at = 0;

    friend bool operator==(const StageStart&, const StageStart&) = default;
};

// Runs the generations: exactly one at a time, the rest waiting in `queue()`. A request
// becomes a job folder (input images and config.json, written off the GUI thread), a
// history record and a run of a backend whose events move the progress fields; the
// finished model then gets its USDZ copy, its preview turntable and, by output mode, an
// optimised copy, all in the background. The queue is spooled into the workspace after
// every change so that it survives a quit; `restoreOnLaunch` settles the jobs an earlier
// instance left running and resumes the spool.
//
// Lives on the GUI thread. Every property notifies only when its value really changes.
class GenerationCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(int percent READ percent NOTIFY percentChanged)
    Q_PROPERTY(int stagePercent READ stagePercent NOTIFY stagePercentChanged)
    Q_PROPERTY(QString stageMessage READ stageMessage NOTIFY stageMessageChanged)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY logLinesChanged)
    Q_PROPERTY(QStringList runningViewURLs READ runningViewURLs NOTIFY runningViewURLsChanged)
    Q_PROPERTY(std::optional<QString> stepPreviewPath READ stepPreviewPath NOTIFY stepPreviewPathChanged)
    Q_PROPERTY(std::optional<QString> stepPointsPath READ stepPointsPath NOTIFY stepPointsPathChanged)
    Q_PROPERTY(int stepPointsVersion READ stepPointsVersion NOTIFY stepPointsVersionChanged)
    Q_PROPERTY(std::optional<QString> queueNote READ queueNote NOTIFY queueNoteChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool queueHeld READ queueHeld NOTIFY queueHeldChanged)
    Q_PROPERTY(bool batteryHold READ batteryHold NOTIFY batteryHoldChanged)
    Q_PROPERTY(bool engineMoveHold READ engineMoveHold NOTIFY engineMoveHoldChanged)
    Q_PROPERTY(int queueLength READ queueLength NOTIFY queueChanged)

public:
    static constexpr int kMaxLogLines = 500;
    static constexpr int kMaxSessionFinished = 20;

    // What the coordinator is given once and never replaces. Null services take the
    // application's shared one where there is one. Every service must outlive the coordinator.
    struct Services {
        storage::ExternalWorkspaceManager* workspace = nullptr; // required
        storage::StorageMonitor* storage = nullptr;             // may be null: free space is read directly
        GenerationHistoryStore* history = nullptr;              // required
        core::AppSettings* settings = nullptr;                  // required
        // The Python engine runner (MLX, then PyTorch), then the photogrammetry backend; never empty.
        std::vector<std::shared_ptr<engines::GenerationBackend>> backends;
        core::UserDefaults* defaults = nullptr;                 // "detailedLogging", "stageTimingsInLog"
        engines::EngineProcessController* processes = nullptr;
        engines::EnginePackHold* packHold = nullptr;
        // Which left-behind engines `restoreOnLaunch` may stop; the installed packs' when none.
        std::shared_ptr<const engines::OrphanCriteria> orphanCriteria;
        // Free bytes of the workspace drive now; none when they cannot be read (which blocks).
        std::function<std::optional<std::int64_t>()> workspaceFreeBytes;
        PostProcessing postProcessing = PostProcessing::standard();
    };

    explicit GenerationCoordinator(Services services, QObject* parent = nullptr);
    // Stops a run still going (its whole process tree) and waits for the file work.
    ~GenerationCoordinator() override;

    // --- Hooks the application installs -------------------------------------------------
    void setIsComposerActive(std::function<bool()> hook);
    void setDismissComposer(std::function<void()> hook);
    void setIsOnBattery(std::function<bool()> hook);
    void setRunEnded(std::function<void()> hook);
    void dismissComposer();

    // --- State ---------------------------------------------------------------------------
    const GenerationPhase& phase() const { return m_phase; }
    const std::optional<core::GenerationJob>& currentJob() const { return m_currentJob; }
    const QStringList& runningViewURLs() const { return m_runningViewURLs; }
    std::optional<core::GenerationStage> currentStage() const { return m_currentStage; }
    int percent() const { return m_percent; }
    int stagePercent() const { return m_stagePercent; }
    const QString& stageMessage() const { return m_stageMessage; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    const QStringList& logLines() const { return m_logLines; }
    const std::optional<QString>& stepPreviewPath() const { return m_stepPreviewPath; }
    const std::optional<QString>& stepPointsPath() const { return m_stepPointsPath; }
    int stepPointsVersion() const { return m_stepPointsVersion; }
    const QList<QueuedRequest>& queue() const { return m_queue; }
    int queueLength() const { return int(m_queue.size()); }
    const QList<core::GenerationJob>& sessionFinished() const { return m_sessionFinished; }
    const std::optional<core::GenerationJob>& viewedJob() const { return m_viewedJob; }
    const std::optional<QString>& queueNote() const { return m_queueNote; }
    bool isPaused() const { return m_isPaused; }
    const QList<StageStart>& stageStarts() const { return m_stageStarts; }
    std::optional<core::GenerationStage> failedStage() const { return m_failedStage; }
    bool queueHeld() const { return m_queueHeld; }
    bool batteryHold() const { return m_batteryHold; }
    bool engineMoveHold() const { return m_engineMoveHold; }
    // Seconds the running job has run, paused time excluded; 0 when none runs.
    double elapsedSeconds() const;
    // Seconds the stage took in the current run; none while it runs or when it never began.
    std::optional<double> duration(core::GenerationStage stage) const;

    GenerationHistoryStore& history() const { return *m_services.history; }

    // --- Backends ------------------------------------------------------------------------
    // The backend chosen in the preferences, else "trellis2-mlx", else the first.
    engines::GenerationBackend& activeBackend() const;
    // "object-capture" for Photo Scan when there is one; the active backend otherwise.
    engines::GenerationBackend& backend(core::EngineKind engine) const;

    // --- Queue ---------------------------------------------------------------------------
    // Starts the request when nothing runs (whatever holds are set), else queues it. A start
    // that fails its checks returns the error and queues nothing. The job's input files are
    // then written in the background; should that fail, the half-made folder is removed and
    // `startFailed` reports the error.
    core::Status enqueue(QueuedRequest request);
    // Moves the entries at `offsets` before the entry at `toOffset` (counted before the move).
    void moveQueued(const QList<int>& offsets, int toOffset);
    void removeQueued(const QUuid& id);
    void updateQueuedPreset(const QUuid& id, core::GenerationPreset preset);
    void toggleQueueHold();
    void dismissQueueNote();
    void setBatteryHold(bool on);
    void setEngineMoveHold(bool on);

    // --- What the progress area shows ------------------------------------------------------
    void reset();
    void showCompletedJob(const core::GenerationJob& job);
    void setViewedJob(const std::optional<core::GenerationJob>& job);
    void dismissFinished(const QString& jobID);
    // A job was deleted: it leaves the finished list, and when the progress area shows it (as
    // the viewed job, or as the finished one) the area shows nothing. True in that case.
    bool forgetDeletedJob(const QString& jobID);
    void clearFinished();

    // --- Pause, resume, cancel and estimates ---------------------------------------------
    void pauseGeneration();
    void resumeGeneration();
    void cancel();
    // The median run time of completed jobs of the model and preset in the history; the
    // preferences' model when `generatorID` is none.
    std::optional<double> typicalSeconds(core::GenerationPreset preset,
                                         const std::optional<QString>& generatorID = std::nullopt) const;
    std::optional<double> estimatedSecondsRemaining() const;
    std::optional<QString> timeRemainingPhrase() const;

    // --- Launch and quit -----------------------------------------------------------------
    // Settles the jobs an earlier instance left running (stopping its left-behind engines),
    // then resumes them and the spooled queue. Reads in the background; `restoreFinished`
    // follows. When the workspace is offline the spool is left untouched and read once it
    // comes back. Does nothing unless idle. The spool is written only once the previous one has
    // been read, so the application calls this once at launch before the queue is used.
    void restoreOnLaunch();
    // Stops the running engine with its whole process tree and waits (a few seconds at most)
    // until it has exited and every file write has finished. A run whose input files are still
    // being written never begins: its request goes back to the head of the queue. Called
    // before the application quits.
    void shutdown();
    // The quit of the window, which never blocks: the engine is told to stop and a run whose
    // input files are still being written goes back to the head of the queue at once; the
    // waiting (for the process trees to exit and the file writes to finish) happens off the
    // GUI thread, and `shutdownFinished` follows. No run starts after it. A second call
    // changes nothing.
    void beginShutdown();
    bool isShuttingDown() const { return m_shutdown != ShutdownState::none; }
    bool isShutDown() const { return m_shutdown == ShutdownState::done; }
    // The run quitting would stop: the job generating, or the request whose input files are
    // still being written (it has no job yet). None when nothing runs.
    std::optional<QString> runningJobName() const;
    // Blocks until the job-folder, log and spool writes started so far have finished.
    void waitForFileWork();

    // --- Model files ---------------------------------------------------------------------
    // Read only the GLB's header and JSON chunk; safe on any thread.
    static std::optional<std::int64_t> glbTriangleCount(const QString& path);
    static bool glbHasTexture(const QString& path);
    static std::optional<core::MeshStats> stats(const core::GenerationJob& job);
    // "System: 11.3 GB of 32 GB free, thermal nominal".
    static QString systemSnapshotLine();

signals:
    void phaseChanged();
    void currentJobChanged();
    void runningViewURLsChanged();
    void currentStageChanged();
    void percentChanged();
    void stagePercentChanged();
    void stageMessageChanged();
    void startedAtChanged();
    void logLinesChanged();
    void stepPreviewPathChanged();
    void stepPointsPathChanged();
    void stepPointsVersionChanged();
    void queueChanged();
    void sessionFinishedChanged();
    void viewedJobChanged();
    void queueNoteChanged();
    void isPausedChanged();
    void stageStartsChanged();
    void failedStageChanged();
    void queueHeldChanged();
    void batteryHoldChanged();
    void engineMoveHoldChanged();

    // A request handed to `enqueue` passed its checks but its job could not be made.
    void startFailed(const sculptory::core::AppError& error);
    // A job completed or failed (not cancelled): the application notifies the user, and
    // plays the completion sound for a completed one.
    void jobFinished(const sculptory::core::GenerationJob& job);
    // `restoreOnLaunch` has settled the interrupted jobs and resumed the queue.
    void restoreFinished();
    // `beginShutdown` has stopped the engine and every file write has finished.
    void shutdownFinished();

private:
    friend struct detail::RunState;
    struct PreparedStart;

    // Start
    EngineChoice selectedEngine() const;
    bool packMayRun(const QueuedRequest& request) const;
    std::optional<std::int64_t> freeWorkspaceBytes(const core::WorkspaceConfig& workspace) const;
    core::Status startGeneration(QueuedRequest request, bool fromQueue);
    void beginRun(const PreparedStart& start);
    void startFailedAfterChecks(QueuedRequest request, bool fromQueue, const core::AppError& error);
    void startNextFromQueue();
    void persistQueue();
    // Quit before the run began: the request goes back to the head of the queue and the
    // phase to what it was; returns the write of the input files and the folder to remove
    // once that write has ended.
    std::pair<QFuture<void>, QString> abandonStartingRun();
    // Ends the stream of the running engine, which stops its process tree.
    void dropRunningStream();
    // Polls (from the event loop) until the engines' process trees have exited, then waits
    // for the file writes on a worker thread.
    void awaitEnginesThenFiles(QFuture<void> inputsWritten, QString abandonedFolder);

    // Events
    void handle(const core::GenerationProgressEvent& event);
    void handleArtifact(core::ArtifactKind kind, const QString& path);
    void streamEnded(const std::optional<QString>& errorMessage);
    void noteStage(core::GenerationStage stage);
    void appendUILog(const QString& message);
    void appendJobLog(const QString& jobID, const QString& message);

    // Finish
    void finalize(core::JobStatus status, std::optional<double> runtime, std::optional<QString> errorMessage);
    void convertToUSDZ(const core::GenerationJob& job, const QString& glbPath);
    void renderModelPreview(const core::GenerationJob& job);
    void autoOptimize(const core::GenerationJob& job, mesh::OptimizePreset preset, mesh::OptimizeStrength strength);
    // Applies one background result to the job's record and the coordinator's copies of it;
    // nothing (and none returned) when the record has been deleted meanwhile.
    std::optional<core::GenerationJob> writeBack(const QString& jobID,
                                                 const std::function<void(core::GenerationJob&)>& change,
                                                 bool wholeRecord);

    // Restore
    void finishRestore(QList<detail::SettledJob> settled, std::optional<QList<QueuedRequest>> spooled);
    void restoreSpool();
    void resumeRequests(QList<QueuedRequest> requests);

    // Setters that notify only on change.
    void setPhase(const GenerationPhase& phase);
    void setCurrentJob(const std::optional<core::GenerationJob>& job);
    void setRunningViewURLs(const QStringList& urls);
    void setCurrentStage(std::optional<core::GenerationStage> stage);
    void setPercent(int percent);
    void setStagePercent(int percent);
    void setStageMessage(const QString& message);
    void setStartedAt(const std::optional<QDateTime>& at);
    void setLogLines(const QStringList& lines);
    void setStepPreviewPath(const std::optional<QString>& path);
    void setStepPointsPath(const std::optional<QString>& path);
    void setSessionFinished(const QList<core::GenerationJob>& jobs);
    void setQueueNote(const std::optional<QString>& note);
    void setIsPaused(bool paused);
    void setStageStarts(const QList<StageStart>& starts);
    void setFailedStage(std::optional<core::GenerationStage> stage);
    void setQueue(const QList<QueuedRequest>& queue);

    bool preference(const char* key) const;

    Services m_services;
    std::function<bool()> m_isComposerActive;
    std::function<void()> m_dismissComposer;
    std::function<bool()> m_isOnBattery;
    std::function<void()> m_runEnded;

    GenerationPhase m_phase;
    std::optional<core::GenerationJob> m_currentJob;
    QStringList m_runningViewURLs;
    std::optional<core::GenerationStage> m_currentStage;
    int m_percent = 0;
    int m_stagePercent = 0;
    QString m_stageMessage;
    std::optional<QDateTime> m_startedAt;
    QStringList m_logLines;
    std::optional<QString> m_stepPreviewPath;
    std::optional<QString> m_stepPointsPath;
    int m_stepPointsVersion = 0;
    QList<QueuedRequest> m_queue;
    QList<core::GenerationJob> m_sessionFinished;
    std::optional<core::GenerationJob> m_viewedJob;
    std::optional<QString> m_queueNote;
    bool m_isPaused = false;
    QList<StageStart> m_stageStarts;
    std::optional<core::GenerationStage> m_failedStage;
    bool m_queueHeld = false;
    bool m_batteryHold = false;
    bool m_engineMoveHold = false;

    // The run in progress (stream, backend, pack lease, pause clock, log files).
    std::unique_ptr<detail::RunState> m_run;
    // Where the log lines of the last run go, kept after it ends for its post-processing.
    std::optional<QString> m_logJobID;
    std::optional<QString> m_logsFile;
    std::optional<QString> m_eventsFile;
    enum class ShutdownState { none, waiting, done };
    ShutdownState m_shutdown = ShutdownState::none;
    QFuture<void> m_filesSettled; // the window's quit waiting for the file writes
    bool m_spoolRestored = false;
    bool m_restoring = false;
    std::shared_ptr<detail::SerialWorker> m_fileWorker;
};

} // namespace sculptory::generation
