#pragma once

#include "scene/Scene.h"

#include <QImage>
#include <QList>
#include <QSize>

namespace sculptory::testing {

// A box of `size` (width along x, height along y, depth along z) centred on the origin, every
// face covered by a texture of colourful blotches at several scales: the kind of surface a
// feature detector finds plenty of distinct points on.
scene::Scene makeBlotchedBox(const QVector3D& size);

// Pictures of `scene` from `count` cameras on two rings around the vertical axis (half at
// 15° above the horizon, half at 40°, the upper ring turned by half a step), each looking at
// the origin from `distance`, on a plain grey background. Rendered by the offscreen renderer;
// an empty list when it cannot draw.
QList<QImage> renderRingViews(const scene::Scene& scene, int count, QSize pictureSize, float distance);

} // namespace sculptory::testing
