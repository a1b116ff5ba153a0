#include "render/LookMaterial.h"

#include "render/ShaderModifiers.h"

namespace sculptory::render::LookMaterial {

namespace {

using scene::Color;
using scene::Material;

constexpr Color kClay{0.84f, 0.82f, 0.79f, 1};
constexpr Color kLightLines{0.86f, 0.87f, 0.91f, 1};
constexpr Color kDarkLines{0.14f, 0.14f, 0.16f, 1};
// X-ray and glass glow over dark backgrounds; over light ones they take a deeper tint of the
// same hue, blended rather than added, so that they do not fade into the white.
constexpr Color kXRayGlow{0.4f, 0.8f, 1.0f, 1};
constexpr Color kXRayInk{0.05f, 0.3f, 0.6f, 1};
constexpr Color kClearGlass{0.85f, 0.92f, 0.96f, 1};
constexpr Color kTintedGlass{0.25f, 0.42f, 0.52f, 1};

// What every mode starts from. The switches a model's file sets (unlit, opaque or cut-out
// alpha, sidedness) stay: the textured look shows them as the file says, and the other looks
// set what they need.
void reset(Material& material)
{
    material.transparency = 1.0f;
    material.transparencyMode = Material::TransparencyMode::aOne;
    if (material.blendMode != Material::BlendMode::replace)
        material.blendMode = Material::BlendMode::alpha;
    material.writesToDepthBuffer = true;
    material.shaderModifiers.clear();
    material.diffuse.intensity = 1.0f;
}

// The looks that paint the whole model one surface: lit, without the file's emission or
// vertex colours.
void makeShadedSurface(Material& material)
{
    material.lightingModel = Material::LightingModel::physicallyBased;
    material.emission.contents = Color::black();
    material.shaderModifiers[Material::ShaderEntryPoint::geometry] =
        QString::fromLatin1(ShaderModifiers::kIgnoreVertexColor);
}

void setSurface(Material& material, Color color, float metalness, float roughness)
{
    makeShadedSurface(material);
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

bool isLightBackground(std::optional<Color> background)
{
    return background && !isDarkBackground(background);
}

void applyMode(PreviewMode mode, Material& material, const scene::Geometry& geometry, std::optional<Color> background,
               double textureBrightness)
{
    using Fill = Material::FillMode;
    material.fillMode = mode == PreviewMode::wireframe ? Fill::lines : Fill::fill;
    switch (mode) {
    case PreviewMode::textured:
        // The model's own materials: texture or base colour, metalness, roughness, emission
        // and vertex colours as the file gives them. Only a surface with no colour at all
        // shows as clay.
        material.diffuse.intensity = float(textureBrightness);
        if (material.diffuse.isEmpty() && !geometry.firstSource(scene::GeometrySource::Semantic::color))
            material.diffuse.contents = kClay;
        return;
    case PreviewMode::wireframe:
        material.shaderModifiers[Material::ShaderEntryPoint::geometry] =
            QString::fromLatin1(ShaderModifiers::kIgnoreVertexColor);
        material.emission.contents = Color::black();
        material.lightingModel = Material::LightingModel::constant;
        material.diffuse.contents = isDarkBackground(background) ? kLightLines : kDarkLines;
        return;
    case PreviewMode::clay: setSurface(material, kClay, 0.0f, 0.7f); return;
    case PreviewMode::glass:
        setSurface(material, isLightBackground(background) ? kTintedGlass : kClearGlass, 0.0f, 0.04f);
        material.transparency = 0.35f;
        material.blendMode = Material::BlendMode::alpha;
        material.transparencyMode = Material::TransparencyMode::dualLayer;
        material.specular.contents = Color::white();
        return;
    case PreviewMode::mirror: setSurface(material, {0.95f, 0.95f, 0.95f, 1}, 1.0f, 0.03f); return;
    case PreviewMode::gold: setSurface(material, {1.0f, 0.78f, 0.34f, 1}, 1.0f, 0.28f); return;
    case PreviewMode::normals:
        material.emission.contents = Color::black();
        material.lightingModel = Material::LightingModel::constant;
        material.shaderModifiers[Material::ShaderEntryPoint::fragment] = QString::fromLatin1(ShaderModifiers::kNormalsAsColor);
        return;
    case PreviewMode::xray:
        makeShadedSurface(material);
        material.doubleSided = true;
        material.lightingModel = Material::LightingModel::constant;
        if (isLightBackground(background)) {
            material.diffuse.contents = kXRayInk;
            material.blendMode = Material::BlendMode::alpha;
        } else {
            material.diffuse.contents = kXRayGlow;
            material.blendMode = Material::BlendMode::add;
        }
        material.transparency = 0.5f;
        material.writesToDepthBuffer = false;
        return;
    case PreviewMode::toon:
        material.lightingModel = Material::LightingModel::physicallyBased;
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
