#pragma once

#include "scene/Color.h"
#include "scene/MaterialImage.h"

#include <QMatrix4x4>

#include <variant>

namespace sculptory::scene {

// One slot of a material (diffuse, metalness, …), as SceneKit's material property: its
// contents are nothing, a colour, a number or an image.
//
// - Colour: sRGB (see Color). In the diffuse slot its alpha is the material's base alpha.
// - Number: metalness, roughness and ambient occlusion are 0 to 1.
// - Image: sampled with the texture-coordinate set `mappingChannel`, transformed by
//   `contentsTransform` (applied to (u, v, 0, 1)), wrapped by `wrapS`/`wrapT`. For slots
//   that hold one value per texel (metalness, roughness, occlusion) `textureComponents`
//   picks the channel, so one packed image can serve several slots (glTF packs roughness in
//   green and metalness in blue). Base colour and emission images are sRGB; the others hold
//   data.
//
// `intensity` scales what the slot contributes: for images it multiplies the sampled value
// (glTF's metallic and roughness factors, normal scale and occlusion strength land here);
// for the diffuse slot it is the brightness the textured look sets.
struct MaterialProperty {
    enum class WrapMode { clamp, repeat, mirror };
    enum class TextureComponents { all, red, green, blue, alpha };
    using Contents = std::variant<std::monostate, Color, float, MaterialImagePtr>;

    Contents contents;
    float intensity = 1.0f;
    WrapMode wrapS = WrapMode::clamp;
    WrapMode wrapT = WrapMode::clamp;
    int mappingChannel = 0;
    TextureComponents textureComponents = TextureComponents::all;
    QMatrix4x4 contentsTransform;

    bool isEmpty() const { return std::holds_alternative<std::monostate>(contents); }
    // The colour, number or image held, or nothing when the contents are of another kind.
    const Color* color() const { return std::get_if<Color>(&contents); }
    const float* number() const { return std::get_if<float>(&contents); }
    MaterialImagePtr image() const
    {
        const auto* held = std::get_if<MaterialImagePtr>(&contents);
        return held ? *held : nullptr;
    }
    bool isImage() const { return image() != nullptr; }
};

} // namespace sculptory::scene
