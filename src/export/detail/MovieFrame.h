#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace sculptory::exporting::detail {

// The frame of a movie or GIF shown at `seconds` (the last one before it ends when the clip
// is shorter), decoded through FFmpeg; none when the file cannot be decoded.
std::optional<QImage> movieFrame(const QString& path, double seconds);

} // namespace sculptory::exporting::detail
