#pragma once

#include "render/RenderFrame.h"

#include "scene/Scene.h"

#include <QImage>

// The neutral lighting of offscreen pictures: the studio sky as image-based lighting, a key
// light from the upper left and an ambient fill. Neither light casts shadows.
namespace sculptory::exporting::StudioEnvironment {

inline constexpr double kKeyIntensity = 800;
inline constexpr double kFillIntensity = 150;
// (−40°, 315°, 0) as Euler angles in radians.
inline constexpr float kKeyEulerX = -0.6981317007977318f;
inline constexpr float kKeyEulerY = 5.497787143782138f;

// The studio sky picture (shared, made once); null when it cannot be made.
QImage image();

// Adds the key and fill lights to the scene's root (scaled by `intensity`) and, when the
// sky picture can be made, lights `environment` with it at `intensity`. Backgrounds and
// materials are left alone.
void apply(scene::Scene& scene, render::SceneEnvironment& environment, double intensity);

} // namespace sculptory::exporting::StudioEnvironment
