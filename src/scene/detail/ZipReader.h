#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Reads the entries of a classic ZIP archive held in memory (stored or DEFLATE entries; no
// ZIP64, no encryption). Everything is checked before use: sizes and offsets must lie in
// the archive, names must be relative paths without ".." components, and every entry's
// CRC must match its data.
namespace sculptory::scene::detail::ZipReader {

struct Entry {
    QString name; // "/" between folders
    QByteArray data;
};

// The entries in the order of the central directory, or nothing with `error` set (a short
// English phrase) when the archive is damaged or not supported.
std::optional<QList<Entry>> read(const QByteArray& archive, QString* error);

} // namespace sculptory::scene::detail::ZipReader
