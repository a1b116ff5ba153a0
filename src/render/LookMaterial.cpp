#include "render/LookMaterial.h"

#include "render/ShaderModifiers.h"

namespace sculptory::render::LookMaterial {

namespace {

using scene::Color;
using scene::Material;

constexpr Color kClay{0.84f, 0.82f, 0.79f, 1};
constexpr Color kLightLines{0.86f, 0.87f, 0.91f, 1};
constexpr Color kDarkLines{0.14f, 0.14f, 0.16f, 1};

// What every mode starts from.
void reset(Material& material)
{
    material.lightingModel = Material::LightingModel::physicallyBased;
    material.transparency = 1.0f;
    material.transparencyMode = Material::TransparencyMode::aOne;
    material.blendMode = Material::BlendMode::alpha;
    material.writesToDepthBuffer = true;
    material.shaderModifiers.clear();
    material.emission.contents = Color::black();
    material.diffuse.intensity = 1.0f;
    material.doubleSided = true;
}

void setSurface(Material& material, Color color, float metalness, float roughness)
{
    material.diffuse.contents = color;
    material.metalness.contents = metalness;
    material.roughness.contents = roughness;
}

bool isDarkBackground(std::optional<Color> background)
{
    if (!background)
        return false;
    return 0.299 * background->r + 0.587 * background->g + 0.114 * background->b < 0.5;
}

void applyMode(PreviewMode mode, Material& material, const scene::Geometry& geometry, std::optional<Color> background,
               double textureBrightness)
{
    using Fill = Material::FillMode;
    material.fillMode = mode == PreviewMode::wireframe ? Fill::lines : Fill::fill;
    switch (mode) {
    case PreviewMode::textured:
        material.diffuse.intensity = float(textureBrightness);
        if (material.diffuse.isImage())
            return;
        material.metalness.contents = 0.0f;
        material.roughness.contents = 0.7f;
        // Vertex colours show as they are; a model with neither colours nor a texture is clay.
        if (!geometry.firstSource(scene::GeometrySource::Semantic::color))
            material.diffuse.contents = kClay;
        return;
    case PreviewMode::wireframe:
        material.lightingModel = Material::LightingModel::constant;
        material.diffuse.contents = isDarkBackground(background) ? kLightLines : kDarkLines;
        return;
    case PreviewMode::clay: setSurface(material, kClay, 0.0f, 0.7f); return;
    case PreviewMode::glass:
        setSurface(material, {0.85f, 0.92f, 0.96f, 1}, 0.0f, 0.04f);
        material.transparency = 0.35f;
        material.transparencyMode = Material::TransparencyMode::dualLayer;
        material.specular.contents = Color::white();
        return;
    case PreviewMode::mirror: setSurface(material, {0.95f, 0.95f, 0.95f, 1}, 1.0f, 0.03f); return;
    case PreviewMode::gold: setSurface(material, {1.0f, 0.78f, 0.34f, 1}, 1.0f, 0.28f); return;
    case PreviewMode::normals:
        material.lightingModel = Material::LightingModel::constant;
        material.shaderModifiers[Material::ShaderEntryPoint::fragment] = QString::fromLatin1(ShaderModifiers::kNormalsAsColor);
        return;
    case PreviewMode::xray:
        material.lightingModel = Material::LightingModel::constant;
        material.diffuse.contents = Color{0.4f, 0.8f, 1.0f, 1};
        material.blendMode = Material::BlendMode::add;
        material.transparency = 0.5f;
        material.writesToDepthBuffer = false;
        return;
    case PreviewMode::toon:
        material.shaderModifiers[Material::ShaderEntryPoint::fragment] = QString::fromLatin1(ShaderModifiers::kToonSteps);
        return;
    }
}

} // namespace

void applyToNode(PreviewMode mode, scene::Node& node, std::optional<Color> background, double textureBrightness)
{
    if (!node.geometry || node.geometry->materials.empty())
        return;
    for (const auto& material : node.geometry->materials) {
        if (!material)
            continue;
        reset(*material);
        applyMode(mode, *material, *node.geometry, background, textureBrightness);
    }
}

void apply(PreviewMode mode, scene::Scene& scene, std::optional<Color> background, double textureBrightness)
{
    scene.rootNode().forEach(
        [&](scene::Node& node) { applyToNode(mode, node, background, textureBrightness); });
}

} // namespace sculptory::render::LookMaterial
