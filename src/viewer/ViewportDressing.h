#pragma once

#include "mesh/CropBox.h"
#include "render/RenderFrame.h"
#include "render/ViewerLighting.h"

#include "scene/Color.h"
#include "scene/Geometry.h"
#include "scene/Material.h"
#include "scene/Scene.h"

#include <optional>

namespace sculptory::viewer {

// What the viewport adds to a loaded scene for a look: the key and fill lights, the ground
// grid, the shadow-catching floor and the crop preview, each a direct child of the root
// named as in ViewportNodes. Every function takes the model's box from modelBoundingBox,
// measured once when the model was loaded, so none of them measures the others' nodes.
namespace ViewportDressing {

// The colour behind the model, of the floor and that picks the wireframe's line colour: the
// preview background when given, else the look's background, else by the appearance.
scene::Color resolvedBackground(const render::ViewerLighting& lighting, std::optional<scene::Color> previewBackground,
                                bool dark);

// Key light (directional, Kelvin colour, by azimuth and elevation) and ambient fill, with
// exposure 2^EV and the preview's lighting scale on both.
void applyLights(scene::Scene& scene, const render::ViewerLighting& lighting, std::optional<double> lightingScale);

// The sky that lights the model and what stands behind it.
render::SceneEnvironment environment(const render::ViewerLighting& lighting,
                                     std::optional<scene::Color> previewBackground, const scene::Color& background);

// Removes the grid and, when the look asks for one, builds a 12 × 12 grid 3.2 model radii
// wide at the model's lowest point.
void applyGroundGrid(scene::Scene& scene, const render::ViewerLighting& lighting,
                     const std::optional<scene::Geometry::Bounds>& modelBox);

// Turns the floor and the key light's shadow on or off. The floor lies at the model's lowest
// point in the background's colour, so only the shadow it catches stands out.
void applyGroundShadow(scene::Scene& scene, bool groundShadow, const render::ViewerLighting& lighting,
                       const scene::Color& background, const std::optional<scene::Geometry::Bounds>& modelBox);

// The crop preview: an outline of the box and hatched slabs over the parts a cut removes,
// in the model's box (the same box the cut normalises by). Nothing without a crop box.
void applyCropOverlay(scene::Scene& scene, const std::optional<mesh::CropBox>& cropBox,
                      const std::optional<scene::Geometry::Bounds>& modelBox);

// The one striped material shared by every hatched slab.
scene::MaterialPtr hatchMaterial();

// The lowest model point for the floor and grid; 0 for a scene without a model.
float floorLevel(const std::optional<scene::Geometry::Bounds>& modelBox);

} // namespace ViewportDressing

} // namespace sculptory::viewer
