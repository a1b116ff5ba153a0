#pragma once

#include "scene/MaterialProperty.h"

#include <QString>

#include <map>
#include <optional>
#include <memory>

namespace sculptory::scene {

// A surface material, as SceneKit's: slots for the physically based inputs and the
// switches that decide how the surface is drawn. Materials are reference objects: several
// geometries may share one (`std::shared_ptr<Material>`), and a change shows in all.
//
// Colour of a fragment (physically based model): diffuse × multiply × vertex colour (when
// the geometry has a color source), alpha = diffuse alpha × multiply alpha × transparency.
// Defaults match a material freshly made by the glTF reader: physically based, a white
// diffuse, metalness 0, roughness 1, opaque, single-sided.
class Material {
public:
    enum class LightingModel { physicallyBased, constant, blinn, phong, lambert };
    enum class FillMode { fill, lines };
    // How alpha turns into coverage: aOne uses the alpha channel (the default); dualLayer
    // draws back faces first, then front faces (glass).
    enum class TransparencyMode { aOne, rgbZero, singleLayer, dualLayer };
    // How the fragment combines with what is already drawn; replace ignores alpha.
    enum class BlendMode { alpha, add, subtract, multiply, screen, replace, max };
    // Where a shader modifier hooks in; the renderer knows the modifiers the looks use.
    enum class ShaderEntryPoint { geometry, surface, lightingModel, fragment };

    QString name;

    MaterialProperty diffuse;          // base colour
    MaterialProperty metalness;        // 0 to 1
    MaterialProperty roughness;        // 0 to 1
    MaterialProperty normal;           // tangent-space normal map
    MaterialProperty emission;         // emitted colour
    MaterialProperty ambientOcclusion; // 1 = unoccluded
    MaterialProperty specular;         // the glass look's highlight colour
    MaterialProperty multiply;         // a tint over the diffuse (glTF's base colour factor with a texture)

    LightingModel lightingModel = LightingModel::physicallyBased;
    FillMode fillMode = FillMode::fill;
    float transparency = 1.0f; // 1 is opaque
    TransparencyMode transparencyMode = TransparencyMode::aOne;
    BlendMode blendMode = BlendMode::alpha;
    bool writesToDepthBuffer = true;
    bool readsFromDepthBuffer = true;
    bool doubleSided = false;
    // A cut-out surface: fragments whose alpha falls below the cutoff are dropped and the rest
    // drawn opaque, writing depth (glTF's MASK). Nothing blends by alpha as `blendMode` says.
    std::optional<float> alphaCutoff;
    std::map<ShaderEntryPoint, QString> shaderModifiers;

    Material();
};

using MaterialPtr = std::shared_ptr<Material>;

} // namespace sculptory::scene
