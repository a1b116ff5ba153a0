#pragma once

#include <algorithm>
#include <cmath>

namespace sculptory::app {

// Percentages the monitors show: rounded to the nearest integer with halves away from zero
// and kept within 0 … 100. A value that is not a number reads as 0.
inline int clampedPercent(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::round(value), 0.0, 100.0));
}

} // namespace sculptory::app
