#pragma once

namespace sculptory::ui::settings {

// Registers the General, Generation, Storage, Performance and Advanced panes.
void registerPreferencePanes();

} // namespace sculptory::ui::settings
