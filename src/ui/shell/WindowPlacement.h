#pragma once

class QWidget;

namespace sculptory::ui {

// Makes `window` (a top-level window about to be shown) fit on the screen of `anchor`,
// shrinking it where that screen is smaller, and centres it over `anchor`; without an anchor,
// on its own screen. Room is left for the window manager's title bar.
void placeOnScreen(QWidget& window, const QWidget* anchor);

// Whether the whole of `window`'s frame lies on one screen.
bool isFullyOnScreen(const QWidget& window);

} // namespace sculptory::ui
