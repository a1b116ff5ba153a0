#pragma once

#include "core/Result.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Where exports go and what they are called.
namespace sculptory::exporting::ExportDestinations {

// "yyyy-MM-dd HH-mm-ss" in local time: no colons, so it can stand in a file name.
QString timestampSuffix(const QDateTime& now = QDateTime::currentDateTime());

// A job name as one file name component: path separators, NUL and control characters
// become blanks, blanks at the ends and leading dots go, and the name is cut to fit beside a
// time stamp and an extension. "Model" when nothing is left.
QString safeFileName(const QString& jobName);

// `folder/name` when nothing is there, else "stem (n).ext" for n = 2, 3, ...
QString collisionFreeURL(const QString& folder, const QString& name);

// A bulk export's name: "name.ext", else "name n.ext" for n = 2, 3, ...
QString bulkFileURL(const QString& folder, const QString& name, const QString& extension);

// Downloads/Sculptory in the user's home (created when missing).
QString defaultExportsDirectory();

// A folder export can write into: an existing writable folder, or a missing one whose parent
// is writable and which could be created (one level only).
bool isUsable(const QString& folder);

// The user's export folder when it is set and usable, else the default one.
QString folderWhenNotAsked();

// The folder the last confirmed panel pointed at in this process, if any.
std::optional<QString> lastAskedDirectory();
void setLastAskedDirectory(const QString& folder);

// Where a panel opens: the last confirmed folder, else the folder used without asking.
QString panelStartFolder();

// Copies `source` to `target` whole or not at all: the copy is made beside the target under
// a hidden temporary name and renamed over it. Fails with "Export failed".
core::Status copyFile(const QString& source, const QString& target);

} // namespace sculptory::exporting::ExportDestinations
