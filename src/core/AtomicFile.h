#pragma once

#include <QByteArray>
#include <QString>

// Files the application writes are written whole or not at all: the bytes go to a temporary
// file in the same folder, are flushed to the device, and only then replace the target by
// rename. (QSaveFile is not used: its commit can report success after its final flush
// failed on a full disk, leaving an empty file in place of the old one.)
namespace sculptory::core::AtomicFile {

// Writes `bytes` to `path`, creating the parent folder when needed. On failure returns
// false, leaves any existing file untouched (no temporary file stays behind) and sets
// `errorText` when given. A replaced file keeps its permissions.
bool write(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

// Like write(), but the folder must be there: it is never made, and a missing one fails the
// write. For work that may end after its folder was removed (a library deleted or moved
// meanwhile), which must then write nothing rather than make that folder anew.
bool writeIntoExistingFolder(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

// Writes `bytes` to the new file `path` (an existing one is never replaced) and flushes it to
// the device: the piece the functions above are made of, for writers that put several files
// in place together. Returns 0, or the error number of the step that failed ("No space left
// on device" survives as ENOSPC), with nothing left at `path`.
int writeNew(const QString& path, const QByteArray& bytes);

} // namespace sculptory::core::AtomicFile
