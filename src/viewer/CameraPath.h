#pragma once

#include <QMatrix4x4>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector3D>

#include <vector>

namespace sculptory::viewer {

// Camera-path keyframes are camera world transforms: rotation in columns 0 to 2 (the camera
// looks along −column 2), position in column 3.
using Keyframes = std::vector<QMatrix4x4>;

namespace CameraPath {

// The camera at fraction `t` (held to 0…1) of the whole path: keyframes are reached at equal
// steps, with smoothstep easing inside each segment (the camera rests at every keyframe);
// positions move straight, rotations turn along the shorter arc. No keyframes give the
// identity, one gives that keyframe.
QMatrix4x4 interpolate(const Keyframes& keyframes, float t);

// The keyframe halfway between `a` and `b` (slerped rotation, middle position).
QMatrix4x4 midpoint(const QMatrix4x4& a, const QMatrix4x4& b);

// "Front · eye level", "Left side · high angle", …: where a keyframe looks from, seen from
// the model's centre.
QString label(const QMatrix4x4& keyframe, const QVector3D& centre);

// The time of keyframe `index` in a path that spends 2.5 s per step: "0:00", "0:03", …
QString timestamp(int index);

} // namespace CameraPath

// The rectangle that frames an output of `aspect` (width / height) inside a view of `size`,
// centred; empty when the size or the aspect is not positive.
QRectF framingGuideRect(const QSizeF& size, double aspect);

} // namespace sculptory::viewer
