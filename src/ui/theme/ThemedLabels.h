#pragma once

#include "ui/theme/Theme.h"

#include <QFont>

class QLabel;
class QWidget;

namespace sculptory::ui {

// A label drawn in one theme colour at a point size, following changes of appearance.
QLabel* themedLabel(const QString& text, qreal pointSize, ThemeColor color, QFont::Weight weight = QFont::Normal,
                    QWidget* parent = nullptr);
// A label showing one symbol in a theme colour, `side` points square, drawn afresh at each
// paint so that it follows changes of appearance.
QLabel* iconLabel(const QString& symbol, ThemeColor color, int side, QWidget* parent = nullptr);
// Gives an existing label a theme colour that follows changes of appearance.
void setThemeColor(QLabel* label, ThemeColor color);

} // namespace sculptory::ui
