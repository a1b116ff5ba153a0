#pragma once

#include <QImage>
#include <QPointF>

#include <optional>

namespace sculptory::generation {

// Click-to-select: the object under `point` (normalised to the photo, 0…1 on both axes, y
// from the top) as a grey image of the photo's size, the object white on black, or none
// when the click finds no object. `mask` is the cutout mask being edited (grey, the photo's
// size): the part of it under the click, or a small patch around the click where it keeps
// nothing, seeds GrabCut on a reduced copy of the photo, so no trained model is needed.
// Pure; runs on any thread and takes a second or less on a 2048-pixel photo.
std::optional<QImage> cutoutObjectMask(const QImage& photo, const QImage& mask, QPointF point);

} // namespace sculptory::generation
