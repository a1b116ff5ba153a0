/*
 * Decodes an image file at a bounded size, letting the decoder shrink it first.
 */
#include "ui/result/ImageLoading.h"

#include <QImageReader>

#include <cmath>

namespace sculptory::ui {

std::optional<QImage> loadScaledImage(const QString& path, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxSide) {
        const double scale = double(maxSide) / std::max(size.width(), size.height());
        // At 96, a 4000x10 image scales by 0.024, so its height would truncate to 0 without the
        // floor of 1.
        reader.setScaledSize(QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches images whose size the reader could not tell before decoding.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace sculptory::ui
