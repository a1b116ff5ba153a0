#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace sculptory::ui {

// The icon font (Icons::fontFamily()) at `pixelSize` pixels, as the icons draw with it.
QFont ligatureFont(int pixelSize);

// Draws one ligature of the icon font at `pixelSize` pixels, centred in `rect`, in the
// painter's pen: the same pixels as painter->drawText(rect, Qt::AlignCenter, ligature) with
// ligatureFont(pixelSize), without laying the word out again. Laying out a ligature name is a
// HarfBuzz pass over the font's thousands of ligatures, so each (ligature, size) is shaped once
// per thread and only its glyphs and line box are kept. Any thread may paint: icons are
// painted into images off the GUI thread too.
void paintLigature(QPainter& painter, const QRectF& rect, const QString& ligature, int pixelSize);

} // namespace sculptory::ui
