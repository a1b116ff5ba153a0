#include "mesh/RetopoActivity.h"

#include "core/GenerationJob.h"
#include "core/ProcessSignals.h"
#include "core/ProcessTreeShutdown.h"

#include <QDateTime>
#include <QThread>

#include <csignal>
#include <mutex>

namespace sculptory::mesh {

namespace {

// For when there is no time to ask: the activity is going away with the application.
void killTree(const core::ProcessIdentity& script)
{
    for (const core::ProcessIdentity& process : core::ProcessTable::read().treeTargets(script))
        core::sendSignal(process, SIGKILL);
}

} // namespace

// What a run's worker shares with the activity, which may go away first. Every delivery to
// the activity is posted under the mutex, so the activity cannot be destroyed in between;
// deliveries still queued when it is destroyed are dropped with it.
struct RetopoActivity::RunLink {
    std::mutex mutex;
    RetopoActivity* activity = nullptr;       // null once the activity has gone
    std::optional<core::ProcessIdentity> script; // set as soon as the script has started
};

RetopoActivity::RetopoActivity(Retopologizer::Tools tools, QObject* parent)
    : QObject(parent), m_tools(std::move(tools))
{
}

RetopoActivity::~RetopoActivity()
{
    if (!m_link)
        return;
    std::lock_guard guard(m_link->mutex);
    m_link->activity = nullptr;
    if (m_link->script)
        killTree(*m_link->script);
}

void RetopoActivity::setState(const std::optional<State>& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void RetopoActivity::setProcess(const std::optional<core::ProcessIdentity>& process)
{
    if (m_process == process)
        return;
    m_process = process;
    emit processChanged();
}

void RetopoActivity::setWasCancelled(bool cancelled)
{
    if (m_wasCancelled == cancelled)
        return;
    m_wasCancelled = cancelled;
    emit wasCancelledChanged();
}

bool RetopoActivity::run(const core::GenerationJob& job, RetopoDetail detail, const QString& detailText,
                         Completion done)
{
    if (m_running)
        return false;
    m_running = true;
    m_done = std::move(done);
    setWasCancelled(false);
    setState(State{job.name, detailText, Retopologizer::Stage::preparing});

    auto link = std::make_shared<RunLink>();
    link->activity = this;
    m_link = link;

    // A thread of its own rather than the shared pool: the run blocks for minutes, and the
    // script's parent-death signal is tied to the thread that starts it.
    QThread* worker = QThread::create([link, tools = m_tools, job, detail, createdAt = QDateTime::currentDateTimeUtc()] {
        const auto deliver = [&link](auto call) {
            std::lock_guard guard(link->mutex);
            if (RetopoActivity* activity = link->activity)
                QMetaObject::invokeMethod(activity, [activity, call] { call(*activity); }, Qt::QueuedConnection);
        };
        const auto started = [&](const core::ProcessIdentity& script) {
            {
                std::lock_guard guard(link->mutex);
                link->script = script;
                if (!link->activity) {
                    killTree(script);
                    return;
                }
            }
            deliver([script](RetopoActivity& activity) { activity.scriptStarted(script); });
        };
        const auto progressed = [&](Retopologizer::Stage stage) {
            deliver([stage](RetopoActivity& activity) { activity.stageReported(stage); });
        };
        const core::Result<RetopoResult> result =
            Retopologizer::retopologize(tools, job, detail, createdAt, started, progressed);
        deliver([result](RetopoActivity& activity) { activity.runEnded(result); });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

void RetopoActivity::cancel()
{
    setWasCancelled(true);
    if (m_running && m_process && !m_shutdown)
        stopTree();
}

void RetopoActivity::scriptStarted(const core::ProcessIdentity& script)
{
    setProcess(script);
    // The user pressed stop before the script was there to receive it.
    if (m_wasCancelled && !m_shutdown)
        stopTree();
}

void RetopoActivity::stageReported(Retopologizer::Stage stage)
{
    if (!m_state)
        return;
    State next = *m_state;
    next.stage = stage;
    setState(next);
}

void RetopoActivity::runEnded(const core::Result<RetopoResult>& result)
{
    Outcome outcome;
    if (result)
        outcome.result = *result;
    else if (!m_wasCancelled)
        outcome.error = result.error();
    m_pendingOutcome = std::move(outcome);
    // After a stop the run is over only once nothing of its tree is left.
    if (!m_shutdown)
        complete();
}

void RetopoActivity::stopTree()
{
    m_shutdown = new core::ProcessTreeShutdown(*m_process, m_stopGracePeriod, this);
    connect(m_shutdown, &core::ProcessTreeShutdown::finished, this, [this] {
        m_shutdown->deleteLater();
        m_shutdown = nullptr;
        if (m_pendingOutcome)
            complete();
    });
    m_shutdown->start();
}

void RetopoActivity::complete()
{
    const Outcome outcome = *std::exchange(m_pendingOutcome, std::nullopt);
    const Completion done = std::exchange(m_done, {});
    m_link.reset();
    m_running = false;
    setState(std::nullopt);
    setProcess(std::nullopt);
    if (done)
        done(outcome);
}

} // namespace sculptory::mesh

#include "moc_RetopoActivity.cpp"
