#pragma once

#include <QtGlobal>

class QPainter;
class QRectF;

namespace sculptory::ui {

// The device pixel scale at which `painter` lays `rect` on whole device pixels through nothing
// but a uniform scale and a shift; 0 otherwise. Where it is not 0, a picture made once at that
// scale and copied there gives the pixels that painting in place would.
qreal wholePixelScale(const QPainter& painter, const QRectF& rect);

// Qt's raster engine hands every fill taller than 96 device rows to its thread pool in pieces
// of 64 rows, whatever its width. For a fill of a few thousand pixels (a scroll bar, a card's
// picture area) waking the pool costs more than the pixels, and before the first frame it
// also creates the pool's threads. A fill of at most this many device rows stays on the
// painting thread.
constexpr int kRowsFilledInPlace = 64;

// Whether the caller runs on the application's GUI thread, where the pictures and fonts the
// views keep from one paint to the next live.
bool onGuiThread();

} // namespace sculptory::ui
