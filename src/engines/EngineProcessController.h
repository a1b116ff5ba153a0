#pragma once

#include "core/ProcessTable.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace sculptory::core {
class ProcessTreeShutdown;
}

namespace sculptory::engines {

// The process records and signals live in core, shared with the mesh tools' child processes.
using core::ProcessIdentity;
using core::ProcessInfo;
using core::ProcessTable;
using core::processArguments;
using core::processExecutable;
using core::processUserId;
using core::readProcessInfo;

// The environment variable every process of one engine run inherits; its value tells the
// runs apart. Workers that leave the engine's process group and lose their parent still
// carry it.
inline constexpr const char* kEngineRunVariable = "SCULPTORY_ENGINE_RUN";

// What marks an engine runner, or a worker of one, left behind by an earlier run of the
// application.
struct OrphanCriteria {
    // The interpreters of the installed engine packs; a process running anything else is
    // never touched.
    QStringList interpreters;
    // The runner script's file name on the command line; a process without it is still a
    // worker of an engine when it carries kEngineRunVariable (a fresh interpreter the
    // runner started for its workers).
    QString scriptName = QStringLiteral("dididaveve_generate.py");

    // The interpreters of every installed pack version, and the TRELLIS.2 wrapper.
    static OrphanCriteria forInstalledPacks();
};

// Keeps hold of the engine process started last and reaches its whole process tree with
// signals: pause and resume (SIGSTOP, SIGCONT), and a shutdown that continues the tree,
// asks it to terminate and, after a grace period, kills what is left. At launch it also
// ends engine runners that an earlier instance of the application left behind.
//
// Each engine leads its own process group, so a worker that outlived its parent is still
// found through the group. A worker that also left the group (setsid) comes back to the
// application, which every controller makes the subreaper of what it starts, and is told
// apart from other children by the run's marker in its environment. The application is the
// subreaper only while an engine is tracked or a tree is being stopped: at other times the
// programs it starts detached (a file manager, a browser) go to the system as usual and are
// never left unreaped here. Processes are
// signalled by identity (id and start time), never by a bare id that may have been given to
// a newcomer.
//
// `track`, `untrack`, `trackedProcess` and `signalTree` may be called from any thread;
// everything else belongs to the thread the controller lives in (the GUI thread).
class EngineProcessController : public QObject {
    Q_OBJECT

public:
    // How long a tree may take to exit after SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds kStopGracePeriod{3000};

    // The one controller of the application, created on first use in the GUI thread.
    static EngineProcessController& shared();

    explicit EngineProcessController(QObject* parent = nullptr);
    ~EngineProcessController() override;

    // The environment entry ("SCULPTORY_ENGINE_RUN=<id>") that marks the processes of a new
    // run; give it to the engine's environment, and to `track` and `stopTree`.
    static QByteArray newRunMarker();

    // Remembers the engine just launched, replacing any earlier one.
    void track(const ProcessIdentity& engine, const QByteArray& runMarker = {});
    // Forgets the engine only when it is still the tracked one, so a run that ends late
    // never clears a newer run.
    void untrack(pid_t pid);
    std::optional<ProcessIdentity> trackedProcess() const;

    // Sends `signal` to the tracked engine and its tree; nothing when none is tracked.
    void signalTree(int signal);

    // Ends the tree of `root`: SIGCONT first so that a paused tree can act on what follows,
    // then SIGTERM, and SIGKILL to whatever still runs after `kStopGracePeriod`. Returns at
    // once; `isStoppingTrees()` holds until every process of the tree has exited.
    void stopTree(const ProcessIdentity& root, const QByteArray& runMarker = {});
    // Whether processes of the run marked `runMarker` that this application adopted still run.
    static bool hasAdoptedWorkers(const QByteArray& runMarker);
    bool isStoppingTrees() const { return !m_shutdowns.empty(); }

    // The runners that match `criteria`, belong to this user and whose parent is gone:
    // they were adopted by process 1 or by a subreaper above this application.
    static QList<ProcessIdentity> findOrphans(const OrphanCriteria& criteria, const ProcessTable& table);
    // Stops the tree of every orphan that `findOrphans` gives; returns how many it found.
    int reapOrphans(const OrphanCriteria& criteria);

signals:
    // The last tree being stopped has exited.
    void treesStopped();

private:
    void finishShutdown(core::ProcessTreeShutdown* shutdown);
    // Adopts orphans while an engine is tracked or a tree is being stopped.
    void updateAdoption();

    mutable QMutex m_trackedLock;
    std::optional<ProcessIdentity> m_tracked;
    QByteArray m_trackedMarker;
    std::vector<std::unique_ptr<core::ProcessTreeShutdown>> m_shutdowns;
    std::atomic<bool> m_stoppingTrees = false; // `m_shutdowns` is not empty; read from any thread
};

} // namespace sculptory::engines
