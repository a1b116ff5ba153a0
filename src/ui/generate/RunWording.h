#pragma once

#include "core/GenerationEnums.h"

#include <QString>

// Names and numbers as the generate card and the run stages write them.
namespace sculptory::ui::RunWording {

// An engine's name up to its first "(", with spaces and tabs trimmed from both ends; a name
// without "(" is used whole and untrimmed ("TripoSG (Sharp geometry + texture)" gives "TripoSG").
QString shortEngineName(const QString& name);

// The title of a stage: "Preparing photo", "Loading the engine", "Building shape", "Refining
// shape", "Painting texture", "Finishing", "Done".
QString stageTitle(core::GenerationStage stage);

// "Fast", "Balanced" or "High".
QString presetTitle(core::GenerationPreset preset);

// Whole minutes without upper bound, then seconds 00–59 ("0:07", "75:03"); the time is
// truncated to whole seconds.
QString minutesAndSeconds(double seconds);

// Engines that make a shape without a texture.
bool isShapeOnly(core::EngineKind kind);

// What the engine puts on the model's surface, said after its tagline: "Shape only, no
// texture." (a shape-only engine, or the texture switched off), "Colours the model from your
// photos." (Photo Scan, which colours the points of its mesh and paints no texture image) or
// "Paints texture from your photo.".
QString surfaceSentence(core::EngineKind kind, bool textureOff);

// Engines whose runs have a quality preset.
bool hasPresets(core::EngineKind kind);

} // namespace sculptory::ui::RunWording
