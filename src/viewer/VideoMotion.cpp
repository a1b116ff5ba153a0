/*
 * Turns a motion and a clip time t into a camera position around a centre, and motions into their
 * text names and back. The names come from one table read in both directions, so a new motion
 * needs a row there as well as a case in the switch.
 */
#include "viewer/VideoMotion.h"

#include <array>
#include <cmath>
#include <numbers>

namespace sculptory::viewer {

namespace {

constexpr std::array<std::pair<VideoMotion, const char*>, 5> kRaw{{
    {VideoMotion::turntable, "turntable"},
    {VideoMotion::orbit, "orbit"},
    {VideoMotion::spiral, "spiral"},
    {VideoMotion::dolly, "dolly"},
    {VideoMotion::path, "path"},
}};

// y is the height before normalising, so 0.35 means an elevation of about 19 degrees, not a height
// of 0.35.
QVector3D direction(float y, float angle)
{
    return QVector3D(std::sin(angle), y, std::cos(angle)).normalized();
}

} // namespace

QString toRaw(VideoMotion motion)
{
    for (const auto& [value, raw] : kRaw)
        if (value == motion)
            return QString::fromLatin1(raw);
    return {};
}

std::optional<VideoMotion> videoMotionFromRaw(QStringView raw)
{
    for (const auto& [value, text] : kRaw)
        if (raw == QLatin1StringView(text))
            return value;
    return std::nullopt;
}

QVector3D cameraPosition(VideoMotion motion, float t, const QVector3D& centre, float distance, bool clockwise,
                         float turns, float startAngle)
{
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    constexpr float kPi = std::numbers::pi_v<float>;
    const float s = clockwise ? 1.0f : -1.0f;
    const float a = startAngle + kTwoPi * turns * s * t;
    switch (motion) {
    case VideoMotion::turntable: return centre + distance * direction(0.35f, a);
    case VideoMotion::orbit: return centre + distance * direction(0.35f + 0.75f * std::sin(kPi * t), a);
    case VideoMotion::spiral: {
        // The extra half turn and the shrinking distance leave the end of a spiral away from its
        // start: with turns = 1 it covers 1.5 revolutions and closes in to 0.82 of the distance.
        const float angle = startAngle + kTwoPi * (turns + 0.5f) * s * t;
        return centre + distance * (1 - 0.18f * t) * direction(0.12f + 0.9f * t, angle);
    }
    case VideoMotion::dolly: return centre + distance * (1 - 0.4f * std::sin(kPi * t)) * direction(0.28f, startAngle);
    case VideoMotion::path: return centre + distance * direction(0.35f, startAngle);
    }
    return centre;
}

} // namespace sculptory::viewer
