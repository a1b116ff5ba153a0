/*
 * Builds node matrices from angles or from a viewing direction; the two functions share no state.
 */
#include "render/Transforms.h"

#include <cmath>
#include <numbers>

namespace sculptory::render {

QMatrix4x4 eulerRotation(float x, float y, float z)
{
    const float degrees = 180.0f / std::numbers::pi_v<float>;
    QMatrix4x4 rotation;
    // Each rotate() multiplies on the right, so the last call, the roll, acts on a vector first.
    rotation.rotate(y * degrees, 0, 1, 0);
    rotation.rotate(x * degrees, 1, 0, 0);
    rotation.rotate(z * degrees, 0, 0, 1);
    return rotation;
}

QMatrix4x4 lookAtTransform(const QVector3D& position, const QVector3D& target, const QVector3D& up)
{
    QVector3D back = position - target;
    if (back.lengthSquared() <= 0)
        back = QVector3D(0, 0, 1);
    back.normalize();
    QVector3D right = QVector3D::crossProduct(up, back);
    // An `up` parallel to the view gives no sideways axis; world Y stands in, or Z when the view
    // itself is nearly vertical.
    if (right.lengthSquared() <= 1e-12f)
        right = QVector3D::crossProduct(std::abs(back.y()) < 0.99f ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1), back);
    right.normalize();
    const QVector3D trueUp = QVector3D::crossProduct(back, right);
    QMatrix4x4 transform;
    transform.setColumn(0, QVector4D(right, 0));
    transform.setColumn(1, QVector4D(trueUp, 0));
    transform.setColumn(2, QVector4D(back, 0));
    transform.setColumn(3, QVector4D(position, 1));
    return transform;
}

} // namespace sculptory::render
