#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

// The two marks an exported picture or clip can carry. Rectangles here have their origin at
// the picture's bottom-left corner with y growing upwards. Both overlays return a new
// picture, or the one passed in when they draw nothing; neither fails.
namespace sculptory::exporting {

namespace Watermark {

// The application's icon (a Qt resource), loaded once; null when it cannot be read.
QImage logo();

// Where the watermark goes on a picture of `width` × `height` pixels, and its parts.
struct Layout {
    double baseSize = 0;   // F
    double iconSize = 0;   // L, 0 without an icon
    QRectF rect;           // R, bottom-left coordinates
};
// Nothing for pictures of 64 pixels or less on a side.
std::optional<Layout> layout(int width, int height, bool withIcon);

// The icon and two lines ("Sculptory" over the web address) in the bottom-right corner, in
// black on a bright spot of the picture (mean luminance above 0.6), else in white.
QImage apply(const QImage& picture);

// The mean relative luminance (Rec. 709 weights) of the picture inside `rect`, with the
// premultiplication undone; none for an empty area or one that is (nearly) transparent.
std::optional<double> meanLuminance(const QImage& picture, const QRectF& rect);

} // namespace Watermark

namespace SourceBadge {

inline constexpr int kShownSources = 5;

// The tile size T of a picture of `width` × `height` pixels; the margin is 0.022 of the
// shorter side.
double tileSize(int width, int height);
double margin(int width, int height);

// The tile size the row of `sources` is drawn at: the tile size, or less when the row would
// not end a margin before the right edge, or before the watermark when `beforeWatermark`.
double fittedTileSize(int width, int height, const QList<QImage>& sources, bool beforeWatermark);

// Up to five rounded thumbnails of `sources` along the bottom-left corner (each photo's
// longer side is the tile size), with a "+N" chip for the rest. The row is made smaller
// rather than cut by the right edge or drawn under the watermark that `beforeWatermark`
// says will follow. The picture itself when there is no source or it is 128 pixels or
// less on a side.
QImage apply(const QImage& picture, const QList<QImage>& sources, bool beforeWatermark);

} // namespace SourceBadge

} // namespace sculptory::exporting
