#pragma once

class QAbstractButton;

namespace sculptory::ui {

// Return and Enter press `button` from anywhere in its window, the way a sheet's main action
// answers them, whichever control has the focus (a field, a card, another button). A hidden
// or disabled button is not pressed, so a page that is not shown never answers.
void bindReturnKey(QAbstractButton* button);

} // namespace sculptory::ui
