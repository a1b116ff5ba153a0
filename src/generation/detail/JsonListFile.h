#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The file handling the history and the drafts share: atomic saves that keep the previous
// file as "<name>.bak", and a reader that never lets an unreadable file be overwritten.
namespace sculptory::generation::detail::JsonListFile {

QString backupPath(const QString& path);

// Keeps the current file as the backup (a hard link when the file system allows, else a
// copy), then replaces the file atomically. The file is either the old or the new content at
// every moment; false, with the reason, when the new content could not be written.
bool save(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

// Moves a file that does not read out of the way under a name no earlier one has
// ("<name>.corrupt", "<name>.corrupt-2", …) so that no save can replace it. Returns the new
// path, or none when it could not be moved.
std::optional<QString> moveAside(const QString& path);

// Copies a file that read only in part aside in the same way, leaving it in place.
std::optional<QString> copyAside(const QString& path);

} // namespace sculptory::generation::detail::JsonListFile
