#pragma once

namespace sculptory::ui {

// Fills the utility area's view slots: first the Activity window and the widgets around it,
// then the smaller windows.
void installUtilityViews();
void installActivityViews();
void installUtilityWindows();

} // namespace sculptory::ui
