#pragma once

// Helpers shared by the engine tests: fake engine scripts installed under the runner's
// script names, a runner host that points at them, and a recorder that follows a stream.

#include "core/GenerationProgressEvent.h"
#include "core/GenerationRequest.h"
#include "core/WorkspaceConfig.h"
#include "engines/GenerationEventStream.h"
#include "core/ProcessTable.h"
#include "engines/RunnerHost.h"
#include "support/TempDir.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sculptory::core {
void PrintTo(const GenerationProgressEvent& event, std::ostream* out);
}

namespace sculptory::testing {

// A real Python interpreter to run the fake engines with.
QString pythonInterpreter();

// The path of a fake engine in tests/fixtures/engines.
QString engineFixture(const QString& name);

// A workspace laid out in `root` (nothing created on disk).
core::WorkspaceConfig workspaceIn(const TempDir& root);

// A folder of runner scripts, each a copy of a fake engine under the name the runner looks
// for ("dididaveve_generate.py", "sf3d_generate.py", ...).
class FakeScripts {
public:
    explicit FakeScripts(const TempDir& root);
    const QString& folder() const { return m_folder; }
    // Installs `fixture` as `scriptName`; returns its path.
    QString install(const QString& fixture, const QString& scriptName) const;
    // Installs `fixture` under the script name of every engine.
    void installForAllEngines(const QString& fixture) const;

private:
    QString m_folder;
};

// A host whose scripts are in `scriptsFolder`, whose every pack "is installed" with the real
// interpreter, with a small fixed environment and 64 GB of memory.
engines::RunnerHost testHost(const QString& scriptsFolder);

// A request for `kind` whose job folder is "<root>/Jobs/job-1".
core::GenerationRequest requestIn(const TempDir& root, core::EngineKind kind);

// Follows one stream: keeps its events and how it ended.
class StreamRecorder {
public:
    explicit StreamRecorder(std::unique_ptr<engines::GenerationEventStream> stream);

    engines::GenerationEventStream& stream() { return *m_stream; }
    void drop() { m_stream.reset(); }

    const QList<core::GenerationProgressEvent>& events() const { return m_events; }
    bool hasEnded() const { return m_ended; }
    const std::optional<QString>& endError() const { return m_endError; }

    // Runs the event loop until the stream has ended; false when that takes unreasonably
    // long (the test then fails instead of hanging).
    bool waitForEnd();
    // Runs the event loop until `condition` holds; false when it never does.
    bool waitFor(const std::function<bool()>& condition);

    // The messages of log and error events, in order.
    QStringList logMessages() const;
    QStringList errorMessages() const;

private:
    std::unique_ptr<engines::GenerationEventStream> m_stream;
    QList<core::GenerationProgressEvent> m_events;
    bool m_ended = false;
    std::optional<QString> m_endError;
};

// Runs the event loop until `condition` holds; false when it never does.
bool waitUntil(const std::function<bool()>& condition);

// Whether a process is gone (or only a zombie waiting to be collected).
bool hasExited(pid_t pid);

} // namespace sculptory::testing
