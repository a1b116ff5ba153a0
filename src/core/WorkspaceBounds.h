#pragma once

#include "core/WorkspaceConfig.h"

#include <QString>

#include <optional>

// Where the program may delete, and which folders a history record may name as a job's. The
// layout comes from a file the user can edit, and its folders can be links to anywhere: each
// answer resolves the links on the way, so that a "Temp" or "Jobs" that leads into one of the
// user's own folders is never taken for the workspace's.
namespace sculptory::core::WorkspaceBounds {

// True when `path` lies strictly inside the workspace folder or a separate engine root once
// the links on its way are resolved. The last component itself is not followed: a link there
// is removed as a link, never what it leads to. Every deletion in the workspace asks here.
bool holds(const WorkspaceConfig& workspace, const QString& path);

// True when `folder` is one the program may treat as a job's: strictly inside the jobs
// folder, and held by the workspace as above, links on the way resolved. A record naming the
// jobs folder itself, a sibling of it ("Models") or anything outside is refused, for
// deleting and for reading alike.
bool holdsJobFolder(const WorkspaceConfig& workspace, const QString& folder);

// The canonical path of `folder` when a clean-up may work in it: an existing folder (by the
// rules of ExistingFolder) that the workspace holds, links on the way resolved, and that is
// neither, nor holds, nor lies in another folder of the layout (a "Temp" leading to "Models").
// None otherwise; one that is there but leads elsewhere is logged, naming `cleanUp`, so that
// a refusal is never silent.
std::optional<QString> folderToClean(const WorkspaceConfig& workspace, const QString& folder, const char* cleanUp);

} // namespace sculptory::core::WorkspaceBounds
