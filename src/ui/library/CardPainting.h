#pragma once

// Drawing shared by the Library's cards, tiles and draft cards: the geometry of a card in a
// grid cell, status pills, tag chips, the round tile buttons and names with the search
// matches highlighted.

#include "ui/theme/Theme.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace sculptory::ui::library {

// Where the parts of a card lie inside its grid cell.
struct CardGeometry {
    static constexpr int kColumnGap = 18;
    static constexpr int kRowGap = 22;
    static constexpr double kAspect = 1.15;
    static constexpr int kButton = 26;
    static constexpr int kTextBlock = 8 + 18 + 2 + 16; // gap, name, gap, subtitle

    QRect card;     // the cell less its gaps
    QRect preview;  // the picture area
    QRect name;
    QRect subtitle;
    QRect moreButton;
    QRect exportButton;
    QRect rotateHint; // the arrows of a finished card whose turntable frames follow the pointer

    static CardGeometry inCell(const QRect& cell);
    // The height of a cell whose card is `cardWidth` wide.
    static int cellHeight(int cardWidth);
};

// A capsule with an icon and a text; returns its rectangle. `at` is its top-left corner.
QRect paintPill(QPainter& painter, QPoint at, const QString& text, const QString& symbol, ThemeColor tint,
                const QFont& base);
QSize pillSize(const QString& text, const QFont& base);
// A capsule with bold monospaced text (the "SIMULATED" chip).
QRect paintTagChip(QPainter& painter, QPoint at, const QString& text, ThemeColor color, const QFont& base);
// A round button face with an icon.
void paintTileButton(QPainter& painter, const QRect& rect, const QString& symbol, bool pressed = false);
// One line of text, cut with an ellipsis when too long, with each match of `query` marked
// (accent at 22 % behind, the deep accent on top).
void paintHighlightedText(QPainter& painter, const QRect& rect, const QString& text, const QString& query,
                          const QFont& font, const QColor& color);

} // namespace sculptory::ui::library
