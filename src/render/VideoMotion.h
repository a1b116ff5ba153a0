#pragma once

#include <QString>
#include <QStringView>
#include <QVector3D>

#include <optional>

namespace sculptory::render {

// The camera motions of a turntable video and how a clip eases over its length. The
// viewport's scrubber, the export previews and the finished clip all place their camera
// through `cameraPosition`, so they show the same path frame for frame.
enum class VideoMotion { turntable, orbit, spiral, dolly, path };
enum class VideoEasing { smooth, linear };

QString toRaw(VideoMotion value);
QString toRaw(VideoEasing value);
std::optional<VideoMotion> videoMotionFromRaw(QStringView raw);
std::optional<VideoEasing> videoEasingFromRaw(QStringView raw);

// The camera's world position at fraction `t` (0…1) of a clip of `motion` circling `centre`
// at `distance` (y is up; an angle of 0 looks from the +z side; angles in radians). `path`
// stays at the start angle: its camera comes from the keyframes instead.
QVector3D cameraPosition(VideoMotion motion, float t, const QVector3D& centre, float distance, bool clockwise,
                         float turns, float startAngle);

} // namespace sculptory::render
