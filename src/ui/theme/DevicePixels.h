#pragma once

#include <QtGlobal>

class QPainter;
class QRectF;

namespace sculptory::ui {

// The device pixel scale at which `painter` lays `rect` on whole device pixels through nothing
// but a uniform scale and a shift; 0 otherwise. Where it is not 0, a picture made once at that
// scale and copied there gives the pixels that painting in place would.
qreal wholePixelScale(const QPainter& painter, const QRectF& rect);

// Whether the caller runs on the application's GUI thread, where the pictures and fonts the
// views keep from one paint to the next live.
bool onGuiThread();

} // namespace sculptory::ui
