#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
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
// English phrase) when the archive is damaged or not supported. With `wanted`, only the
// entries whose name it accepts are unpacked and returned (the others are still checked as
// far as the table of contents goes).
std::optional<QList<Entry>> read(const QByteArray& archive, QString* error,
                                 const std::function<bool(const QString& name)>& wanted = {});

} // namespace sculptory::scene::detail::ZipReader
