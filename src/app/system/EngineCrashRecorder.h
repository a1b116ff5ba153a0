#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Turns an engine's crash into a report in the crash folder. Engines run with Python's
// faulthandler, which on a fatal signal writes "Fatal Python error: …" and every thread's
// stack to standard error; the runner keeps standard error in the job's log. When a run
// ends badly, the application hands that text here.
namespace sculptory::app::EngineCrashRecorder {

// The faulthandler dump in `engineOutput`: from its last "Fatal Python error" line to the
// end, at most 32 KB; none when the text holds no dump.
std::optional<QString> faultDump(const QString& engineOutput);

// Writes an engine report ("Python-<job id>.ips", carrying the application's marker and
// the dump) into `crashFolder` when `engineOutput` holds a dump. One report per job: a
// second call for the same job writes nothing. Returns the report's path when one was
// written. The job id is checked to be one plain file-name component.
std::optional<QString> record(const QString& crashFolder, const QString& jobID, const QString& engineOutput,
                              const QDateTime& when = QDateTime::currentDateTime());

// The same from the job's log ("logs.txt" in its folder, of which the last 256 KB are
// read; never through a link leading out of the folder): the application calls it when a
// run has failed. Blocking file work; cheap enough for the GUI thread only for small logs,
// so call it from the background.
std::optional<QString> recordFromJobLog(const QString& crashFolder, const QString& jobID, const QString& jobFolder,
                                        const QDateTime& when = QDateTime::currentDateTime());

} // namespace sculptory::app::EngineCrashRecorder
