#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sculptory::ui::PointCloudFile {

// The most points the live preview draws; a larger cloud is thinned evenly to this many.
inline constexpr qint64 kMaximumPoints = 1'000'000;

// Reads an engine's live point file: packed little-endian float32 x, y, z, 12 bytes a point,
// no header; 1 to 11 trailing bytes are ignored. Gives the points as packed floats (thinned
// evenly past `maximumPoints`), or none when the file cannot be read or holds no whole point.
// Safe on any thread.
std::optional<QByteArray> read(const QString& path, qint64 maximumPoints = kMaximumPoints);

} // namespace sculptory::ui::PointCloudFile
