#pragma once

#include "core/WorkspaceConfig.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What exports leave behind while they run, and the sweep that removes what a crash or a
// forced end left of it at the next start:
// - an export is written to a hidden partial copy beside its target, renamed over the target
//   once complete (".<file name>.<8 hexadecimal digits>.part");
// - the print preview writes "printpreview-…" files into the temporary folder;
// - a lighter copy for one export is made in a hidden ".export-simplify-…" folder in the
//   job's versions area.
namespace sculptory::exporting::ExportLeftovers {

inline constexpr const char* kPrintPreviewPrefix = "printpreview-";
inline constexpr const char* kSimplifyWorkPrefix = ".export-simplify-";
// The temporary folder is shared with every other program of the user: only previews at
// least this old are taken for leftovers.
inline constexpr std::chrono::minutes kStalePreviewAge{10};

// The hidden partial copy to write before replacing `target`, in the same folder.
QString partialPathFor(const QString& target);
// Whether `fileName` names such a copy.
bool isPartialFileName(const QString& fileName);

struct Swept {
    int partialFiles = 0;
    int printPreviews = 0;
    int workFolders = 0;
};

// Removes partial copies directly in each of `exportFolders` and in each version folder of
// the jobs directly in the jobs folder of `workspace`, print previews in `temporaryFolder`
// older than kStalePreviewAge at `now`, and lighter-copy work folders in those jobs' versions
// areas. Nothing else is touched; folders that are missing or unreadable are passed over, and
// in the jobs folder nothing is removed that lies outside the workspace once links are
// resolved (the refusal is logged). Call it only while no export runs (at start, before the
// window opens). Blocks on the file system: call it off the GUI thread.
Swept sweep(const QStringList& exportFolders, const QString& temporaryFolder,
            const std::optional<core::WorkspaceConfig>& workspace, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace sculptory::exporting::ExportLeftovers
