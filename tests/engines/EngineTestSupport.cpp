/*
 * Sets up what an engine test needs and waits for what the engine does. Fake scripts are copied
 * into a temporary folder, a host is built over that folder with a real Python interpreter, and a
 * request names its paths below the same root. The recorder takes ownership of a stream and
 * collects its events and its end as they are emitted. Waiting runs the Qt event queue on the
 * calling thread, so a test has to wait before it looks at what was recorded.
 */
#include "engines/EngineTestSupport.h"

#include "engines/EngineLaunch.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <ostream>

namespace sculptory::core {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the event's own
// namespace; failed comparisons then show the event as its JSON line instead of raw bytes.
void PrintTo(const GenerationProgressEvent& event, std::ostream* out) { *out << event.jsonLine().toStdString(); }
} // namespace sculptory::core

namespace sculptory::testing {

namespace {

// Generous: a guard against a hang, not a measure of speed.
constexpr int kPatienceMs = 30000;

} // namespace

QString pythonInterpreter()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QString engineFixture(const QString& name)
{
    return fixturePath(QStringLiteral("engines/")) + name;
}

core::WorkspaceConfig workspaceIn(const TempDir& root)
{
    return core::WorkspaceConfig(root.filePath(QStringLiteral("Workspace")));
}

FakeScripts::FakeScripts(const TempDir& root) : m_folder(root.makeDir(QStringLiteral("scripts"))) {}

QString FakeScripts::install(const QString& fixture, const QString& scriptName) const
{
    const QString target = QDir(m_folder).filePath(scriptName);
    // QFile::copy refuses to overwrite, so a script already installed under this name has to go
    // first. The result is ignored because there is often nothing to remove.
    QFile::remove(target);
    if (!QFile::copy(engineFixture(fixture), target))
        throw std::runtime_error("could not install a fake engine");
    return target;
}

void FakeScripts::installForAllEngines(const QString& fixture) const
{
    for (core::EngineKind kind : core::kAllEngineKinds)
        install(fixture, engines::engineRunnerProfile(kind).script);
}

engines::RunnerHost testHost(const QString& scriptsFolder)
{
    engines::RunnerHost host;
    host.scriptsFolder = scriptsFolder;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // Only these three variables reach the engines, so other settings on the developer's machine
    // cannot change a result. One that is not set arrives as an empty string.
    for (const char* name : {"PATH", "HOME", "LANG"})
        host.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
    host.physicalMemoryGB = 64;
    host.packPython = [](const QString&) { return std::optional(pythonInterpreter()); };
    return host;
}

core::GenerationRequest requestIn(const TempDir& root, core::EngineKind kind)
{
    core::GenerationRequest request;
    request.jobID = QStringLiteral("job-1");
    request.jobFolder = root.filePath(QStringLiteral("Workspace/Jobs/job-1"));
    request.inputImage = request.jobFolder + QStringLiteral("/input.png");
    request.preparedImage = request.jobFolder + QStringLiteral("/prepared.png");
    request.preset = core::GenerationPreset::balanced;
    request.seed = 42;
    request.tempDir = root.filePath(QStringLiteral("Workspace/Temp"));
    request.engineKind = kind;
    return request;
}

StreamRecorder::StreamRecorder(std::unique_ptr<engines::GenerationEventStream> stream) : m_stream(std::move(stream))
{
    // Both connections go without a context object, so the lambdas run directly in whichever
    // thread emits the signal.
    QObject::connect(m_stream.get(), &engines::GenerationEventStream::eventReceived,
                     [this](const core::GenerationProgressEvent& event) { m_events.append(event); });
    QObject::connect(m_stream.get(), &engines::GenerationEventStream::ended,
                     [this](const std::optional<QString>& error) {
                         m_ended = true;
                         m_endError = error;
                     });
}

bool StreamRecorder::waitForEnd()
{
    return waitFor([this] { return m_ended; });
}

bool StreamRecorder::waitFor(const std::function<bool()>& condition)
{
    return waitUntil(condition);
}

QStringList StreamRecorder::logMessages() const
{
    QStringList messages;
    for (const core::GenerationProgressEvent& event : m_events) {
        if (const auto* log = event.as<core::GenerationProgressEvent::Log>())
            messages << log->message;
    }
    return messages;
}

QStringList StreamRecorder::errorMessages() const
{
    QStringList messages;
    for (const core::GenerationProgressEvent& event : m_events) {
        if (const auto* error = event.as<core::GenerationProgressEvent::Error>())
            messages << error->message;
    }
    return messages;
}

bool waitUntil(const std::function<bool()>& condition)
{
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running the event loop.
    QDeadlineTimer patience(kPatienceMs);
    while (!condition()) {
        if (patience.hasExpired())
            return false;
        // This returns at once when no events are pending; the short sleep below keeps the loop
        // from using a full core meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool hasExited(pid_t pid)
{
    const std::optional<core::ProcessInfo> info = core::readProcessInfo(pid);
    // A process that can no longer be read counts as exited. A zombie still has an entry, which is
    // why the second test is needed.
    return !info || info->hasExited();
}

} // namespace sculptory::testing
