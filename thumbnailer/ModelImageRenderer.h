#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

namespace sculptory::thumbnails {

// What a thumbnail may cost: a file larger than `maximumFileBytes` is not read, and a model
// of more than `maximumTriangles` triangles is not drawn, so that a huge file never stalls
// the file manager that asked for its picture.
struct ThumbnailLimits {
    std::int64_t maximumFileBytes = std::int64_t(512) << 20;
    std::int64_t maximumTriangles = 4'000'000;
};

// Draws the model in `path` for a thumbnail: every material physically based and
// double-sided, a camera with a 35° field of view looking at the model's bounding sphere
// from the front right above (far enough for the whole sphere with 8 % to spare), a key and
// a fill light and an ambient light, anti-aliased with four samples a pixel (multisampled, or
// for a model of many small triangles drawn at twice the size and halved in linear light), on
// a transparent background. The picture is square, `maximumPixels` on each side,
// premultiplied RGBA.
//
// Runs on the calling thread with a headless OpenGL context of its own. A null image when
// the file cannot be read, is over the limits, holds no surface to draw, or cannot be drawn;
// `refusal` then says why in one sentence that names the file ("“x.ply” holds points or
// lines but no surfaces to draw.").
QImage renderThumbnail(const QString& path, double maximumPixels, const ThumbnailLimits& limits = {},
                       QString* refusal = nullptr);

} // namespace sculptory::thumbnails
