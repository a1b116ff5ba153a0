/*
 * Translates motions and easings to and from their names through two tables, and places the camera
 * along a motion. The placement starts from defaults for angle, height and distance factor, which
 * the chosen motion's case overrides.
 */
#include "render/VideoMotion.h"

#include "core/RawValue.h"

#include <cmath>

namespace sculptory::render {

namespace {

constexpr core::RawValueTable<VideoMotion, 5> kMotions{{
    {VideoMotion::turntable, "turntable"},
    {VideoMotion::orbit, "orbit"},
    {VideoMotion::spiral, "spiral"},
    {VideoMotion::dolly, "dolly"},
    {VideoMotion::path, "path"},
}};
constexpr core::RawValueTable<VideoEasing, 2> kEasings{{
    {VideoEasing::smooth, "smooth"},
    {VideoEasing::linear, "linear"},
}};

// One unit in the last place below the single-precision value nearest to π: the motions'
// own constant, kept so that clips rendered before stay the same frame for frame.
constexpr float kPi = 3.1415925f;

} // namespace

QString toRaw(VideoMotion value) { return core::rawValueOf(kMotions, value); }
QString toRaw(VideoEasing value) { return core::rawValueOf(kEasings, value); }
std::optional<VideoMotion> videoMotionFromRaw(QStringView raw) { return core::caseForRawValue(kMotions, raw); }
std::optional<VideoEasing> videoEasingFromRaw(QStringView raw) { return core::caseForRawValue(kEasings, raw); }

QVector3D cameraPosition(VideoMotion motion, float t, const QVector3D& centre, float distance, bool clockwise,
                         float turns, float startAngle)
{
    const float s = clockwise ? 1.0f : -1.0f;
    float theta = startAngle;
    float y = 0.35f;
    float k = 1.0f;
    switch (motion) {
    case VideoMotion::turntable:
        theta = startAngle + 2.0f * kPi * turns * s * t;
        break;
    case VideoMotion::orbit:
        theta = startAngle + 2.0f * kPi * turns * s * t;
        // The height rises from 0.35 to 1.10 at half time and comes back down.
        y = 0.35f + 0.75f * std::sin(kPi * t);
        break;
    case VideoMotion::spiral:
        // The added half turn makes one requested turn sweep 540 degrees, ending opposite the
        // start, while the distance shrinks to 0.82 of its value.
        theta = startAngle + 2.0f * kPi * (turns + 0.5f) * s * t;
        y = 0.12f + 0.9f * t;
        k = 1.0f - 0.18f * t;
        break;
    case VideoMotion::dolly:
        y = 0.28f;
        // The factor dips from 1 to 0.6 at half time, then returns.
        k = 1.0f + 0.4f * std::sin(-kPi * t);
        break;
    case VideoMotion::path:
        break;
    }
    // Normalising makes y set the elevation without changing the distance: 0.35 against the unit
    // circle is about 19 degrees.
    const QVector3D direction = QVector3D(std::sin(theta), y, std::cos(theta)).normalized();
    return centre + distance * k * direction;
}

} // namespace sculptory::render
