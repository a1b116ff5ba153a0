/*
 * Holds the clip page's wording and arithmetic as functions without state of their own, so the
 * same input gives the same text or number. The first part turns formats and video settings into
 * labels, a summary line and the state handed to the viewer. The second part, ClipPreviewRules,
 * serves the preview card: clipFraction turns elapsed time into a place in the loop, frameIndex
 * turns that into a frame, and dragPosition and playheadX convert between the track's pixels and
 * that same fraction.
 */
#include "ui/exportpanels/ClipRules.h"

#include "export/TurntableVideoExporter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sculptory::ui {

using exporting::VideoBackgroundStyle;
using exporting::VideoEasing;
using exporting::VideoLighting;
using exporting::VideoMotion;
using exporting::VideoResolution;

// clipFileFormatFromRaw compares against these strings, so changing one also changes what can be
// read back. The return after the switch covers a value outside the enum.
QString toRaw(ClipFileFormat format)
{
    switch (format) {
    case ClipFileFormat::mp4:
        return QStringLiteral("mp4");
    case ClipFileFormat::mov:
        return QStringLiteral("mov");
    case ClipFileFormat::gif:
        return QStringLiteral("gif");
    }
    return {};
}

// The match is exact and case-sensitive: "gif" is found, "GIF" gives nullopt. A format has to be
// listed in kAllClipFileFormats to be recognised.
std::optional<ClipFileFormat> clipFileFormatFromRaw(QStringView raw)
{
    for (const ClipFileFormat format : kAllClipFileFormats)
        if (raw == toRaw(format))
            return format;
    return std::nullopt;
}

QString pillText(ClipFileFormat format)
{
    return toRaw(format).toUpper();
}

// With mp4 picked, a transparent background gives "MOV" and any other gives "MP4"; mov and gif
// keep their own names.
QString summaryWord(ClipFileFormat format, VideoBackgroundStyle background)
{
    // The summary names what is written: a transparent clip is always a movie with alpha.
    if (format != ClipFileFormat::mp4)
        return pillText(format);
    return background == VideoBackgroundStyle::transparent ? QStringLiteral("MOV") : QStringLiteral("MP4");
}

QString renderTitle(ClipFileFormat format)
{
    return format == ClipFileFormat::gif ? QStringLiteral("Render GIF…") : QStringLiteral("Render Video…");
}

// Whole seconds are shown with the fraction cut off, so 4.7 reads as 4s.
QString clipSummary(ClipFileFormat format, const exporting::VideoExportSettings& settings)
{
    // A GIF is written smaller than the picked resolution: the summary names the file's own size.
    const QSize picked = exporting::pixelSize(settings.resolution);
    const QSize pixels = format == ClipFileFormat::gif
                             ? exporting::TurntableVideoExporter::gifSize(settings.exporterOptions({}, {}))
                             : picked;
    return QStringLiteral("%1 · %2×%3 · %4s")
        .arg(summaryWord(format, settings.background))
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(qint64(settings.seconds));
}

// Angles are in radians; 0.46 is about 26 degrees. isStartSelected compares against these same
// values.
const std::array<StartPreset, 4> kStartPresets{{
    {"Front", "Face on", 0.0f},
    {"3/4", "Hero", 0.46f},
    {"Side", "90°", std::numbers::pi_v<float> / 2},
    {"Back", "180°", std::numbers::pi_v<float>},
}};

// The tolerance of 0.01 radians, a little over half a degree, absorbs float rounding: 1.57 still
// selects "Side" at 1.5708. Full turns are not folded back, so an angle of 2π does not select
// "Front".
bool isStartSelected(const StartPreset& preset, float startAngle)
{
    return std::abs(startAngle - preset.radians) < 0.01f;
}

QString motionTitle(VideoMotion motion)
{
    switch (motion) {
    case VideoMotion::turntable:
        return QStringLiteral("Turntable");
    case VideoMotion::orbit:
        return QStringLiteral("Orbit");
    case VideoMotion::spiral:
        return QStringLiteral("Spiral");
    case VideoMotion::dolly:
        return QStringLiteral("Push in");
    case VideoMotion::path:
        return QStringLiteral("Path");
    }
    return {};
}

// Path has no symbol, so callers must cope with an empty name.
QString motionSymbol(VideoMotion motion)
{
    switch (motion) {
    case VideoMotion::turntable:
        return QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90");
    case VideoMotion::orbit:
        return QStringLiteral("globe");
    case VideoMotion::spiral:
        return QStringLiteral("tornado");
    case VideoMotion::dolly:
        return QStringLiteral("arrow.up.left.and.arrow.down.right");
    case VideoMotion::path:
        return {};
    }
    return {};
}

// Three sizes share "Square", and resolutionSubtitle gives "1080" for both a square and the
// portrait size, so title and subtitle are needed together to tell them apart.
QString resolutionTitle(VideoResolution resolution)
{
    switch (resolution) {
    case VideoResolution::square720:
    case VideoResolution::square1080:
    case VideoResolution::square1440:
        return QStringLiteral("Square");
    case VideoResolution::landscape1080:
        return QStringLiteral("Landscape");
    case VideoResolution::portrait1080:
        return QStringLiteral("Portrait");
    }
    return {};
}

QString resolutionSubtitle(VideoResolution resolution)
{
    switch (resolution) {
    case VideoResolution::square720:
        return QStringLiteral("720");
    case VideoResolution::square1080:
        return QStringLiteral("1080");
    case VideoResolution::square1440:
        return QStringLiteral("1440");
    case VideoResolution::landscape1080:
        return QStringLiteral("1080p");
    case VideoResolution::portrait1080:
        return QStringLiteral("1080");
    }
    return {};
}

QString lightingTitle(VideoLighting lighting)
{
    switch (lighting) {
    case VideoLighting::soft:
        return QStringLiteral("Soft");
    case VideoLighting::studio:
        return QStringLiteral("Studio");
    case VideoLighting::bright:
        return QStringLiteral("Bright");
    }
    return {};
}

// Any easing other than smooth is titled "Linear", so a new one would need its own case here.
QString easingTitle(VideoEasing easing)
{
    return easing == VideoEasing::smooth ? QStringLiteral("Smooth") : QStringLiteral("Linear");
}

QString backgroundName(VideoBackgroundStyle style)
{
    switch (style) {
    case VideoBackgroundStyle::studioDark:
        return QStringLiteral("Studio");
    case VideoBackgroundStyle::black:
        return QStringLiteral("Black");
    case VideoBackgroundStyle::white:
        return QStringLiteral("White");
    case VideoBackgroundStyle::custom:
        return QStringLiteral("Custom");
    case VideoBackgroundStyle::transparent:
        return QStringLiteral("None");
    }
    return {};
}

// The motion comes from the argument, not from the settings, and the keyframes are left empty
// whatever the motion is.
viewer::VideoScrubState scrubState(VideoMotion motion, const exporting::VideoExportSettings& settings, const QString& modelPath)
{
    viewer::VideoScrubState state;
    state.motion = motion;
    state.seconds = settings.seconds;
    state.clockwise = settings.clockwise;
    state.turns = settings.turns;
    state.startAngle = settings.startAngle;
    state.easing = settings.easing;
    state.keyframes = {};
    // A transparent clip gets a colour with zero alpha in place of the settings' background
    // colour, and isTransparent is set from the same test so that the two agree.
    state.background = settings.background == VideoBackgroundStyle::transparent ? scene::Color{0, 0, 0, 0}
                                                                                   : settings.backgroundColor();
    state.isTransparent = settings.background == VideoBackgroundStyle::transparent;
    state.lightingIntensity = exporting::lightingIntensity(settings.lighting);
    const QSize pixels = exporting::pixelSize(settings.resolution);
    // Converted to double before dividing; whole-number division would turn 1920 by 1080 into 1.
    state.aspect = double(pixels.width()) / double(pixels.height());
    state.modelPath = modelPath;
    return state;
}

namespace ClipPreviewRules {

// A held clip returns its position untouched. A playing one wraps at its length: 6 s into a 4 s
// clip is 1.5 loops, which gives 0.5. The length is at least one second, which also avoids
// dividing by zero; togglePlaying uses the same floor to undo this sum.
double clipFraction(bool playing, double position, double elapsedSeconds, double seconds)
{
    if (!playing)
        return position;
    const double length = std::max(seconds, 1.0);
    return std::fmod(elapsedSeconds / length, 1.0);
}

// The frames are run through once per turn: with 24 frames and 2 turns, a fraction of 0.75 gives
// 36, which wraps to frame 12. Turns are held to at least 0.05, so zero turns still move a little.
int frameIndex(double fraction, int frameCount, double turns)
{
    if (frameCount < 1)
        return 0;
    const auto i = static_cast<long long>(std::floor(fraction * frameCount * std::max(turns, 0.05)));
    const long long n = frameCount;
    // In C++ the remainder of a negative number is negative, so n is added and the remainder taken
    // again: -1 of 24 becomes 23.
    return int(((i % n) + n) % n);
}

// Picks up to kFilmstripMax indices spread evenly from frame 0. Multiplying before dividing keeps
// the spread even: 10 picks from 24 frames give 0, 2, 4, 7 and so on up to 21. Since j stays below
// k, each index is below frameCount.
std::vector<int> filmstripIndices(int frameCount)
{
    std::vector<int> indices;
    if (frameCount <= 0)
        return indices;
    const int k = std::min(frameCount, kFilmstripMax);
    for (int j = 0; j < k; ++j)
        indices.push_back(j * frameCount / k);
    return indices;
}

// Seconds are rounded down and padded to two digits, so 3.9 reads 0:03; negative values read 0:00.
QString timeText(double seconds)
{
    return QStringLiteral("0:%1").arg(qint64(std::floor(std::max(seconds, 0.0))), 2, 10, QLatin1Char('0'));
}

double dragPosition(double x, double width)
{
    return std::clamp(x / std::max(width, 1.0), 0.0, 0.999);
}

// Returns the left edge of a playhead 2 points wide, centred on the position and kept inside the
// track: at a width of 200, 0.5 gives 99, 0 gives 0 and 0.999 gives 198. The limit at 0 is applied
// last, so a track narrower than 2 does not give a negative place.
double playheadX(double fraction, double width)
{
    return std::max(0.0, std::min(width * fraction - 1, width - 2));
}

} // namespace ClipPreviewRules

} // namespace sculptory::ui
