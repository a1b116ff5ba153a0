#pragma once

#include "ui/theme/Theme.h"

#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace sculptory::ui {

// Every icon of the application comes from the Material Icons font, drawn by ligature name in
// a theme colour. Views name icons by the symbol names used across the application
// ("externaldrive", "plus", ...); the table maps each to its Material icon.
namespace Icons {

// The Material ligature for a symbol name; empty for a name the table does not know.
QString materialName(const QString& symbol);

// The symbol names the table knows.
QStringList knownSymbols();

// The icon font's family once it is loaded; empty when the font is not installed. The first
// call registers the font with Qt: make it before the first text is drawn (Theme::applyTo does).
QString fontFamily();

// Draws `symbol` in the painter's pen, the icon font at `pixelSize` pixels, centred in `rect`:
// the pixels of painter->drawText(rect, Qt::AlignCenter, materialName(symbol)) with that font
// set, at a small part of the cost (the ligature is laid out once per size, not every time).
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, int pixelSize);

// An icon drawing `symbol` in `color` of the appearance in effect when it is painted (so it
// follows a change of appearance). Disabled icons are drawn in the tertiary ink.
QIcon icon(const QString& symbol, ThemeColor color = ThemeColor::inkSecondary);

} // namespace Icons

} // namespace sculptory::ui
