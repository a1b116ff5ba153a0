/*
 * Turns a drag on a face handle into a new crop box and puts a box's effect into words. Nothing is
 * kept between calls: dragged() takes the starting box and the total movement since the press, so
 * a result replaces the one before it. removalText() hands over to keepText() when there are no
 * triangle centres to count.
 */
#include "viewer/CropHandles.h"

#include "viewer/CropSides.h"

#include "mesh/MeshCropper.h"

#include <algorithm>
#include <cmath>

namespace sculptory::viewer::CropHandles {

namespace {

// A low face's new coordinate for a proposed value v.
double lowFace(double v) { return v >= 0.9 ? 0.9 : std::max(v, 0.0); }
// A high face's new coordinate for a proposed distance v from the top.
double highFace(double v) { return v >= 0.9 ? 1.0 - 0.9 : 1.0 - std::max(v, 0.0); }

} // namespace

bool hasHandle(const QPointF& unit) { return std::hypot(unit.x(), unit.y()) > kMinimumUnitLength; }

mesh::CropBox dragged(const mesh::CropBox& start, int side, const QPointF& unit, const QPointF& translation,
                      bool symmetric)
{
    if (side < 0 || side >= int(kCropSides.size()))
        return start;
    const double length = unit.x() * unit.x() + unit.y() * unit.y();
    if (!(length > 0))
        return start;
    const int axis = kCropSides[std::size_t(side)].axis;
    // Projects the drag on the handle's direction and converts it to box units: with unit (100,
    // 0), a translation of (25, 40) gives 2500 / 10000 = 0.25.
    double delta = (translation.x() * unit.x() + translation.y() * unit.y()) / length;
    mesh::CropBox box = start;
    if (kCropSides[std::size_t(side)].low) {
        box.min[axis] = float(std::min(lowFace(double(start.min[axis]) + delta), double(start.max[axis]) - 0.05));
        if (symmetric) {
            const double v = double(1.0f - start.max[axis]) + delta;
            // Limited against the face just moved, so the gap holds: from the full box with delta
            // 0.7, min becomes 0.7 and max 0.75, not 0.3.
            box.max[axis] = float(std::max(highFace(v), double(box.min[axis]) + 0.05));
        }
    } else {
        // Measured down from 1, hence the minus: max 1 with delta -0.25 gives 0.75.
        box.max[axis] = float(std::max(highFace(double(1.0f - start.max[axis]) - delta), double(start.min[axis]) + 0.05));
        if (symmetric) {
            delta = -delta;
            const double v = double(start.min[axis]) + delta;
            box.min[axis] = float(std::min(lowFace(v), double(box.max[axis]) - 0.05));
        }
    }
    return box;
}

QString keepText(const mesh::CropBox& box)
{
    const QVector3D e = box.max - box.min;
    const float volume = e.x() * e.y() * e.z();
    return QStringLiteral("keeps %1% of the volume").arg(std::llround(double(volume) * 100.0));
}

QString removalText(std::span<const QVector3D> centroids, const mesh::CropBox& box)
{
    if (centroids.empty())
        return keepText(box);
    const std::size_t n = mesh::MeshCropper::removedCount(centroids, box);
    // Thousands are rounded: 1499 shows as 1k, 1500 as 2k.
    const QString number = n < 1000 ? QString::number(n) : QString::number(std::llround(double(n) / 1000.0)) + u'k';
    return QStringLiteral("removes %1 triangles").arg(number);
}

} // namespace sculptory::viewer::CropHandles
