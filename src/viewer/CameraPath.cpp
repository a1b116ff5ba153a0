/*
 * Computes cameras along a keyframe path, the texts that describe a keyframe, and the framing
 * guide. Both interpolate and midpoint split two transforms into rotation and position, blend
 * these separately and have compose join them again, because blending matrix entries directly
 * would not give a rotation.
 */
#include "viewer/CameraPath.h"

#include <QMatrix3x3>
#include <QQuaternion>

#include <algorithm>
#include <cmath>

namespace sculptory::viewer {

namespace {

QQuaternion rotationOf(const QMatrix4x4& m)
{
    QMatrix3x3 r;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r(row, column) = m(row, column);
    return QQuaternion::fromRotationMatrix(r).normalized();
}

QMatrix4x4 compose(const QQuaternion& rotation, const QVector3D& position)
{
    QMatrix4x4 m(rotation.toRotationMatrix());
    m.setColumn(3, QVector4D(position, 1.0f));
    return m;
}

// q and −q are the same rotation. A negative dot product marks the pair that lies further apart,
// so one is negated to get the shorter turn.
QQuaternion slerpShorter(QQuaternion a, QQuaternion b, float t)
{
    if (QQuaternion::dotProduct(a, b) < 0)
        b = -b;
    return QQuaternion::slerp(a, b, t);
}

} // namespace

QMatrix4x4 CameraPath::interpolate(const Keyframes& keyframes, float t)
{
    const std::size_t n = keyframes.size();
    if (n == 0)
        return {};
    if (n == 1)
        return keyframes.front();
    const float last = float(n - 1);
    // NaN would pass through clamp and leave the conversion to size_t below undefined, so it
    // counts as 0.
    const float x = std::clamp(std::isnan(t) ? 0.0f : t * last, 0.0f, last);
    // With 4 keyframes, t = 0.5 gives x = 1.5: segment 1, halfway. At t = 1, x = 3 and the bound
    // keeps i at 2, so i + 1 stays in range.
    const std::size_t i = std::min(std::size_t(x), n - 2);
    const float f = x - float(i);
    const float e = f * f * (3 - 2 * f);
    const QMatrix4x4& a = keyframes[i];
    const QMatrix4x4& b = keyframes[i + 1];
    const QVector3D pa = a.column(3).toVector3D();
    const QVector3D pb = b.column(3).toVector3D();
    if (e <= 0.0f)
        return a;
    if (e >= 1.0f)
        return b;
    return compose(slerpShorter(rotationOf(a), rotationOf(b), e), pa + e * (pb - pa));
}

QMatrix4x4 CameraPath::midpoint(const QMatrix4x4& a, const QMatrix4x4& b)
{
    const QVector3D position = (a.column(3).toVector3D() + b.column(3).toVector3D()) * 0.5f;
    return compose(slerpShorter(rotationOf(a), rotationOf(b), 0.5f), position);
}

QString CameraPath::label(const QMatrix4x4& keyframe, const QVector3D& centre)
{
    QVector3D d = keyframe.column(3).toVector3D() - centre;
    // A keyframe at the centre has no direction and is treated as straight in front.
    d = d.length() > 0.0001f ? d.normalized() : QVector3D(0, 0, 1);
    const QString side = std::abs(d.z()) >= std::abs(d.x()) ? (d.z() >= 0 ? QStringLiteral("Front") : QStringLiteral("Back"))
                                                            : (d.x() >= 0 ? QStringLiteral("Right side")
                                                                          : QStringLiteral("Left side"));
    // d has length 1, so d.y() is the sine of the elevation: 0.45 is about 27 degrees, -0.15 about
    // -9.
    const QString height = d.y() > 0.45f    ? QStringLiteral("high angle")
                           : d.y() < -0.15f ? QStringLiteral("low angle")
                                            : QStringLiteral("eye level");
    return side + QStringLiteral(" · ") + height;
}

QString CameraPath::timestamp(int index)
{
    const long long seconds = std::llround(double(index) * 2.5);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QRectF framingGuideRect(const QSizeF& size, double aspect)
{
    const double w = size.width(), h = size.height();
    if (!(w > 0) || !(h > 0) || !(aspect > 0))
        return {};
    // An 800 by 600 view gives 600 by 600 at aspect 1 and 800 by 400 at aspect 2.
    const QSizeF guide = h < w / aspect ? QSizeF(h * aspect, h) : QSizeF(w, w / aspect);
    return QRectF(QPointF((w - guide.width()) / 2, (h - guide.height()) / 2), guide);
}

} // namespace sculptory::viewer
