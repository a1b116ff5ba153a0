#pragma once

#include <QString>
#include <QStringView>
#include <QVector3D>

#include <optional>

namespace sculptory::viewer {

// The camera motions of a turntable video and how a clip eases over its length. The
// scrubber previews them in the viewport; the video exporter renders the same positions.
enum class VideoMotion { turntable, orbit, spiral, dolly, path };
enum class VideoEasing { smooth, linear };

QString toRaw(VideoMotion motion);
std::optional<VideoMotion> videoMotionFromRaw(QStringView raw);

// The camera's world position at fraction `t` (0…1) of a clip of `motion` around `centre`
// at `distance`; angles in radians. `path` stays at the start angle (its camera comes from
// the keyframes instead).
QVector3D cameraPosition(VideoMotion motion, float t, const QVector3D& centre, float distance, bool clockwise,
                         float turns, float startAngle);

} // namespace sculptory::viewer
