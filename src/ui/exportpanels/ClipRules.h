#pragma once

#include "export/VideoExportSettings.h"
#include "viewer/VideoScrubState.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// The rules of the Video page that need no window: the file-format pills, the summary line,
// the start presets, the clip description the sheet's viewer follows, and the arithmetic of
// the clip preview (loop position, frame index, filmstrip, time labels, scrub track).
namespace sculptory::ui {

enum class ClipFileFormat { mp4, mov, gif };

inline constexpr std::array kAllClipFileFormats{ClipFileFormat::mp4, ClipFileFormat::mov, ClipFileFormat::gif};

QString toRaw(ClipFileFormat format);
std::optional<ClipFileFormat> clipFileFormatFromRaw(QStringView raw);
// "MP4", "MOV", "GIF".
QString pillText(ClipFileFormat format);
// The word the summary names, which is what the exporter writes: "MOV" (a movie with alpha)
// on the None background, "MP4" on any other, whichever of the two is picked; "GIF".
QString summaryWord(ClipFileFormat format, exporting::VideoBackgroundStyle background);
QString renderTitle(ClipFileFormat format);
// "MP4 · 1080×1080 · 4s"; a GIF names the smaller size it is written at ("GIF · 640×640 · 4s").
QString clipSummary(ClipFileFormat format, const exporting::VideoExportSettings& settings);

struct StartPreset {
    const char* title;
    const char* subtitle;
    float radians;
};
extern const std::array<StartPreset, 4> kStartPresets;
bool isStartSelected(const StartPreset& preset, float startAngle);

// The clip lengths offered, in seconds.
inline constexpr std::array kClipLengths{2, 4, 6, 8, 10, 15, 20};

// The motions offered (every one but the camera path), their titles and symbols.
inline constexpr std::array kOfferedMotions{exporting::VideoMotion::turntable, exporting::VideoMotion::orbit,
                                            exporting::VideoMotion::spiral, exporting::VideoMotion::dolly};
QString motionTitle(exporting::VideoMotion motion);
QString motionSymbol(exporting::VideoMotion motion);
QString resolutionTitle(exporting::VideoResolution resolution);
QString resolutionSubtitle(exporting::VideoResolution resolution);
QString lightingTitle(exporting::VideoLighting lighting);
QString easingTitle(exporting::VideoEasing easing);
QString backgroundName(exporting::VideoBackgroundStyle style);

// The clip as the sheet's viewer takes it: motion, timing, background, lighting and aspect.
viewer::VideoScrubState scrubState(exporting::VideoMotion motion, const exporting::VideoExportSettings& settings,
                                   const QString& modelPath);

namespace ClipPreviewRules {

inline constexpr int kFrames = 90;
inline constexpr double kLongSide = 520;
inline constexpr int kDebounceMs = 160;
inline constexpr int kFilmstripMax = 8;

// Where the clip stands: the held position while paused, else the loop position `elapsed`
// seconds after its start (a clip shorter than 1 s plays as 1 s).
double clipFraction(bool playing, double position, double elapsedSeconds, double seconds);
int frameIndex(double fraction, int frameCount, double turns);
// The preview frames the filmstrip shows: at most 8, spread evenly.
std::vector<int> filmstripIndices(int frameCount);
// "0:09".
QString timeText(double seconds);
// A drag at `x` on a track `width` wide: 0 … 0.999.
double dragPosition(double x, double width);
// The left edge of the 2-point playhead.
double playheadX(double fraction, double width);

} // namespace ClipPreviewRules

} // namespace sculptory::ui
