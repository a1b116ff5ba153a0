#pragma once

// What a person reads where Qt takes "&" for a keyboard mnemonic: on the buttons Qt's style
// draws, the entries of menus, the buttons of message boxes, the tabs of tab bars and the
// titles of group boxes. A text set there without literalText() loses its "&".

#include <QStringList>

class QWidget;

namespace sculptory::testing {

// `text` as Qt shows it there: "&&" as "&", any other "&" left out (it only marks the
// character after it).
QString mnemonicShown(const QString& text);

// One line per text under `root` (`root` itself, its child widgets, every menu among them and
// the actions of those menus and of the widgets) whose shown form loses an "&": the control,
// its text and what it shows instead. Hidden controls and closed menus count too, since each
// shows its text when it opens. The menu bar's own titles keep their mnemonics and are left
// out, and so are the buttons that draw their own text.
QStringList eatenAmpersands(const QWidget& root);

// The same over every top-level window of the application, open menus and message boxes among
// them.
QStringList eatenAmpersandsInOpenWindows();

} // namespace sculptory::testing
