#pragma once

#include "core/Result.h"
#include "core/WorkspaceConfig.h"
#include "core/ZipWriter.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::core {
struct GenerationJob;
}

// One job's log files and a diagnostics text as a single ZIP to attach to a problem report.
namespace sculptory::app::JobLogExport {

// The job's name with "/" turned into "-", trimmed of white space; its id when nothing is
// left.
QString logBaseName(const core::GenerationJob& job);
// "Sculptory logs " + the base name + ".zip".
QString proposedFileName(const core::GenerationJob& job);

// "diagnostics.txt": the summary, an empty line, then the job's lines (name, status,
// preset, model, and the error when there is one), each ended by a line feed.
QString diagnosticsText(const QString& summary, const core::GenerationJob& job);

// "config.json", "logs.txt" and "events.jsonl" from the job folder, those that exist (never
// through a link that leads out of the folder, and none when the folder is not strictly
// inside the jobs folder of `workspace`: the record names it, and a record can name any
// folder), then "diagnostics.txt". Reads files: call it off the GUI thread.
QList<core::ZipWriter::Entry> entries(const QString& summary, const core::GenerationJob& job,
                                      const std::optional<core::WorkspaceConfig>& workspace);

// Writes the archive to `destination`, replacing an earlier file only once the new one is
// complete. Blocking.
core::Status write(const QString& summary, const core::GenerationJob& job,
                   const std::optional<core::WorkspaceConfig>& workspace, const QString& destination);

} // namespace sculptory::app::JobLogExport
