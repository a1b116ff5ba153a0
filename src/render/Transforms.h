#pragma once

#include <QMatrix4x4>
#include <QVector3D>

namespace sculptory::render {

// The rotation of a node given by Euler angles in radians, in the scene-graph convention:
// roll about z first, then pitch about x, then yaw about y (R = Ry · Rx · Rz). A light with
// angles (−elevation, azimuth, 0) thus points `elevation` below the horizon, turned by
// `azimuth` about the vertical axis.
QMatrix4x4 eulerRotation(float x, float y, float z);

// The world transform of a node at `position` whose local −Z axis points at `target`, with
// its local +Y as close to `up` as possible (a camera looking at a model).
QMatrix4x4 lookAtTransform(const QVector3D& position, const QVector3D& target, const QVector3D& up);

} // namespace sculptory::render
