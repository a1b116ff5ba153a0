/*
 * Tracks the running engine, signals its process tree and ends trees, including those left by an
 * earlier instance. A launch is recorded with its run marker, and that marker later finds workers
 * that have left the engine's tree. Each stop is a shutdown object kept in a list until it reports
 * that it has finished. The tracked engine is guarded by a mutex and the stopping flag is atomic,
 * because both are read from other threads; the list itself stays on the controller's thread.
 * Whenever one of these changes, the decision whether this process adopts orphans is made again.
 */
#include "engines/EngineProcessController.h"

#include "engines/InstalledPacks.h"
#include "core/ProcessSignals.h"
#include "core/ProcessTreeShutdown.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <unistd.h>

#include <algorithm>

namespace sculptory::engines {

namespace {

// The processes above this application, up to the first process. An orphan is adopted by
// the nearest subreaper above its dead parent, which for runners of an earlier instance of
// this application is one of these (a session manager such as systemd --user) or process 1.
QSet<pid_t> applicationAncestors(const ProcessTable& table)
{
    // Walks up the parent chain. For process 500 under 400 under 1 the result is {400, 1}. The
    // walk ends at parent 0, at a process not in the table, or at a repeated id, so an
    // inconsistent snapshot cannot loop forever.
    QSet<pid_t> ancestors;
    std::optional<ProcessInfo> process = table.find(::getpid());
    while (process && process->parentPid > 0 && !ancestors.contains(process->parentPid)) {
        ancestors.insert(process->parentPid);
        process = table.find(process->parentPid);
    }
    // Added outright, because the walk may stop early when an ancestor is not in the table.
    ancestors.insert(1);
    return ancestors;
}

// Compares the file name of each argument, so the script is found whatever folder it was started
// from and whatever options come before it.
bool runsScript(pid_t pid, const QString& scriptName)
{
    const QStringList arguments = processArguments(pid);
    return std::any_of(arguments.begin(), arguments.end(), [&](const QString& argument) {
        return QFileInfo(argument).fileName() == scriptName;
    });
}

} // namespace

OrphanCriteria OrphanCriteria::forInstalledPacks()
{
    OrphanCriteria criteria;
    criteria.interpreters = installedPackInterpreters();
    return criteria;
}

EngineProcessController& EngineProcessController::shared()
{
    // Built once and never deleted, so no destructor runs during program exit. A first call from
    // another thread still leaves the controller in the application's thread, where its queued
    // calls are handled.
    static EngineProcessController* const controller = [] {
        auto* created = new EngineProcessController;
        if (const QCoreApplication* application = QCoreApplication::instance())
            created->moveToThread(application->thread());
        return created;
    }();
    return *controller;
}

EngineProcessController::EngineProcessController(QObject* parent) : QObject(parent) {}

void EngineProcessController::updateAdoption()
{
    // The atomic flag stands in for the shutdown list, which must not be read here because `track`
    // and `untrack` may come from any thread.
    bool engineAround = m_stoppingTrees.load();
    {
        QMutexLocker locker(&m_trackedLock);
        engineAround = engineAround || m_tracked.has_value();
    }
    // Orphans of an engine come back to the application instead of process 1.
    core::adoptOrphanedDescendants(engineAround);
}

// The process id and a random identifier together keep runs apart, as in
// "SCULPTORY_ENGINE_RUN=4242-" followed by 32 hex digits.
QByteArray EngineProcessController::newRunMarker()
{
    return QByteArray(kEngineRunVariable) + '=' + QByteArray::number(::getpid()) + '-'
           + QUuid::createUuid().toByteArray(QUuid::Id128);
}

bool EngineProcessController::hasAdoptedWorkers(const QByteArray& runMarker)
{
    return !ProcessTable::read().markedChildTrees(::getpid(), runMarker, 0).isEmpty();
}

EngineProcessController::~EngineProcessController() = default;

// The lock is released before the adoption update, which takes the same non-recursive mutex and
// would otherwise deadlock.
void EngineProcessController::track(const ProcessIdentity& engine, const QByteArray& runMarker)
{
    {
        QMutexLocker locker(&m_trackedLock);
        m_tracked = engine;
        m_trackedMarker = runMarker;
    }
    updateAdoption();
}

void EngineProcessController::untrack(pid_t pid)
{
    {
        QMutexLocker locker(&m_trackedLock);
        if (m_tracked && m_tracked->pid == pid) {
            m_tracked.reset();
            m_trackedMarker.clear();
        }
    }
    updateAdoption();
}

std::optional<ProcessIdentity> EngineProcessController::trackedProcess() const
{
    QMutexLocker locker(&m_trackedLock);
    return m_tracked;
}

// Copies the tracked engine under the lock and works on the copy, so reading the process table and
// sending signals does not block other callers.
void EngineProcessController::signalTree(int signal)
{
    std::optional<ProcessIdentity> tracked;
    QByteArray marker;
    {
        QMutexLocker locker(&m_trackedLock);
        tracked = m_tracked;
        marker = m_trackedMarker;
    }
    if (!tracked)
        return;
    const ProcessTable table = ProcessTable::read();
    QList<ProcessIdentity> targets = table.treeTargets(*tracked);
    for (const ProcessIdentity& adopted : table.markedChildTrees(::getpid(), marker, tracked->pid)) {
        // An adopted worker can also be in the engine's own tree; this check keeps it from getting
        // the signal twice.
        if (!targets.contains(adopted))
            targets.append(adopted);
    }
    for (const ProcessIdentity& target : std::as_const(targets))
        sendSignal(target, signal);
}

void EngineProcessController::stopTree(const ProcessIdentity& root, const QByteArray& runMarker)
{
    // Calls from other threads are queued to the controller's thread with copies of the arguments,
    // as the shutdown list is used only there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, root, runMarker] { stopTree(root, runMarker); }, Qt::QueuedConnection);
        return;
    }
    // The order counts: the shutdown is connected and listed before it starts, so its end is not
    // missed, and adoption is switched on first, so workers orphaned by the stop come to this
    // process.
    auto shutdown = std::make_unique<core::ProcessTreeShutdown>(root, runMarker, kStopGracePeriod);
    core::ProcessTreeShutdown* started = shutdown.get();
    connect(started, &core::ProcessTreeShutdown::finished, this, [this, started] { finishShutdown(started); });
    m_shutdowns.push_back(std::move(shutdown));
    m_stoppingTrees = true;
    updateAdoption();
    started->start();
}

void EngineProcessController::finishShutdown(core::ProcessTreeShutdown* shutdown)
{
    const auto it = std::find_if(m_shutdowns.begin(), m_shutdowns.end(),
                                 [shutdown](const auto& entry) { return entry.get() == shutdown; });
    if (it == m_shutdowns.end())
        return;
    // Called from the shutdown's own signal: it is deleted once that has returned.
    it->release()->deleteLater();
    // The entry was released above and is now null, so erasing it does not delete the sender in
    // the middle of its signal.
    m_shutdowns.erase(it);
    // The flag and the adoption are settled before the signal, so a receiver already sees that no
    // tree is being stopped.
    m_stoppingTrees = !m_shutdowns.empty();
    updateAdoption();
    if (m_shutdowns.empty())
        emit treesStopped();
}

QList<ProcessIdentity> EngineProcessController::findOrphans(const OrphanCriteria& criteria, const ProcessTable& table)
{
    QSet<QString> interpreters;
    for (const QString& interpreter : criteria.interpreters) {
        // Resolves symbolic links, so that a pack's linked interpreter can match the path of the
        // running executable. A missing file resolves to an empty string and is skipped.
        const QString resolved = QFileInfo(interpreter).canonicalFilePath();
        if (!resolved.isEmpty())
            interpreters.insert(resolved);
    }
    if (interpreters.isEmpty())
        return {};

    const QSet<pid_t> adopters = applicationAncestors(table);
    const uid_t user = ::getuid();
    QList<ProcessIdentity> orphans;
    for (const ProcessInfo& process : table.processes()) {
        // The table alone settles these tests, so the per-process lookups below run only for the
        // few candidates left. A parent among the adopters is what marks a process as orphaned.
        if (process.hasExited() || process.pid == ::getpid() || !adopters.contains(process.parentPid))
            continue;
        if (processUserId(process.pid) != user || !interpreters.contains(processExecutable(process.pid)))
            continue;
        // A runner, or a worker a runner started with a fresh interpreter of its pack.
        if (runsScript(process.pid, criteria.scriptName)
            || core::processEnvironmentHas(process.pid, QByteArray(kEngineRunVariable) + '='))
            orphans.append(process.identity());
    }
    return orphans;
}

// Returns the number of stops begun, not ended; `treesStopped` tells when the last tree has gone.
// No run marker is passed, so each stop starts from the orphan's identity alone.
int EngineProcessController::reapOrphans(const OrphanCriteria& criteria)
{
    const QList<ProcessIdentity> orphans = findOrphans(criteria, ProcessTable::read());
    for (const ProcessIdentity& orphan : orphans)
        stopTree(orphan);
    return static_cast<int>(orphans.size());
}

} // namespace sculptory::engines

#include "moc_EngineProcessController.cpp"
