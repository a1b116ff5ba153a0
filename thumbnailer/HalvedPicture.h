#pragma once

#include <QImage>

namespace sculptory::thumbnails {

// `drawn` (premultiplied RGBA whose colour is sRGB-encoded before the alpha multiplies it, as
// the renderer reads it back) at half its width and height, each pixel the mean of the 2 × 2
// under it taken in linear light, as a multisample resolve averages its samples. A drawing
// made at twice the size and halved this way is anti-aliased with four samples a pixel.
// Odd sizes drop their last row or column; null when `drawn` is smaller than 2 × 2.
QImage halvedInLinearLight(const QImage& drawn);

} // namespace sculptory::thumbnails
