#pragma once

#include "core/MemoryMode.h"

#include <QString>

// The one-sentence explanation under each choice of the memory-mode setting.
namespace sculptory::app::MemoryModeBudget {

// The memory this computer recommends for one piece of heavy graphics work: three quarters
// of its physical memory, in GB of 2^30 bytes.
double recommendedGB();

// `recommendedGB` as above, or another figure (tests).
QString detail(core::MemoryMode mode, double recommendedGB);

} // namespace sculptory::app::MemoryModeBudget
