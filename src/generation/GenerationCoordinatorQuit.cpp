// Quitting: the engine is stopped with its whole process tree, a run that has not begun goes
// back to the queue, and the file writes are let finish. The window's quit waits for all of
// this off the GUI thread; the destructor (and a quit the session forces) waits in place.

#include "generation/GenerationCoordinator.h"

#include "core/LongWorkPool.h"
#include "engines/EngineProcessController.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/detail/RunState.h"
#include "generation/detail/SerialWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::generation {

namespace {

// Longest the quit waits for the engines' process trees: their grace period, then a little
// for the kill to land.
QDeadlineTimer engineStopDeadline()
{
    return QDeadlineTimer(engines::EngineProcessController::kStopGracePeriod + std::chrono::seconds(2));
}

} // namespace

std::optional<QString> GenerationCoordinator::runningJobName() const
{
    if (!m_run)
        return std::nullopt;
    // A starting run has no job yet (the one shown may still be the previous one).
    if (m_run->starting)
        return m_run->request.name;
    if (m_currentJob && m_currentJob->id == m_run->jobID)
        return m_currentJob->name;
    return m_run->request.name;
}

void GenerationCoordinator::shutdown()
{
    QFuture<void> inputsWritten;
    QString abandonedFolder;
    if (m_run && m_run->starting)
        std::tie(inputsWritten, abandonedFolder) = abandonStartingRun();
    dropRunningStream();
    if (m_shutdown == ShutdownState::none)
        m_shutdown = ShutdownState::done;
    const QDeadlineTimer deadline = engineStopDeadline();
    while (m_services.processes->isStoppingTrees() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    inputsWritten.waitForFinished();
    if (!abandonedFolder.isEmpty())
        QDir(abandonedFolder).removeRecursively();
    // A quit of the window may still be waiting on a worker thread for the stores below.
    m_filesSettled.waitForFinished();
    waitForFileWork();
}

void GenerationCoordinator::beginShutdown()
{
    if (m_shutdown != ShutdownState::none)
        return;
    m_shutdown = ShutdownState::waiting;
    QFuture<void> inputsWritten;
    QString abandonedFolder;
    if (m_run && m_run->starting)
        std::tie(inputsWritten, abandonedFolder) = abandonStartingRun();
    dropRunningStream();
    awaitEnginesThenFiles(inputsWritten, abandonedFolder);
}

void GenerationCoordinator::awaitEnginesThenFiles(QFuture<void> inputsWritten, QString abandonedFolder)
{
    // The process controller stops the trees with timers of the GUI thread: it is polled,
    // never waited for.
    auto* poll = new QTimer(this);
    poll->setInterval(50);
    const QDeadlineTimer deadline = engineStopDeadline();
    const auto enginesStopped = [this, deadline] {
        return !m_services.processes->isStoppingTrees() || deadline.hasExpired();
    };
    const auto waitForFiles = [this, inputsWritten, abandonedFolder] {
        auto* watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
            watcher->deleteLater();
            m_shutdown = ShutdownState::done;
            emit shutdownFinished();
        });
        // It waits for the inputs' write and the stores: not on Qt's global pool, whose threads
        // the window's painting waits for while it says why it stays.
        m_filesSettled = QtConcurrent::run(core::longWorkPool(), [inputsWritten, abandonedFolder,
                                                                  worker = m_fileWorker,
                                                                  history = m_services.history]() mutable {
            inputsWritten.waitForFinished();
            if (!abandonedFolder.isEmpty())
                QDir(abandonedFolder).removeRecursively(); // no job folder without a record
            worker->drain();
            history->waitForFileWork();
        });
        watcher->setFuture(m_filesSettled);
    };
    if (enginesStopped()) {
        poll->deleteLater();
        waitForFiles();
        return;
    }
    connect(poll, &QTimer::timeout, this, [poll, enginesStopped, waitForFiles] {
        if (!enginesStopped())
            return;
        poll->stop();
        poll->deleteLater();
        waitForFiles();
    });
    poll->start();
}

void GenerationCoordinator::dropRunningStream()
{
    if (!m_run)
        return;
    if (m_run->stream) {
        // Nobody listens any more: the run is not finalized here. Its record stays running,
        // and the next launch settles it from what its folder holds.
        m_run->stream->disconnect(this);
        m_run->stream->cancel();
        m_run->stream.reset();
    }
    m_run.reset();
}

std::pair<QFuture<void>, QString> GenerationCoordinator::abandonStartingRun()
{
    // No record names the job yet, so its folder goes once its inputs are written; the request
    // goes back to the head of the queue (and so the spool), and the next launch runs it, as it
    // does an interrupted run. The write's own callback finds no run and does nothing.
    std::pair<QFuture<void>, QString> leftover{m_run->inputsWritten, m_run->jobFolder};
    QList<QueuedRequest> queue = m_queue;
    if (!m_run->cancelRequested)
        queue.prepend(std::move(m_run->request));
    const GenerationPhase previous = m_run->previousPhase;
    const QString previousMessage = m_run->previousStageMessage;
    m_run.reset();
    setPhase(previous);
    setStageMessage(previousMessage);
    setQueue(queue);
    persistQueue();
    return leftover;
}

void GenerationCoordinator::waitForFileWork()
{
    m_fileWorker->drain();
    m_services.history->waitForFileWork();
}

} // namespace sculptory::generation
