#pragma once

#include "core/GenerationJob.h"

#include <QString>

namespace sculptory::ui::ResultTexts {

// The summary under the viewer: "SIMULATED", the mesh figures, the engine and, for a
// generated job, preset, run time and seed (no seed for Photo Scan), joined by " · ".
QString metadataText(const core::GenerationJob& job);

// The label of a version by its folder: "Retopology (quads)", "Web/App", "AR/USDZ",
// "High Quality", else "This version".
QString versionLabel(const QString& versionPath);

// "Fast", "Balanced", "High Quality".
QString presetText(core::GenerationPreset preset);

// A simulated job's summary and banner.
bool isMock(const core::GenerationJob& job);

} // namespace sculptory::ui::ResultTexts
