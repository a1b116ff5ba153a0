#pragma once

#include "core/GenerationJob.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace sculptory::ui::ResultTexts {

// The summary under the viewer: "SIMULATED", the mesh figures, the engine and, for a
// generated job, preset, run time and seed (no seed for Photo Scan), joined by " · ".
// While a version is shown, the mesh figures are that version's where its record knows them
// (`shownTriangles`, `shownBytes`), so a simplified model does not read as the original.
QString metadataText(const core::GenerationJob& job, std::optional<std::int64_t> shownTriangles = std::nullopt,
                     std::optional<std::int64_t> shownBytes = std::nullopt);

// The label of a version by its folder: "Retopology (quads)", "Web/App", "AR/USDZ",
// "High Quality", else "This version".
QString versionLabel(const QString& versionPath);

// "Fast", "Balanced", "High Quality".
QString presetText(core::GenerationPreset preset);

// A simulated job's summary and banner.
bool isMock(const core::GenerationJob& job);

} // namespace sculptory::ui::ResultTexts
