#pragma once

#include "ui/theme/Theme.h"

#include <QIcon>
#include <QString>

namespace sculptory::ui {

// Every icon of the application comes from the Material Icons font, drawn by ligature name in
// a theme colour. Views name icons by the symbol names used across the application
// ("externaldrive", "plus", ...); the table maps each to its Material icon.
namespace Icons {

// The Material ligature for a symbol name; empty for a name the table does not know.
QString materialName(const QString& symbol);

// The symbol names the table knows.
QStringList knownSymbols();

// The icon font's family once it is loaded; empty when the font is not installed.
QString fontFamily();

// An icon drawing `symbol` in `color` of the appearance in effect when it is painted (so it
// follows a change of appearance). Disabled icons are drawn in the tertiary ink.
QIcon icon(const QString& symbol, ThemeColor color = ThemeColor::inkSecondary);

} // namespace Icons

} // namespace sculptory::ui
