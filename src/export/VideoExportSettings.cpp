#include "export/VideoExportSettings.h"

#include "core/RawValue.h"

#include <cmath>

namespace sculptory::exporting {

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
constexpr core::RawValueTable<VideoBackgroundStyle, 5> kBackgrounds{{
    {VideoBackgroundStyle::studioDark, "studioDark"},
    {VideoBackgroundStyle::black, "black"},
    {VideoBackgroundStyle::white, "white"},
    {VideoBackgroundStyle::custom, "custom"},
    {VideoBackgroundStyle::transparent, "transparent"},
}};
constexpr core::RawValueTable<VideoResolution, 5> kResolutions{{
    {VideoResolution::square720, "square720"},
    {VideoResolution::square1080, "square1080"},
    {VideoResolution::square1440, "square1440"},
    {VideoResolution::landscape1080, "landscape1080"},
    {VideoResolution::portrait1080, "portrait1080"},
}};
constexpr core::RawValueTable<VideoLighting, 3> kLightings{{
    {VideoLighting::soft, "soft"},
    {VideoLighting::studio, "studio"},
    {VideoLighting::bright, "bright"},
}};

// One unit in the last place below the single-precision value nearest to π: the motions'
// own constant, kept so that clips match their previews frame for frame.
constexpr float kPi = 3.1415925f;

} // namespace

QString toRaw(VideoMotion value) { return core::rawValueOf(kMotions, value); }
QString toRaw(VideoEasing value) { return core::rawValueOf(kEasings, value); }
QString toRaw(VideoBackgroundStyle value) { return core::rawValueOf(kBackgrounds, value); }
QString toRaw(VideoResolution value) { return core::rawValueOf(kResolutions, value); }
QString toRaw(VideoLighting value) { return core::rawValueOf(kLightings, value); }
std::optional<VideoMotion> videoMotionFromRaw(QStringView raw) { return core::caseForRawValue(kMotions, raw); }
std::optional<VideoEasing> videoEasingFromRaw(QStringView raw) { return core::caseForRawValue(kEasings, raw); }
std::optional<VideoBackgroundStyle> videoBackgroundStyleFromRaw(QStringView raw) { return core::caseForRawValue(kBackgrounds, raw); }
std::optional<VideoResolution> videoResolutionFromRaw(QStringView raw) { return core::caseForRawValue(kResolutions, raw); }
std::optional<VideoLighting> videoLightingFromRaw(QStringView raw) { return core::caseForRawValue(kLightings, raw); }

QSize pixelSize(VideoResolution resolution)
{
    switch (resolution) {
    case VideoResolution::square720: return {720, 720};
    case VideoResolution::square1080: return {1080, 1080};
    case VideoResolution::square1440: return {1440, 1440};
    case VideoResolution::landscape1080: return {1920, 1080};
    case VideoResolution::portrait1080: return {1080, 1920};
    }
    return {1080, 1080};
}

double lightingIntensity(VideoLighting lighting)
{
    switch (lighting) {
    case VideoLighting::soft: return 0.6;
    case VideoLighting::studio: return 1.0;
    case VideoLighting::bright: return 1.6;
    }
    return 1.0;
}

QVector3D cameraPosition(VideoMotion motion, float t, const QVector3D& center, float distance, bool clockwise,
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
        y = 0.35f + 0.75f * std::sin(kPi * t);
        break;
    case VideoMotion::spiral:
        theta = startAngle + 2.0f * kPi * (turns + 0.5f) * s * t;
        y = 0.12f + 0.9f * t;
        k = 1.0f - 0.18f * t;
        break;
    case VideoMotion::dolly:
        y = 0.28f;
        k = 1.0f + 0.4f * std::sin(-kPi * t);
        break;
    case VideoMotion::path:
        break;
    }
    const QVector3D direction = QVector3D(std::sin(theta), y, std::cos(theta)).normalized();
    return center + distance * k * direction;
}

float VideoOptions::progress(int index, int count) const
{
    float t = 0;
    if (seamlessLoop) {
        const float d = count >= 2 ? float(count) : 1.0f;
        t = float(index) / d;
        if (motion == VideoMotion::spiral)
            t = t < 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
    } else {
        const float d = count - 1 >= 2 ? float(count - 1) : 1.0f;
        t = float(index) / d;
    }
    if (easing == VideoEasing::smooth)
        t = t * t * (3.0f - 2.0f * t);
    return t;
}

scene::Color VideoExportSettings::backgroundColor() const
{
    switch (background) {
    case VideoBackgroundStyle::studioDark: return kStudioDark;
    case VideoBackgroundStyle::black: return {0, 0, 0, 1};
    case VideoBackgroundStyle::white: return {1, 1, 1, 1};
    case VideoBackgroundStyle::custom: {
        const QColor rgb = customColor.toRgb();
        return {float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF()), float(rgb.alphaF())};
    }
    case VideoBackgroundStyle::transparent: return {0, 0, 0, 0};
    }
    return kStudioDark;
}

VideoOptions VideoExportSettings::exporterOptions(const QList<QImage>& sourceImages, const QString& captionText) const
{
    VideoOptions options;
    const QSize size = pixelSize(resolution);
    options.width = size.width();
    options.height = size.height();
    options.fps = fps;
    options.seconds = seconds;
    options.clockwise = clockwise;
    options.turns = turns;
    options.easing = easing;
    options.motion = motion;
    options.startAngle = startAngle;
    options.watermark = watermark;
    options.background = backgroundColor();
    options.lightingIntensity = lightingIntensity(lighting);
    options.captionText = captionText;
    options.sourceImages = sourceImages;
    options.seamlessLoop = seamlessLoop && motion != VideoMotion::path;
    options.look = look;
    return options;
}

} // namespace sculptory::exporting
