#pragma once

// How the engine runner reads what an engine says: its two pipes cut into lines, the one
// standard-error line that best explains a failure, and the sentence shown when the engine
// fails. The runner uses these from the GUI thread only.

#include "core/LineAccumulator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace sculptory::engines {

// The pipes are cut into lines by the line accumulator the mesh tools share.
using core::LineAccumulator;

// Remembers the last standard-error line that explains a failure: one that names an
// error, a missing module, a missing file, memory or offline weights, but not a frame or
// the header of a Python traceback. For a traceback this is its final exception line.
class ErrorCapture {
public:
    // Keeps the line, trimmed of spaces and tabs, when it is meaningful.
    void note(QStringView line);
    const std::optional<QString>& lastMeaningful() const { return m_lastMeaningful; }

    static bool isMeaningful(QStringView line);

private:
    std::optional<QString> m_lastMeaningful;
};

// How an engine process ended: on its own with an exit status, or by a signal.
struct EngineExit {
    enum class Kind { exited, signalled };

    Kind kind = Kind::exited;
    int code = 0; // the exit status, or the signal number

    static EngineExit exited(int status) { return {Kind::exited, status}; }
    static EngineExit signalled(int signal) { return {Kind::signalled, signal}; }
};

// The sentence shown for a failed run, from how the engine ended and its last meaningful
// standard-error line. `inputImages` are the run's image files: a missing file is blamed
// on the photo only when the line names one of them.
QString friendlyFailure(const EngineExit& exit, const std::optional<QString>& stderrLine,
                        const QStringList& inputImages = {});

// `text` without leading and trailing spaces and tabs (other white space stays).
QStringView trimmedSpacesAndTabs(QStringView text);

} // namespace sculptory::engines
