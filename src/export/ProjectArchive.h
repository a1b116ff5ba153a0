#pragma once

#include "core/GenerationJob.h"
#include "core/Result.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// A project as one file: a ZIP with the extension "sculptory" holding "project.json" (the
// job's record) and the job folder's top-level files, carried from one installation to
// another. Both directions stream through libarchive and block the calling thread: call
// them from a worker.
//
// Import treats the archive as hostile: every entry is looked at before anything is
// unpacked. Only regular files and folders are taken, none may land outside the unpack
// folder (no "..", no absolute name); links, devices, entries that do not declare their size,
// oversized or too tightly packed entries refuse the whole archive with the reason. The
// declared sizes must fit in the free space of the temporary folder and of the jobs folder,
// and no entry may unpack to more than it declares. An entry whose bytes do not match its
// CRC or its declared size is damaged and fails the import. The job's file names from the
// manifest must be single file-name components. The new job folder is made exclusively
// under the jobs folder.
namespace sculptory::exporting::ProjectArchive {

// The error texts.
QString missingFilesText();   // export: the job folder is gone
QString writeFailedText();    // export: the archive could not be written
QString readFailedText();     // import: not a readable or a safe archive
QString noProjectDataText();  // import: no project.json
QString newerVersionText();   // import: made by a newer version
QString damagedManifestText(); // import: project.json is not a readable record
QString noModelText();        // import: neither a GLB nor a USDZ arrived

// Why an archive was refused before anything was unpacked: "This project file is not safe to
// open: <reason>." with the reason for the first entry at fault.
QString unsafeText(const QString& reason);
// Its files would not fit: "<needed> … <free> …" for the folder that is short of room.
QString notEnoughSpaceText(const QString& where, std::int64_t needed, std::int64_t available);

// Import unpacks into "<temporary folder>/sculptory-import-<process id>-<uuid>", removed however
// the import ends unless the program is killed; the next start removes what a process that is
// gone left (the temporary folder is shared with every other process). The project's items
// are then moved into the new job folder: renamed when both folders lie on one drive, copied
// when they do not.
inline constexpr const char* kUnpackFolderPrefix = "sculptory-import-";

// Entries larger than this, or archives whose entries add up to more, are refused.
inline constexpr std::int64_t kMaxEntryBytes = std::int64_t(2) << 30;
inline constexpr std::int64_t kMaxTotalBytes = std::int64_t(8) << 30;
// An entry of at least kRatioCheckedFrom bytes may declare at most this many times the size
// of the whole archive file: packed tighter than that, it is taken for a compression bomb.
// Models and pictures pack at a few to one; text at some tens to one.
inline constexpr std::int64_t kMaxCompressionRatio = 100;
inline constexpr std::int64_t kRatioCheckedFrom = std::int64_t(1) << 20;

// True for the names export leaves out ("events.jsonl", "logs.txt", ".DS_Store", "._…",
// "preview_orbit…", "preview_turn…"); import also leaves out "project.json".
bool isSkipped(const QString& name, bool importing);

// Writes the archive of `job` to `destination`; an existing file there is replaced only by a
// complete archive. Fails with an "Export failed" error.
core::Status exportProject(const core::GenerationJob& job, const QString& destination);

// Unpacks the archive into a new job folder under `jobsRoot` and returns the imported job
// (a new id and folder, created now, completed). Fails with an "Import failed" error and
// leaves nothing behind in the jobs folder or the temporary folder; a file that cannot be
// copied into the job folder fails the import with its name and the system's reason.
core::Result<core::GenerationJob> importProject(const QString& archivePath, const QString& jobsRoot, const QDateTime& now);

// "<job name>.sculptory" with "/", ":", line breaks and tabs made blanks; "Project" when
// nothing is left.
QString suggestedFileName(const core::GenerationJob& job);

} // namespace sculptory::exporting::ProjectArchive
