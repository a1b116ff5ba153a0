/*
 * Fills three slots of a new material; the others keep MaterialProperty's own defaults.
 */
#include "scene/Material.h"

namespace sculptory::scene {

Material::Material()
{
    diffuse.contents = Color::white();
    metalness.contents = 0.0f;
    roughness.contents = 1.0f;
}

} // namespace sculptory::scene
