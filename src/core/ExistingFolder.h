#pragma once

#include <QString>

#include <optional>

// The one answer to "which folder is this?" for a folder named by a setting, a record or a
// canonicalisation. An empty path means "the current folder" to QDir and QFileInfo, and a
// folder lister, copier, pruner or remover handed one would work on wherever the program was
// started (the home folder, from a launcher). Every such caller asks here first.
namespace sculptory::core::ExistingFolder {

// The canonical path of `path` when it is an absolute path naming a folder that exists now
// (a link to a folder counts, resolved); none when it is empty, relative, missing, a dangling
// link or anything but a folder.
std::optional<QString> canonical(const QString& path);
std::optional<QString> canonical(const std::optional<QString>& path);

// The folder `name` (one level, no separators) directly inside `parent`, made when missing;
// its canonical path, or none when `parent` is no folder by the rules above or `name` could
// not be made. `parent` itself is never made: background work that ends after its folder
// was removed (a library deleted or moved meanwhile) then writes nothing, instead of making
// that folder anew where it no longer belongs.
std::optional<QString> subfolder(const QString& parent, const QString& name);

} // namespace sculptory::core::ExistingFolder
