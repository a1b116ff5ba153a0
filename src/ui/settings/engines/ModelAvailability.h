#pragma once

// Whether an engine can run here is the application's one rule; the engine views name it here.

#include "app/ModelAvailability.h"

namespace sculptory::ui::settings {

using app::availability;
using app::ModelAvailability;

} // namespace sculptory::ui::settings
