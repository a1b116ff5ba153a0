/*
 * Converts between a crop box, whose faces run from 0 to 1 on each axis, and the inward trim of a
 * single face.
 */
#include "ui/inspector/CropTrim.h"

#include <algorithm>
#include <cmath>

namespace sculptory::ui::CropTrim {

double fraction(const std::optional<mesh::CropBox>& box, int axis, bool low)
{
    const mesh::CropBox b = box.value_or(mesh::CropBox::full());
    return low ? double(b.min[axis]) : double(1.0f - b.max[axis]);
}

mesh::CropBox withFraction(const std::optional<mesh::CropBox>& box, int axis, bool low, double value)
{
    // A value that is not a number fails both comparisons and counts as 0. With the high face at
    // 0.5, a low trim of 0.6 stops at 0.45, which keeps the 0.05 gap.
    const double t = value >= 0.9 ? 0.9 : (value >= 0 ? value : 0.0);
    mesh::CropBox b = box.value_or(mesh::CropBox::full());
    if (low)
        b.min[axis] = static_cast<float>(std::min(double(b.max[axis]) - 0.05, t));
    else
        b.max[axis] = static_cast<float>(std::max(1.0 - t, double(b.min[axis]) + 0.05));
    return b;
}

int percent(const std::optional<mesh::CropBox>& box, int axis, bool low)
{
    return static_cast<int>(std::round(fraction(box, axis, low) * 100.0));
}

mesh::CropBox withPercent(const std::optional<mesh::CropBox>& box, int axis, bool low, int percent)
{
    return withFraction(box, axis, low, double(std::clamp(percent, 0, 90)) / 100.0);
}

} // namespace sculptory::ui::CropTrim
