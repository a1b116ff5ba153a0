#pragma once

#include "core/Result.h"
#include "core/WorkspaceConfig.h"
#include "core/ZipWriter.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::app::DiagnosticsReport {

// The files copied from each job folder, in this order.
inline const QStringList kJobFiles{QStringLiteral("config.json"), QStringLiteral("logs.txt"),
                                   QStringLiteral("events.jsonl")};
// The one top-level folder of the archive.
inline const QString kTopFolder = QStringLiteral("Sculptory diagnostics");
// At most this many recent jobs go in.
inline constexpr int kMaxJobs = 5;

struct Job {
    QString name;
    QString folder; // absolute path of the job folder
};

// Everything the report holds, gathered on the GUI thread where it comes from observable
// state; the files are read later, in the background.
struct Contents {
    QString summary;
    QStringList engines;                  // "<generator name>: pack <pack folder name>"
    QList<Job> jobs;                      // newest first; only the first kMaxJobs count
    std::optional<QString> workspaceLogs; // the workspace's "Logs" folder, when a workspace is set
    // The workspace whose jobs folder alone holds the job folders read; none: no job's files
    // are read. A job's folder comes from its record, which can name any folder.
    std::optional<core::WorkspaceConfig> workspace;
};

// "Sculptory diagnostics 2026-03-14 09-26-53.zip".
QString proposedFileName(const QDateTime& now);

// "diagnostics.txt": the summary, an empty line, "Engines installed:" and one indented
// line per engine pack ("  none" without any), each line ended by a line feed.
QString diagnosticsText(const QString& summary, const QStringList& engines);

// The folder name of the `number`-th job (from 1): "job 1 Chair", with "/" in the name
// turned into "-" and spaces and tabs trimmed; "untitled" for a name with nothing left.
QString jobFolderName(int number, const QString& name);

// The archive's entries, reading the job files and the workspace logs now (blocking: call
// it off the GUI thread). Files missing or unreadable are left out; a job whose folder is not
// strictly inside the workspace's jobs folder gives none, and nothing is read through a
// symbolic link that leads out of its job folder or of the logs folder.
QList<core::ZipWriter::Entry> entries(const Contents& contents);

// Gathers the entries and writes the ZIP to `destination`, replacing an earlier file only
// once the new one is complete. Blocking.
core::Status write(const Contents& contents, const QString& destination);

} // namespace sculptory::app::DiagnosticsReport
