#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <Qt>

class QWidget;

// Where the application's own windows go on the desktop. The rules work on frames (a window
// with its title bar and borders) in global coordinates; a screen's available area leaves out
// its panels and docks.
namespace sculptory::ui::WindowPlacement {

// The top-left corner of a frame of `frameSize` in the top-trailing corner of `available`
// (top right, or top left for a right-to-left layout), `margin` in from both edges.
QPoint topTrailing(const QRect& available, const QSize& frameSize, int margin, Qt::LayoutDirection direction);

// The top-left corner of `frame` moved the least so that all of it lies inside `available`;
// a frame larger than the area keeps its top (and leading) edge inside.
QPoint keptInside(const QRect& frame, const QRect& available, Qt::LayoutDirection direction = Qt::LeftToRight);

// Puts top-level `window` in the top-trailing corner of the screen that shows `anchor`.
// Before a window is first shown the desktop has not yet framed it: `anchor`'s frame
// margins stand in for its own.
void placeTopTrailing(QWidget& window, const QWidget& anchor, int margin);

// Moves top-level `window` back inside the available area of its screen when part of it
// lies outside (the screen it was on may be gone, or smaller now).
void keepOnScreen(QWidget& window);

// Makes `window` (a top-level window about to be shown) fit on the screen of `anchor`,
// shrinking it where that screen is smaller, and centres it over `anchor`; without an anchor,
// on its own screen. Room is left for the window manager's title bar.
void placeOnScreen(QWidget& window, const QWidget* anchor);

// The largest size up to `wanted` whose frame (`frame` around it) fits in `available`.
QSize fittedSize(const QSize& wanted, const QRect& available, const QMargins& frame);

// Makes top-level `window` fit the available area of the screen it opens on, with its frame:
// shrinks it (and its minimum size, where the screen is smaller than that) and moves it inside.
// Before the desktop has framed it, a usual title bar and border stand in for the frame.
void fitOnScreen(QWidget& window);

// Whether the whole of `window`'s frame lies on one screen.
bool isFullyOnScreen(const QWidget& window);

} // namespace sculptory::ui::WindowPlacement
