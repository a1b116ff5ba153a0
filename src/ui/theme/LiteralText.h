#pragma once

// Qt reads an "&" in the text of a button, a menu entry or action, a tab or a group box as the
// mark of a keyboard mnemonic: it hides the "&" and underlines the character after it, so
// "Delete Generation & Files…" would show as "Delete Generation  Files…" with a line under
// the space. Every such text the application sets goes through literalText() first, and then
// reads as it is written. Two kinds of text keep theirs: the menu bar's own titles ("&Edit"),
// whose mnemonics are meant, and the texts of widgets that draw their own text (the theme's
// buttons, pills and segments, and the other buttons drawn by the views), which Qt never
// reads for mnemonics.

#include <QString>

namespace sculptory::ui {

// `text` with every "&" doubled, which Qt shows as one "&".
QString literalText(const QString& text);

} // namespace sculptory::ui
