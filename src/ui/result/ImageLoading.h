#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace sculptory::ui {

// Reads an image file scaled down so that its longer side is at most `maxSide` pixels
// (smaller images keep their size); none when the file cannot be read as an image. Reads
// only through the decoder's own scaling, so a large photo is never held at full size.
// Safe on any thread.
std::optional<QImage> loadScaledImage(const QString& path, int maxSide);

} // namespace sculptory::ui
