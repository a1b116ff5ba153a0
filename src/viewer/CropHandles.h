#pragma once

#include "mesh/CropBox.h"

#include <QPointF>
#include <QString>
#include <QVector3D>

#include <span>
#include <vector>

namespace sculptory::viewer {

// One round handle on the centre of a face of the crop box, in overlay points (origin top
// left). `unit` is the screen displacement that moves the face by 1.0 in normalised box
// space, pointing towards increasing coordinate on the face's axis.
struct CropHandle {
    int side = 0;
    QPointF point;
    QPointF unit;
};

namespace CropHandles {

// Faces seen nearly end-on (a unit of 40 points or less) get no handle.
inline constexpr double kMinimumUnitLength = 40.0;
bool hasHandle(const QPointF& unit);

// The box after dragging the handle of `side` by `translation` points from `start` (the box
// when the drag began): low faces stay within 0…0.9, high faces within 0.1…1, and a face
// keeps 0.05 from its opposite face. With `symmetric` (Alt held) the opposite face moves by
// the same amount the other way. A handle whose unit has no length changes nothing.
mesh::CropBox dragged(const mesh::CropBox& start, int side, const QPointF& unit, const QPointF& translation,
                      bool symmetric);

// "removes 12 triangles", "removes 2k triangles"; the kept volume when there are no centroids.
QString removalText(std::span<const QVector3D> centroids, const mesh::CropBox& box);
// "keeps 13% of the volume".
QString keepText(const mesh::CropBox& box);

} // namespace CropHandles

} // namespace sculptory::viewer
