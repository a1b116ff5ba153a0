#pragma once

// How the showcase's turntables play: the frame follows the wall clock at 20 frames a second,
// so every turntable showing one example shows the same frame at the same instant.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QtGlobal>

class QPainter;

namespace sculptory::ui::showcase {

struct ShowcaseExample;
class ShowcaseImageCache;

inline constexpr int kShowcaseFramesPerSecond = 20;
inline constexpr int kShowcaseFrameIntervalMs = 1000 / kShowcaseFramesPerSecond;
inline constexpr int kShowcaseAdvanceIntervalMs = 5000;

// trunc(t × 20) mod `frameCount`, t in seconds. (Counting from 1970 or from 2001 gives the
// same frame: the 978,307,200 seconds between them are a whole number of 3.6-second turns.)
int showcaseFrameAt(qint64 msecsSinceEpoch, int frameCount = 72);

// The dark colour behind the turning models, in the tiles and in the pictures themselves.
QColor showcaseViewportColour();

// The pixel side of the square pictures a view shows in `logicalSide` points.
int showcasePictureSide(double logicalSide, double devicePixelRatio);

// Draws the turning model of `example` at `msecsSinceEpoch`, scaled to fit and centred in
// `area`, its pictures `side` pixels square. While the turn is being prepared a faint ring
// fills as the pictures arrive; a picture that cannot be made leaves the area empty.
void paintTurntable(QPainter& painter, const QRectF& area, const ShowcaseExample& example, ShowcaseImageCache& cache,
                    int side, qint64 msecsSinceEpoch);

// Draws `picture` scaled to fit and centred in `area`; false when there is none.
bool paintFitted(QPainter& painter, const QRectF& area, const QImage& picture);

} // namespace sculptory::ui::showcase
