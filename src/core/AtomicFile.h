#pragma once

#include <QByteArray>
#include <QString>

// Files the application writes are written whole or not at all: the bytes go to a temporary
// file in the same folder, which then replaces the target by rename.
namespace sculptory::core::AtomicFile {

// Writes `bytes` to `path`, creating the parent folder when needed. On failure returns
// false, leaves any existing file untouched and sets `errorText` when given.
bool write(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

} // namespace sculptory::core::AtomicFile
