#pragma once

// The models the showcase turns: small sculptures modelled in code from a few shapes (blobs,
// turned profiles and tubes) with stone, clay, bronze, marble and glazed materials, one per
// gallery example. They are ours, so the showcase ships no pictures or models of others.

#include "scene/Scene.h"

#include <QString>

#include <optional>

namespace sculptory::ui::showcase {

// Raised whenever a model's shape or material changes, so pictures cached on disk from an
// older model are drawn again.
inline constexpr int kShowcaseModelsVersion = 1;

// The model of the gallery example `key`, standing on y = 0 and centred on the y axis, or
// nothing for a key the gallery does not have.
std::optional<scene::Scene> makeShowcaseModel(const QString& key);

} // namespace sculptory::ui::showcase
