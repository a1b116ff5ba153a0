#pragma once

#include "core/AppError.h"
#include "core/ProcessTable.h"
#include "mesh/Retopologizer.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sculptory::core {
struct GenerationJob;
class ProcessTreeShutdown;
}

namespace sculptory::mesh {

// The one record of the retopology that is running, if any: which job, which detail, which
// stage, and the script's process so that any view can stop it. The application model owns
// one for the life of the process; the inspector starts runs through it, the Activity
// window lists and stops them, the root view watches it to bring that window forward.
//
// Lives on the GUI thread; every property changes there and tells its observers only when
// its value really changes.
class RetopoActivity : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool wasCancelled READ wasCancelled WRITE setWasCancelled NOTIFY wasCancelledChanged)

public:
    struct State {
        QString jobName;
        QString detail; // as the user picked it: "Low", "Medium" or "High"
        Retopologizer::Stage stage = Retopologizer::Stage::preparing; // the last one reported

        friend bool operator==(const State&, const State&) = default;
    };

    // How a run ended: the new version, or the failure to show. A run the user stopped ends
    // with neither.
    struct Outcome {
        std::optional<RetopoResult> result;
        std::optional<core::AppError> error;
    };
    using Completion = std::function<void(const Outcome& outcome)>;

    // How long the script's process tree may take to exit after SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds kStopGracePeriod{3000};

    explicit RetopoActivity(Retopologizer::Tools tools, QObject* parent = nullptr);
    // A run still going is killed with its whole process tree.
    ~RetopoActivity() override;

    // None when nothing runs.
    const std::optional<State>& state() const { return m_state; }
    void setState(const std::optional<State>& state);
    // The running script, once it has started.
    const std::optional<core::ProcessIdentity>& process() const { return m_process; }
    void setProcess(const std::optional<core::ProcessIdentity>& process);
    // The user stopped the current or the last run.
    bool wasCancelled() const { return m_wasCancelled; }
    void setWasCancelled(bool cancelled);

    const Retopologizer::Tools& tools() const { return m_tools; }
    void setStopGracePeriod(std::chrono::milliseconds grace) { m_stopGracePeriod = grace; }

    // A run is under way: from `run` until its completion has been called.
    bool isRunning() const { return m_running; }

    // Runs the retopology of `job` on a worker thread and tracks it here: the state shows
    // the job's name, `detailText` and each stage the script reports; `done` follows on
    // this thread once the run has ended and, after a stop, once its whole process tree has
    // exited. Returns false (and does nothing) while another run is under way.
    bool run(const core::GenerationJob& job, RetopoDetail detail, const QString& detailText, Completion done);

    // Stops the running retopology: SIGCONT, then SIGTERM to the script's whole process
    // group, and SIGKILL to whatever is left after the grace period. A stop asked for before
    // the script has started reaches it as soon as it starts. With no run, it only marks
    // the last run as cancelled.
    void cancel();

signals:
    void stateChanged();
    void processChanged();
    void wasCancelledChanged();

private:
    struct RunLink;

    void scriptStarted(const core::ProcessIdentity& script);
    void stageReported(Retopologizer::Stage stage);
    void runEnded(const core::Result<RetopoResult>& result);
    void stopTree();
    void complete();

    Retopologizer::Tools m_tools;
    std::chrono::milliseconds m_stopGracePeriod = kStopGracePeriod;

    std::optional<State> m_state;
    std::optional<core::ProcessIdentity> m_process;
    bool m_wasCancelled = false;

    bool m_running = false;
    Completion m_done;
    std::optional<Outcome> m_pendingOutcome; // the run has ended; its tree may still be going down
    std::shared_ptr<RunLink> m_link;
    core::ProcessTreeShutdown* m_shutdown = nullptr;
};

} // namespace sculptory::mesh
