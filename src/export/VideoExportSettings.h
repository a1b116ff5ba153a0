#pragma once

#include "export/ExportCaption.h"
#include "export/ExportLook.h"

#include "render/VideoMotion.h"
#include "scene/Color.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QVector3D>

#include <optional>

// The vocabulary of a video export: camera motions, easing, backgrounds, sizes and lighting,
// the settings record the video views edit, and the options record the video exporter
// takes. The motions and their camera path are the renderer's, shared with the viewport.
namespace sculptory::exporting {

using render::cameraPosition;
using render::toRaw;
using render::VideoEasing;
using render::VideoMotion;
using render::videoEasingFromRaw;
using render::videoMotionFromRaw;

enum class VideoBackgroundStyle { studioDark, black, white, custom, transparent };
enum class VideoResolution { square720, square1080, square1440, landscape1080, portrait1080 };
enum class VideoLighting { soft, studio, bright };
// The file a movie clip is written as: an MP4 for players and the web, or a QuickTime movie
// for editors. A clip with a transparent background is always a QuickTime movie, the one of
// the two that keeps alpha.
enum class MovieContainer { mp4, mov };

QString toRaw(VideoBackgroundStyle value);
QString toRaw(VideoResolution value);
QString toRaw(VideoLighting value);
std::optional<VideoBackgroundStyle> videoBackgroundStyleFromRaw(QStringView raw);
std::optional<VideoResolution> videoResolutionFromRaw(QStringView raw);
std::optional<VideoLighting> videoLightingFromRaw(QStringView raw);

// Width and height in pixels.
QSize pixelSize(VideoResolution resolution);
double lightingIntensity(VideoLighting lighting);

// The studio's dark grey, behind clips that cannot show transparency.
inline constexpr scene::Color kStudioDark{0.11f, 0.115f, 0.13f, 1.0f};

// What the video exporter renders.
struct VideoOptions {
    int width = 1080;
    int height = 1080;
    int fps = 30;
    double seconds = 4.0;
    bool clockwise = true;
    double turns = 1.0;
    VideoEasing easing = VideoEasing::smooth;
    VideoMotion motion = VideoMotion::turntable;
    float startAngle = 0.46f;
    scene::Color background = kStudioDark; // sRGB; alpha below 0.01 makes a clip with alpha
    double lightingIntensity = 1.0;
    bool watermark = true;
    QString captionText;
    QList<QImage> sourceImages;
    bool seamlessLoop = false;
    std::optional<ExportLook> look; // none: studio lighting
    MovieContainer container = MovieContainer::mp4;

    // The time fraction of frame `index` of `count`, after the loop fold and the easing.
    float progress(int index, int count) const;
    // True when the clip carries alpha instead of a background colour.
    bool isTransparent() const { return background.a < 0.01f; }
    // True when the movie is written as a QuickTime movie: asked for, or carrying alpha.
    bool isQuickTime() const { return container == MovieContainer::mov || isTransparent(); }
};

// The record the video export views edit; it is not stored.
struct VideoExportSettings {
    VideoBackgroundStyle background = VideoBackgroundStyle::studioDark;
    QColor customColor = Qt::black;
    VideoResolution resolution = VideoResolution::square1080;
    VideoLighting lighting = VideoLighting::studio;
    double seconds = 4.0;
    int fps = 30;
    bool clockwise = true;
    double turns = 1.0;
    bool watermark = true;
    bool sourceBadge = true;
    VideoEasing easing = VideoEasing::smooth;
    VideoMotion motion = VideoMotion::turntable;
    float startAngle = 0.46f;
    double secondsPerKeypoint = 2.5;
    ExportCaptionOptions caption;
    bool seamlessLoop = true;
    std::optional<ExportLook> look;
    MovieContainer container = MovieContainer::mp4;

    // "mov" for a QuickTime movie (asked for, or transparent), else "mp4".
    QString movieExtension() const;
    // The background colour of the style (the custom colour for `custom`).
    scene::Color backgroundColor() const;
    // The exporter's options for these settings with the given badge photos and caption line.
    VideoOptions exporterOptions(const QList<QImage>& sourceImages, const QString& captionText) const;
};

} // namespace sculptory::exporting
