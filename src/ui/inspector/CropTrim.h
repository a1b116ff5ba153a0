#pragma once

#include "mesh/CropBox.h"

#include <optional>

namespace sculptory::ui::CropTrim {

// The numeric crop editor's view of one box side: the share of the model's extent along
// the side's axis by which that face has moved inwards (0 for the full box).

// The trim of a face; no box reads as the full box.
double fraction(const std::optional<mesh::CropBox>& box, int axis, bool low);

// The box with one face moved to trim `value` (clamped to 0…0.9), never closer than 0.05 to
// the opposite face of its axis; the other five coordinates stay.
mesh::CropBox withFraction(const std::optional<mesh::CropBox>& box, int axis, bool low, double value);

// The trim in whole percent, halves away from zero.
int percent(const std::optional<mesh::CropBox>& box, int axis, bool low);
mesh::CropBox withPercent(const std::optional<mesh::CropBox>& box, int axis, bool low, int percent);

} // namespace sculptory::ui::CropTrim
