/*
 * Turns the settings the video views edit into the values the exporter renders with. The tables
 * map enum cases to their raw strings in both directions. exporterOptions gathers size, colour and
 * light from the helpers here, and VideoOptions::progress later gives each frame its place in
 * time.
 */
#include "export/VideoExportSettings.h"

#include "core/RawValue.h"

#include <cmath>

namespace sculptory::exporting {

namespace {

// The number in the type is the row count, so a new case needs a new row and a higher count.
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

} // namespace

QString toRaw(VideoBackgroundStyle value) { return core::rawValueOf(kBackgrounds, value); }
QString toRaw(VideoResolution value) { return core::rawValueOf(kResolutions, value); }
QString toRaw(VideoLighting value) { return core::rawValueOf(kLightings, value); }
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
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about an unhandled case.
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

float VideoOptions::progress(int index, int count) const
{
    float t = 0;
    if (seamlessLoop) {
        // A loop divides by the count, so the last frame stops one step short of the first one's
        // repeat: 4 frames give 0, 0.25, 0.5 and 0.75.
        const float d = count >= 2 ? float(count) : 1.0f;
        t = float(index) / d;
        // A spiral runs out and back so that its end meets its start: 0.25 becomes 0.5, and 0.75
        // becomes 0.5 again.
        if (motion == VideoMotion::spiral)
            t = t < 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
    } else {
        // A clip that does not loop reaches 1 on its last frame: with 5 frames, index 4 gives 4 /
        // 4. The divisor never drops below 1, so a single frame gives 0.
        const float d = count - 1 >= 2 ? float(count - 1) : 1.0f;
        t = float(index) / d;
    }
    // Smoothstep keeps 0, 0.5 and 1 in place and slows both ends: 0.25 becomes 0.15625.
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
        // The colour may be held in another model such as HSV, so it is converted before its
        // channels are read. Its alpha is passed on as well.
        const QColor rgb = customColor.toRgb();
        return {float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF()), float(rgb.alphaF())};
    }
    case VideoBackgroundStyle::transparent: return {0, 0, 0, 0};
    }
    return kStudioDark;
}

// The photos and caption are taken as given: sourceBadge, caption and secondsPerKeypoint are not
// consulted here, so the caller has to apply them.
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
    // A path motion is never exported as a loop, even though seamlessLoop is on by default.
    options.seamlessLoop = seamlessLoop && motion != VideoMotion::path;
    options.look = look;
    options.container = container;
    return options;
}

QString VideoExportSettings::movieExtension() const
{
    const bool quickTime = container == MovieContainer::mov || background == VideoBackgroundStyle::transparent;
    return quickTime ? QStringLiteral("mov") : QStringLiteral("mp4");
}

} // namespace sculptory::exporting
