#pragma once

#include <QString>

class QAction;
class QMenu;

namespace sculptory::ui {

// Opens a titled section in `menu`: a separator after earlier items, then the title in small
// secondary text, an item that is never chosen. (The application's style sheet draws a
// menu's separators itself and would drop the title of QMenu::addSection.) The returned
// action carries the title as its text.
QAction* addMenuSection(QMenu& menu, const QString& title);

} // namespace sculptory::ui
