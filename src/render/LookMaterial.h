#pragma once

#include "render/PreviewMode.h"

#include "scene/Color.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <optional>

namespace sculptory::render {

// Turns every material of a model into the material of one render mode: the model's own
// textures, a wireframe, clay, glass, mirror chrome, gold, normals as colour, an additive
// x-ray or four-step toon shading. Materials are changed in place: a mode that sets the base
// colour replaces the texture, and a later textured call can only keep what is still there
// (the viewer reloads the file to get the model's own look back).
namespace LookMaterial {

// `background` is the colour behind the model, which picks light or dark wireframe lines;
// nothing stands for a colour that cannot be expressed in sRGB (dark lines). The texture
// brightness scales the base colour in the textured mode.
void apply(PreviewMode mode, scene::Scene& scene, std::optional<scene::Color> background, double textureBrightness);

// The same for one node (nothing for a node without geometry or materials).
void applyToNode(PreviewMode mode, scene::Node& node, std::optional<scene::Color> background,
                 double textureBrightness);

} // namespace LookMaterial

} // namespace sculptory::render
