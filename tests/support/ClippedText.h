#pragma once

// What a person would find cut off: every visible text control under a widget whose text does
// not fit the room it was given.

#include <QStringList>

class QWidget;

namespace sculptory::testing {

// One line per clipped text: the control's name (or class), its text and why it is clipped.
// Looks at labels (a single line wider than the label, wrapped text taller than it), the
// theme's buttons and segmented controls (text drawn shrunk past its limit or cut with an
// ellipsis) and the other buttons (text wider than the button).
QStringList clippedTexts(const QWidget& root);

} // namespace sculptory::testing
