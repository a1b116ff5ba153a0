#include "engines/detail/EngineRun.h"

#include "engines/EngineProcessController.h"

#include "core/ChildProcessSetup.h"

#include <QPointer>

#include <csignal>

namespace sculptory::engines::detail {

namespace {

using Event = core::GenerationProgressEvent;

bool isFinal(const Event& event)
{
    return event.as<Event::JobFinished>() != nullptr || event.as<Event::Error>() != nullptr
           || event.as<Event::JobCancelled>() != nullptr;
}

} // namespace

EngineRun::EngineRun(EngineLaunch launch, QStringList inputImages, GenerationEventStream::Continuation continuation,
                     EngineProcessController& controller)
    : m_launch(std::move(launch)),
      m_inputImages(std::move(inputImages)),
      m_continuation(std::move(continuation)),
      m_controller(controller)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &EngineRun::readStandardOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &EngineRun::readStandardError);
    connect(&m_process, &QProcess::finished, this, &EngineRun::processFinished);

    // The consumer lives in the GUI thread like this run. The stop begins at once, so that
    // a run started right after this one was dropped already waits for this tree to go.
    const QPointer<EngineRun> self(this);
    m_continuation.setOnTermination([self](GenerationEventStream::Termination how) {
        if (how == GenerationEventStream::Termination::cancelled && self)
            QMetaObject::invokeMethod(self.data(), &EngineRun::consumerGone, Qt::AutoConnection);
    });
}

EngineRun::~EngineRun() = default;

void EngineRun::start()
{
    if (m_continuation.isTerminated()) {
        deleteLater();
        return;
    }
    if (m_controller.isStoppingTrees()) {
        connect(&m_controller, &EngineProcessController::treesStopped, this, &EngineRun::start,
                Qt::SingleShotConnection);
        return;
    }
    launch();
}

void EngineRun::launch()
{
    m_process.setProgram(m_launch.program);
    m_process.setArguments(m_launch.arguments);
    // Every process of the run inherits the marker, so workers that leave the engine's group
    // and lose their parent are still known as this run's.
    m_runMarker = EngineProcessController::newRunMarker();
    QProcessEnvironment environment = m_launch.environment;
    const qsizetype equals = m_runMarker.indexOf('=');
    environment.insert(QString::fromLatin1(m_runMarker.left(equals)), QString::fromLatin1(m_runMarker.mid(equals + 1)));
    m_process.setProcessEnvironment(environment);
    core::prepareChildProcess(m_process, m_launch.backgroundPriority ? core::ChildPriority::background
                                                                     : core::ChildPriority::normal);

    m_process.start();
    if (!m_process.waitForStarted()) {
        m_continuation.yield(Event::Error{QStringLiteral("Couldn’t launch the backend: ") + m_process.errorString(), false});
        m_continuation.finish();
        deleteLater();
        return;
    }

    m_engine = core::startedProcessIdentity(m_process);
    m_controller.track(*m_engine, m_runMarker);
}

void EngineRun::readStandardOutput()
{
    emitStandardOutputLines(m_standardOutput.consume(m_process.readAllStandardOutput()));
}

void EngineRun::readStandardError()
{
    emitStandardErrorLines(m_standardError.consume(m_process.readAllStandardError()));
}

void EngineRun::emitStandardOutputLines(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (std::optional<Event> event = Event::fromJsonLine(line)) {
            m_sawFinalEvent = m_sawFinalEvent || isFinal(*event);
            m_continuation.yield(std::move(*event));
        } else if (!trimmedSpacesAndTabs(line).isEmpty())
            m_continuation.yield(Event::Log{line});
    }
}

void EngineRun::emitStandardErrorLines(const QStringList& lines)
{
    // Standard error is Python's log and tracebacks, never progress events.
    for (const QString& line : lines) {
        if (trimmedSpacesAndTabs(line).isEmpty())
            continue;
        m_errors.note(line);
        m_continuation.yield(Event::Log{QStringLiteral("[stderr] ") + line});
    }
}

void EngineRun::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (m_engine)
        m_controller.untrack(m_engine->pid);

    // QProcess has read the pipes up to the exit; take what no read signal has delivered.
    readStandardOutput();
    readStandardError();
    // A last output line without a line feed still counts when it is an event. A last
    // standard-error line without one is often the very line that explains the failure.
    for (const QString& line : m_standardOutput.flush()) {
        if (std::optional<Event> event = Event::fromJsonLine(line)) {
            m_sawFinalEvent = m_sawFinalEvent || isFinal(*event);
            m_continuation.yield(std::move(*event));
        }
    }
    emitStandardErrorLines(m_standardError.flush());

    // QProcess reports the signal number as the exit code of a process killed by a signal.
    const EngineExit exit =
        exitStatus == QProcess::NormalExit ? EngineExit::exited(exitCode) : EngineExit::signalled(exitCode);
    // Killed by SIGKILL without our asking is the out-of-memory killer's work; other signals
    // come from whoever stopped the engine on purpose and are no failure of the run.
    const bool failed = exit.kind == EngineExit::Kind::exited
                            ? exit.code != 0
                            : exit.code == SIGKILL && !m_stopRequested;
    // An engine that reported how its run ended (its own error sentence, for one) is not
    // reported a second time from its exit status.
    if (failed && !m_sawFinalEvent)
        m_continuation.yield(Event::Error{friendlyFailure(exit, m_errors.lastMeaningful(), m_inputImages), false});
    else if (exit.kind == EngineExit::Kind::exited && !m_sawFinalEvent && !m_stopRequested
             && !m_controller.isStoppingTrees())
        // A clean exit without a model is no success (unless we asked the engine to stop).
        m_continuation.yield(Event::Error{QStringLiteral("The backend stopped without reporting a result."), false});
    m_continuation.finish();

    // Workers the engine left behind would keep the GPU and memory busy.
    if (m_engine && !m_stopRequested
        && (!ProcessTable::read().groupMembers(m_engine->pid).isEmpty()
            || EngineProcessController::hasAdoptedWorkers(m_runMarker)))
        m_controller.stopTree(*m_engine, m_runMarker);
    deleteLater();
}

void EngineRun::consumerGone()
{
    if (m_process.state() == QProcess::NotRunning) {
        // Never launched (it waited for an earlier tree), or already exited.
        if (!m_engine)
            deleteLater();
        return;
    }
    if (m_stopRequested || !m_engine)
        return;
    m_stopRequested = true;
    m_controller.stopTree(*m_engine, m_runMarker);
}

} // namespace sculptory::engines::detail

#include "moc_EngineRun.cpp"
