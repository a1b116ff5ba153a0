/*
 * Turns video export settings and caption options into the texts, numbers and fixed choices of an
 * export sheet. The functions don't depend on one another and share no changing state; the two
 * tables are built on their first call and then only read, so any order of calls works.
 */
#include "ui/exportsheet/VideoSheetRules.h"

#include "export/ExportCaption.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace sculptory::ui::VideoSheetRules {

using namespace exporting;

QString summary(const VideoExportSettings& settings)
{
    const QSize pixels = pixelSize(settings.resolution);
    return QStringLiteral("%1 · %2×%3 · %4s · %5 fps")
        .arg(settings.background == VideoBackgroundStyle::transparent ? QStringLiteral("MOV") : QStringLiteral("MP4"))
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(qint64(settings.seconds))
        .arg(settings.fps);
}

QString resolutionTitle(VideoResolution resolution)
{
    switch (resolution) {
    case VideoResolution::square720: return QStringLiteral("Square 720");
    case VideoResolution::square1080: return QStringLiteral("Square 1080");
    case VideoResolution::square1440: return QStringLiteral("Square 1440");
    case VideoResolution::landscape1080: return QStringLiteral("Landscape 1080p");
    case VideoResolution::portrait1080: return QStringLiteral("Portrait 1080");
    }
    // Reached only by a value outside the listed cases. The switch has no default, so a compiler
    // can warn when a new resolution lacks a title.
    return {};
}

QString previewSignature(const VideoExportSettings& settings)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // The custom colour counts only while the custom background is on; otherwise an empty field
    // holds its place, so editing an unused colour leaves the text equal. HexArgb includes alpha,
    // so a change of opacity alone counts too. Length and frame rate are absent, and changing only
    // those gives the same text.
    return QStringList{toRaw(settings.resolution), toRaw(settings.background), toRaw(settings.lighting),
                       settings.background == VideoBackgroundStyle::custom ? settings.customColor.name(QColor::HexArgb) : QString(),
                       flag(settings.clockwise), flag(settings.watermark), flag(settings.sourceBadge),
                       QString::fromStdString(settings.caption.toJson().dump())}
        .join(QLatin1Char('|'));
}

// With 48 frames, 1 turn and 4 seconds the preview runs at 12 frames a second; after 5 seconds f
// is 60, which wraps to frame 12.
int previewFrameIndex(double elapsed, int frameCount, double turns, double seconds)
{
    // Keeps the remainder below from dividing by zero.
    if (frameCount <= 0)
        return 0;
    const double e = std::isfinite(elapsed) && elapsed >= 0 ? elapsed : 0;
    const double t = turns >= 0.05 ? turns : 0.05;   // also when turns is not a number
    const double s = seconds >= 1 ? seconds : 1;     // also when seconds is not a number
    const double f = t * frameCount / s * e;
    // The constant is 2 to the power 63, the first double too large for long long; converting it
    // or anything above would be undefined.
    if (!std::isfinite(f) || f >= 9223372036854775808.0)
        return 0;
    const auto k = static_cast<long long>(std::floor(f));
    // No factor of f is negative, so k isn't either and the result lies between 0 and frameCount -
    // 1.
    return int(((k % frameCount) + frameCount) % frameCount);
}

double wholeSeconds(double value)
{
    // Rounds before limiting: 2.5 becomes 3, 1.2 becomes 1 and then 2, and 25 becomes 20.
    return std::clamp(std::round(value), 2.0, 20.0);
}

QString captionPreview(const core::GenerationJob& job, const ExportCaptionOptions& caption)
{
    // No line and an empty line are treated alike.
    const std::optional<QString> line = ExportCaption::text(job, caption);
    if (!line || line->isEmpty())
        return QStringLiteral("Nothing stamped. Pick any of the above to print it on the video.");
    return QStringLiteral("Along the top: ") + *line;
}

const std::array<CaptionChip, 8>& captionChips()
{
    // Each flag is a pointer to a member, so one loop can read or set any option through
    // options.*flag.
    static const std::array<CaptionChip, 8> chips{{
        {"Time", &ExportCaptionOptions::generationTime},
        {"Triangles", &ExportCaptionOptions::triangles},
        {"Textures", &ExportCaptionOptions::textureSize},
        {"File size", &ExportCaptionOptions::fileSize},
        {"Quality", &ExportCaptionOptions::preset},
        {"Seed", &ExportCaptionOptions::seed},
        {"Model", &ExportCaptionOptions::model},
        {"Device", &ExportCaptionOptions::device},
    }};
    return chips;
}

const std::array<QColor, 12>& backgroundPresets()
{
    // The size is declared in the header too. Removing a colour without lowering it would leave an
    // invalid default QColor at the end.
    static const std::array<QColor, 12> presets{
        QColor::fromRgbF(0, 0, 0),           QColor::fromRgbF(0.12f, 0.12f, 0.12f), QColor::fromRgbF(0.25f, 0.25f, 0.25f),
        QColor::fromRgbF(0.5f, 0.5f, 0.5f),  QColor::fromRgbF(0.85f, 0.85f, 0.85f), QColor::fromRgbF(1, 1, 1),
        QColor::fromRgbF(0.05f, 0.1f, 0.2f), QColor::fromRgbF(0.08f, 0.18f, 0.15f), QColor::fromRgbF(0.2f, 0.06f, 0.1f),
        QColor::fromRgbF(0.98f, 0.95f, 0.88f), QColor::fromRgbF(0.6f, 0.75f, 0.95f), QColor::fromRgbF(0.95f, 0.8f, 0.45f),
    };
    return presets;
}

} // namespace sculptory::ui::VideoSheetRules
