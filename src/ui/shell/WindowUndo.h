#pragma once

class QUndoGroup;
class QWidget;

namespace sculptory::ui {

// How the window's Edit › Undo (Ctrl+Z) reaches the undo steps of the view on screen: a view
// with steps of its own (the result screen's crops) offers its undo group, and the window undoes
// in the group of the visible view that offered one. The views stay apart from the window frame.
void offerUndo(QWidget* view, QUndoGroup* group);
// The undo group of the visible view under `root`, if one offered its steps.
QUndoGroup* shownUndo(const QWidget* root);

} // namespace sculptory::ui
