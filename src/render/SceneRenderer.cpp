#include "render/SceneRenderer.h"

#include "render/ShaderModifiers.h"
#include "render/detail/DrawList.h"
#include "render/detail/EnvironmentMaps.h"
#include "render/detail/FrameTarget.h"
#include "render/detail/Gl.h"
#include "render/detail/GlProgram.h"
#include "render/detail/GpuMeshes.h"
#include "render/detail/GpuTextures.h"
#include "render/detail/ShadowMap.h"
#include "render/detail/Shaders.h"

#include <QMatrix3x3>
#include <QVector4D>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sculptory::render {

using namespace detail;

namespace {

using scene::Material;
using scene::MaterialProperty;

// Shader variants, combined as bits.
enum Variant : int {
    kLit = 0,
    kConstant = 1,
    kNormalsAsColor = 2,
    kToonSteps = 4,
};

// Texture units: the seven material slots, then the environment.
enum Slot : int { kDiffuse, kMultiply, kMetalness, kRoughness, kNormal, kEmission, kOcclusion, kSlotCount };
constexpr const char* kSlotSamplers[kSlotCount] = {
    "uDiffuseMap", "uMultiplyMap", "uMetalnessMap", "uRoughnessMap", "uNormalMap", "uEmissionMap", "uOcclusionMap",
};
constexpr int kIrradianceUnit = 8;
constexpr int kPrefilteredUnit = 9;
constexpr int kBrdfLutUnit = 10;
constexpr int kShadowUnit = 11;
constexpr int kBrdfRowUnit = 12;
constexpr int kMaxLights = 8;

int variantOf(const Material& material)
{
    int variant = material.lightingModel == Material::LightingModel::constant ? kConstant : kLit;
    const auto fragment = material.shaderModifiers.find(Material::ShaderEntryPoint::fragment);
    if (fragment != material.shaderModifiers.end()) {
        const QString text = fragment->second.trimmed();
        if (text == QLatin1StringView(ShaderModifiers::kNormalsAsColor))
            variant |= kNormalsAsColor;
        else if (text == QLatin1StringView(ShaderModifiers::kToonSteps))
            variant |= kToonSteps;
    }
    return variant;
}

QByteArray definesOf(int variant)
{
    QByteArray defines;
    if (variant & kConstant)
        defines += "#define CONSTANT_LIGHTING\n";
    if (variant & kNormalsAsColor)
        defines += "#define NORMALS_AS_COLOR\n";
    if (variant & kToonSteps)
        defines += "#define TOON_STEPS\n";
    return defines;
}

// The mesh program's features of one draw (see the mesh fragment shader): the program is
// specialised for them, so a fragment pays only for what its material and lights use.
struct MeshFeatures {
    int variant = kLit;
    int slotMaps = 0; // bit per slot with a texture bound
    int uv1Slots = 0; // bit per textured slot that reads the second texture coordinates
    int movedSlots = 0;
    int scaledSlots = 0;
    bool normals = false;
    bool tangents = false;
    bool vertexColor = false;
    int alphaMode = 0; // 0 blend by alpha, 1 opaque, 2 cut-out
    bool multiplyIsOne = false; // the multiply slot is plain white
    bool noEmission = false;    // the emission slot is plain black
    bool noAmbient = false;
    bool cullsBackFaces = false;
    bool overrideColor = false;
    bool shadow = false;
    bool environment = false;
    bool softwareAnisotropy = false; // the shader filters the maps itself (see GpuTextures)
    std::vector<int> lightKinds; // 0 directional, 1 omni, 2 spot; one per light drawn

    QByteArray defines() const
    {
        QByteArray text = definesOf(variant);
        auto define = [&](const char* name, int value) {
            text += "#define " + QByteArray(name) + ' ' + QByteArray::number(value) + '\n';
        };
        define("SLOT_MAPS", slotMaps);
        define("UV1_SLOTS", uv1Slots);
        define("MOVED_SLOTS", movedSlots);
        define("SCALED_SLOTS", scaledSlots);
        define("ALPHA_MODE", alphaMode);
        const bool uv0 = (slotMaps & ~uv1Slots) != 0;
        const bool uv1 = uv1Slots != 0;
        for (const auto& [flag, name] : {std::pair{normals, "HAS_NORMALS"}, std::pair{tangents, "HAS_TANGENTS"},
                                         std::pair{uv0, "USES_UV0"}, std::pair{uv1, "USES_UV1"},
                                         std::pair{vertexColor, "VERTEX_COLOR"},
                                         std::pair{overrideColor, "OVERRIDE_COLOR"}, std::pair{shadow, "HAS_SHADOW"},
                                         std::pair{environment, "HAS_ENVIRONMENT"},
                                         std::pair{multiplyIsOne, "MULTIPLY_IS_ONE"},
                                         std::pair{noEmission, "NO_EMISSION"}, std::pair{noAmbient, "NO_AMBIENT"},
                                         std::pair{cullsBackFaces, "CULLS_BACK_FACES"},
                                         std::pair{softwareAnisotropy, "SOFTWARE_ANISOTROPY"}}) {
            if (flag)
                text += "#define " + QByteArray(name) + '\n';
        }
        text += "#define ADD_LIGHTS";
        for (std::size_t i = 0; i < lightKinds.size(); ++i)
            text += " lit += light(s, " + QByteArray::number(qulonglong(i)) + ", " + QByteArray::number(lightKinds[i]) + ");";
        text += '\n';
        return text;
    }
};

QVector4D linearColor(const scene::Color& color)
{
    const scene::Color linear = color.toLinear();
    return {linear.r, linear.g, linear.b, linear.a};
}

QVector4D premultiplied(const scene::Color& color)
{
    const QVector4D linear = linearColor(color);
    return {linear.x() * linear.w(), linear.y() * linear.w(), linear.z() * linear.w(), linear.w()};
}

QMatrix3x3 uvTransform(const QMatrix4x4& m)
{
    // (u, v, 0, 1) through the 4 × 4 contents transform, kept as a 2D affine map.
    const float values[9] = {m(0, 0), m(0, 1), m(0, 3), m(1, 0), m(1, 1), m(1, 3), 0, 0, 1};
    return QMatrix3x3(values);
}

QVector4D componentMask(MaterialProperty::TextureComponents components)
{
    using C = MaterialProperty::TextureComponents;
    switch (components) {
    case C::green: return {0, 1, 0, 0};
    case C::blue: return {0, 0, 1, 0};
    case C::alpha: return {0, 0, 0, 1};
    case C::red:
    case C::all: return {1, 0, 0, 0};
    }
    return {1, 0, 0, 0};
}

// Whether a material is drawn after the opaque surfaces, blended over them.
bool isBlended(const Material& material, float opacity, bool translucentTexture)
{
    if (material.blendMode == Material::BlendMode::replace)
        return false;
    if (material.blendMode != Material::BlendMode::alpha || !material.writesToDepthBuffer)
        return true;
    if (material.transparency * opacity < 1.0f)
        return true;
    // A cut-out's own alpha only decides which fragments are kept.
    if (material.alphaCutoff)
        return false;
    if (translucentTexture)
        return true;
    for (const auto* property : {&material.diffuse, &material.multiply}) {
        if (const auto* color = property->color(); color && color->a < 1.0f)
            return true;
    }
    return false;
}

// Whether every fragment of a draw with `features` leaves alpha exactly 1.
bool writesOpaqueAlpha(const MeshFeatures& features, const Material& material, float opacity, GpuTextures& textures,
                       bool vertexAlpha)
{
    if (features.overrideColor)
        return false;
    if (features.alphaMode == 1)
        return true;
    if (material.transparency * opacity < 1.0f)
        return false;
    if (features.alphaMode == 2)
        return true; // kept fragments take the material's own alpha
    if (features.vertexColor && vertexAlpha)
        return false; // colours without alpha read 1
    for (const auto* property : {&material.diffuse, &material.multiply}) {
        if (const auto* color = property->color(); color && color->a < 1.0f)
            return false;
        if (const auto image = property->image()) {
            const auto* texture = textures.textureFor(image, true); // both slots hold colour
            if (texture && texture->hasTranslucentTexels)
                return false;
        }
    }
    return true;
}

// Whether the whole of `bounds`, taken to clip space by `clipFromLocal`, lies beyond the near
// plane: then the camera is outside the box and no part of it is cut open by the near plane.
bool beyondNearPlane(const scene::Geometry::Bounds& bounds, const QMatrix4x4& clipFromLocal)
{
    for (int corner = 0; corner < 8; ++corner) {
        const QVector4D p = clipFromLocal.map(QVector4D((corner & 1) ? bounds.max.x() : bounds.min.x(),
                                                        (corner & 2) ? bounds.max.y() : bounds.min.y(),
                                                        (corner & 4) ? bounds.max.z() : bounds.min.z(), 1.0f));
        if (!(p.z() + p.w() > 0.0f))
            return false;
    }
    return true;
}

void setBlendMode(Material::BlendMode mode)
{
    using B = Material::BlendMode;
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    switch (mode) {
    case B::alpha: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    case B::add: glBlendFunc(GL_ONE, GL_ONE); break;
    case B::subtract:
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case B::multiply: glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
    case B::screen: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR); break;
    case B::max:
        glBlendEquation(GL_MAX);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case B::replace: glDisable(GL_BLEND); break;
    }
}

} // namespace

struct SceneRenderer::Impl {
    // A material's uniform values and which of its slots have a texture bound.
    struct MaterialUniforms {
        std::array<QVector4D, kSlotCount> values;
        std::array<QVector4D, kSlotCount> masks;
        std::array<float, kSlotCount> intensities{};
        std::array<QMatrix3x3, kSlotCount> transforms;
        int slotMaps = 0;
        int uv1Slots = 0;
        int movedSlots = 0;  // textured slots whose coordinates are transformed
        int scaledSlots = 0; // textured slots scaled by an intensity other than 1

        void setOn(GlProgram& program) const;
    };

    std::map<QByteArray, std::unique_ptr<GlProgram>> meshPrograms; // by their defines
    std::unique_ptr<GlProgram> backgroundProgram;
    std::map<int, std::unique_ptr<GlProgram>> encodePrograms; // by samples per pixel
    EnvironmentMaps environments;
    GpuMeshes meshes;
    GpuTextures textures;
    // One target per kind of frame (multisampled or not), so that an interactive view that
    // alternates between them does not remake its buffers every frame.
    FrameTarget targets[2];
    FrameTarget* target = &targets[0];
    ShadowMap shadowMap;
    std::optional<ShadowMap::Result> shadow;
    std::optional<scene::Geometry::Bounds> lastDrawnBounds;
    scene::MaterialPtr defaultMaterial = std::make_shared<Material>();
    bool cullsHiddenBackFaces = true;
    qint64 framePixels = 0; // of the frame being drawn
    std::optional<bool> softwareAnisotropy; // found out at the first draw, with the context current

    GlProgram* meshProgram(const MeshFeatures& features, QString* error)
    {
        const QByteArray defines = features.defines();
        auto& program = meshPrograms[defines];
        if (!program) {
            // The vertex shader takes the same defines.
            const QByteArray vertex = GlProgram::withPrelude(shaders::kMeshVertex, defines);
            program = GlProgram::build(vertex.constData(), shaders::kMeshFragment, defines, error);
        }
        return program.get();
    }

    // Draws into `outputFramebuffer`, or into the target's own 8-bit buffer when none.
    bool draw(const scene::Scene& scene, const RenderFrame& frame, std::optional<GLuint> outputFramebuffer,
              QString* error);
    void drawBackground(const QImage& sky, const FrameMatrices& camera, QString* error);
    MaterialUniforms bindMaterialTextures(const Material& material);
    void drawItem(const DrawItem& item, const FrameMatrices& camera, const DrawList& list,
                  const EnvironmentMap* environment, double environmentIntensity, float exposure,
                  std::optional<QVector4D> overrideColor, bool drawnOpaque, QString* error);
    bool backFacesHidden(const DrawItem& item, const FrameMatrices& camera);
};

// A double-sided material shows the back faces wherever they are in sight. Of a closed
// surface seen from outside, none are: each lies behind a front face of the same surface
// (see ClosedSurface.h), and the depth test drops it. So such a surface is drawn with its back
// faces culled, which halves the triangles the rasteriser fills and shades, and shows the same
// picture. That takes a surface that hides what lies behind it (drawn opaque, its caller
// checks), writes and tests depth and is filled (no cut-out holes, no wireframe), and a box around it wholly in front of the
// near plane (a camera inside the box, or a near plane that cuts the model open, may see the
// inside). Open, non-manifold and inside-out surfaces keep drawing both faces.
//
// Finding out whether a surface is closed takes about a tenth of a second per million
// triangles, once per upload; filling the back faces costs in proportion to the pixels. A
// geometry first seen in a frame smaller than 1080p (a thumbnail, a library card) is drawn
// with both faces that once; its next frame, or a first frame at 1080p or more (a still,
// a clip), works it out.
constexpr qint64 kPixelsWorthACheck = 1920 * 1080;
bool SceneRenderer::Impl::backFacesHidden(const DrawItem& item, const FrameMatrices& camera)
{
    const Material& material = *item.material;
    if (!cullsHiddenBackFaces || !material.doubleSided
        || material.transparencyMode == Material::TransparencyMode::dualLayer || material.alphaCutoff
        || !material.writesToDepthBuffer || !material.readsFromDepthBuffer
        || material.fillMode != Material::FillMode::fill)
        return false;
    const auto& bounds = meshes.meshFor(item.geometry).bounds;
    return bounds && beyondNearPlane(*bounds, camera.projection * camera.view * item.world)
        && meshes.isClosedOutward(item.geometry, item.elementIndex, framePixels >= kPixelsWorthACheck);
}

void SceneRenderer::Impl::drawBackground(const QImage& sky, const FrameMatrices& camera, QString* error)
{
    const EnvironmentMap* map = environments.mapFor(sky, error);
    if (!map)
        return;
    if (!backgroundProgram)
        backgroundProgram = GlProgram::build(shaders::kFullScreenVertex, shaders::kBackgroundFragment, {}, error);
    if (!backgroundProgram)
        return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    backgroundProgram->use();
    backgroundProgram->set("uInverseViewProjection", (camera.projection * camera.view).inverted());
    backgroundProgram->set("uSky", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, map->sky.get());
    environments.drawFullScreen();
}

SceneRenderer::Impl::MaterialUniforms SceneRenderer::Impl::bindMaterialTextures(const Material& material)
{
    const MaterialProperty* properties[kSlotCount] = {&material.diffuse,  &material.multiply, &material.metalness,
                                                 &material.roughness, &material.normal,  &material.emission,
                                                 &material.ambientOcclusion};
    // What an empty slot stands for.
    const QVector4D emptyValues[kSlotCount] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0},
                                               {0, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}};
    MaterialUniforms uniforms;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const MaterialProperty& property = *properties[slot];
        uniforms.values[slot] = emptyValues[slot];
        uniforms.masks[slot] = componentMask(property.textureComponents);
        uniforms.intensities[slot] = property.intensity;
        if (const auto* color = property.color())
            uniforms.values[slot] = linearColor(*color);
        else if (const auto* number = property.number())
            uniforms.values[slot] = {*number, *number, *number, 1};
        glActiveTexture(GL_TEXTURE0 + slot);
        bool hasMap = false;
        if (const auto image = property.image()) {
            const bool srgb = slot == kDiffuse || slot == kMultiply || slot == kEmission;
            if (const auto* texture = textures.textureFor(image, srgb)) {
                glBindTexture(GL_TEXTURE_2D, texture->texture.get());
                glBindSampler(GLuint(slot), textures.samplerFor(property.wrapS, property.wrapT));
                hasMap = true;
                uniforms.slotMaps |= 1 << slot;
                if (property.mappingChannel == 1)
                    uniforms.uv1Slots |= 1 << slot;
                uniforms.transforms[slot] = uvTransform(property.contentsTransform);
                if (!uniforms.transforms[slot].isIdentity())
                    uniforms.movedSlots |= 1 << slot;
                if (property.intensity != 1.0f)
                    uniforms.scaledSlots |= 1 << slot;
            }
        }
        if (!hasMap) {
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindSampler(GLuint(slot), 0);
            // The shader reads a constant as it stands: scaled (and clamped) here, once.
            QVector4D& value = uniforms.values[slot];
            value = QVector4D(value.toVector3D() * property.intensity, value.w());
            if (slot == kMetalness)
                value.setX(std::clamp(value.x(), 0.0f, 1.0f));
            else if (slot == kRoughness)
                value.setX(std::clamp(value.x(), 0.03f, 1.0f));
        }
    }
    return uniforms;
}

void SceneRenderer::Impl::MaterialUniforms::setOn(GlProgram& program) const
{
    static const char* const transformNames[kSlotCount] = {
        "uSlotTransform[0]", "uSlotTransform[1]", "uSlotTransform[2]", "uSlotTransform[3]",
        "uSlotTransform[4]", "uSlotTransform[5]", "uSlotTransform[6]",
    };
    for (int slot = 0; slot < kSlotCount; ++slot) {
        program.set(kSlotSamplers[slot], slot);
        if (slotMaps & (1 << slot))
            program.set(transformNames[slot], transforms[slot]);
    }
    program.setArray("uSlotValue", reinterpret_cast<const float*>(values.data()), kSlotCount, 4);
    program.setArray("uSlotComponent", reinterpret_cast<const float*>(masks.data()), kSlotCount, 4);
    program.setArray("uSlotIntensity", intensities.data(), kSlotCount, 1);
}

void SceneRenderer::Impl::drawItem(const DrawItem& item, const FrameMatrices& camera, const DrawList& list,
                                   const EnvironmentMap* environment, double environmentIntensity, float exposure,
                                   std::optional<QVector4D> overrideColor, bool drawnOpaque, QString* error)
{
    const GpuMesh& mesh = meshes.meshFor(item.geometry);
    if (item.elementIndex >= mesh.elements.size() || !mesh.elements[item.elementIndex])
        return;
    const GpuElement& element = *mesh.elements[item.elementIndex];
    const Material& material = *item.material;
    const MaterialUniforms materialUniforms = bindMaterialTextures(material);

    MeshFeatures features;
    features.overrideColor = overrideColor.has_value();
    features.variant = overrideColor ? kConstant : variantOf(material);
    features.slotMaps = materialUniforms.slotMaps;
    features.uv1Slots = materialUniforms.uv1Slots;
    features.movedSlots = materialUniforms.movedSlots;
    features.scaledSlots = materialUniforms.scaledSlots;
    features.normals = mesh.hasNormals;
    features.tangents = mesh.hasTangents && (materialUniforms.slotMaps & (1 << kNormal));
    // Opaque surfaces ignore the alpha of their colour and texture; cut-outs keep or drop.
    const bool opaqueSurface = material.blendMode == Material::BlendMode::replace && !overrideColor;
    features.alphaMode = opaqueSurface ? 1 : material.alphaCutoff && !overrideColor ? 2 : 0;
    const auto constantSlot = [&](int slot) -> std::optional<QVector4D> {
        if (materialUniforms.slotMaps & (1 << slot))
            return std::nullopt;
        return materialUniforms.values[std::size_t(slot)];
    };
    features.multiplyIsOne = constantSlot(kMultiply) == QVector4D(1, 1, 1, 1);
    const auto constantRoughness = constantSlot(kRoughness);
    const auto emission = constantSlot(kEmission);
    features.noEmission = emission && emission->toVector3D().isNull();
    features.noAmbient = list.ambient.isNull();
    const auto geometryModifier = material.shaderModifiers.find(Material::ShaderEntryPoint::geometry);
    const bool ignoresVertexColor = geometryModifier != material.shaderModifiers.end()
        && geometryModifier->second.trimmed() == QLatin1StringView(ShaderModifiers::kIgnoreVertexColor);
    // A mesh without colours reads white, which changes nothing.
    features.vertexColor = !ignoresVertexColor && mesh.hasColors;
    // Back faces are culled (see below) unless the material shows both sides or draws its far
    // side as a layer of its own, or the surface hides its back faces itself.
    const bool coversWhatIsBehind = drawnOpaque && !overrideColor
        && (material.blendMode == Material::BlendMode::replace
            || writesOpaqueAlpha(features, material, item.opacity, textures, mesh.colorsHaveAlpha));
    const bool hiddenBackFaces = coversWhatIsBehind && backFacesHidden(item, camera);
    features.cullsBackFaces = hiddenBackFaces
        || (!overrideColor && !material.doubleSided && material.transparencyMode != Material::TransparencyMode::dualLayer);
    features.shadow = shadow && !overrideColor;
    features.environment = environment != nullptr;
    features.softwareAnisotropy = softwareAnisotropy.value_or(false);
    const int lightCount = std::min<int>(int(list.lights.size()), kMaxLights);
    std::array<QVector4D, kMaxLights> radiance, vectors, axes, shapes;
    for (int i = 0; i < lightCount; ++i) {
        const WorldLight& light = list.lights[std::size_t(i)];
        const int kind = light.type == scene::Light::Type::directional ? 0
            : light.type == scene::Light::Type::omni                     ? 1
                                                                         : 2;
        features.lightKinds.push_back(kind);
        radiance[i] = QVector4D(light.radiance, 0);
        vectors[i] = QVector4D(kind == 0 ? light.toLight : light.position, 0);
        axes[i] = QVector4D(light.axis, 0);
        shapes[i] = QVector4D(light.cosInner, light.cosOuter, light.falloffStart, light.falloffEnd);
    }

    GlProgram* program = meshProgram(features, error);
    if (!program)
        return;
    program->use();
    program->set("uModel", item.world);
    program->set("uNormalMatrix", item.world.normalMatrix());
    program->set("uViewProjection", camera.projection * camera.view);
    program->set("uView", camera.view);
    program->set("uCameraPosition", camera.position);
    program->set("uExposure", exposure);
    program->set("uAlpha", std::clamp(material.transparency * item.opacity, 0.0f, 1.0f));
    program->set("uAlphaCutoff", material.alphaCutoff.value_or(0.0f));
    if (overrideColor) {
        const QVector4D c = *overrideColor;
        program->set("uOverrideColor", QVector4D(c.x() * c.w(), c.y() * c.w(), c.z() * c.w(), c.w()));
    }
    materialUniforms.setOn(*program);
    if (constantRoughness) {
        // What the shader works out of a textured roughness for each fragment, the same way.
        const float roughness = constantRoughness->x();
        const float a = roughness * roughness;
        const float level = environment ? roughness * environment->prefilteredMaxLod : 0.0f;
        program->set("uRoughnessTerms", QVector3D(a * a, (roughness + 1.0f) * (roughness + 1.0f) / 8.0f, level));
    }

    program->setArray("uLightRadiance", &radiance[0][0], lightCount, 4);
    program->setArray("uLightVector", &vectors[0][0], lightCount, 4);
    program->setArray("uLightSpotAxis", &axes[0][0], lightCount, 4);
    program->setArray("uLightShape", &shapes[0][0], lightCount, 4);
    program->set("uAmbient", list.ambient);

    program->set("uShadowMap", kShadowUnit);
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, shadow ? shadow->texture : 0);
    if (shadow) {
        program->set("uShadowMatrix", shadow->shadowMatrix);
        program->set("uShadowColor", QVector4D(shadow->color.r, shadow->color.g, shadow->color.b, shadow->color.a));
        program->set("uShadowRadius", shadow->radius);
        program->set("uShadowTexel", 1.0f / float(shadow->size));
    }

    if (environment) {
        glActiveTexture(GL_TEXTURE0 + kIrradianceUnit);
        glBindTexture(GL_TEXTURE_CUBE_MAP, environment->irradiance.get());
        glActiveTexture(GL_TEXTURE0 + kPrefilteredUnit);
        glBindTexture(GL_TEXTURE_CUBE_MAP, environment->prefiltered.get());
        glActiveTexture(GL_TEXTURE0 + kBrdfLutUnit);
        glBindTexture(GL_TEXTURE_2D, environments.brdfLut(error));
        if (constantRoughness) {
            glActiveTexture(GL_TEXTURE0 + kBrdfRowUnit);
            environments.brdfRow(constantRoughness->x(), error);
        }
        program->set("uPrefilteredMaxLod", environment->prefilteredMaxLod);
        program->set("uEnvironmentIntensity", float(environmentIntensity));
    }
    // Samplers of different kinds must not share a unit, even when unused.
    program->set("uIrradiance", kIrradianceUnit);
    program->set("uPrefiltered", kPrefilteredUnit);
    program->set("uBrdfLut", kBrdfLutUnit);
    program->set("uBrdfRow", kBrdfRowUnit);

    // Attributes a mesh lacks read these constants.
    glVertexAttrib4f(kColorAttribute, 1, 1, 1, 1);
    glVertexAttrib3f(kNormalAttribute, 0, 0, 1);
    glVertexAttrib2f(kTexcoord0Attribute, 0, 0);
    glVertexAttrib2f(kTexcoord1Attribute, 0, 0);
    glVertexAttrib4f(kTangentAttribute, 1, 0, 0, 1);

    // Fixed-function state of the material.
    if (overrideColor) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        setBlendMode(Material::BlendMode::alpha);
    } else {
        material.readsFromDepthBuffer ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(material.writesToDepthBuffer ? GL_TRUE : GL_FALSE);
        glPolygonMode(GL_FRONT_AND_BACK, material.fillMode == Material::FillMode::lines ? GL_LINE : GL_FILL);
        setBlendMode(material.blendMode);
        // Blending by alpha over what lies behind keeps exactly the new colour where alpha is
        // 1, so a surface known to be opaque skips reading the frame's samples back.
        if (material.blendMode == Material::BlendMode::alpha && writesOpaqueAlpha(features, material, item.opacity, textures, mesh.colorsHaveAlpha))
            glDisable(GL_BLEND);
    }
    // A mirroring transform turns the winding around.
    glFrontFace(item.world.determinant() < 0 ? GL_CW : GL_CCW);

    glBindVertexArray(element.vertexArray.get());
    auto drawElements = [&] { glDrawElements(element.mode, element.indexCount, element.indexType, nullptr); };
    if (!overrideColor && material.fillMode == Material::FillMode::lines && element.filled) {
        if (const GpuElement* withEdges = meshes.elementWithEdges(item.geometry, item.elementIndex);
            withEdges && withEdges->edgeCount > 0) {
            // The wireframe look: the polygon edges (no quad diagonals), and only those in
            // sight. The surface goes into the depth buffer first, without colour and pushed
            // back a little, so that it hides the edges behind it but not its own.
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glDisable(GL_CULL_FACE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_TRUE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.0f, 1.0f);
            drawElements();
            glDisable(GL_POLYGON_OFFSET_FILL);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDepthMask(material.writesToDepthBuffer ? GL_TRUE : GL_FALSE);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, withEdges->edgeBuffer.get());
            glDrawElements(GL_LINES, withEdges->edgeCount, GL_UNSIGNED_INT, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, element.indexBuffer.get());
            glBindVertexArray(0);
            return;
        }
    }
    if (material.transparencyMode == Material::TransparencyMode::dualLayer && !overrideColor) {
        // Two layers: the far side first, then the near side over it.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        drawElements();
        glCullFace(GL_BACK);
        drawElements();
    } else {
        if ((material.doubleSided && !hiddenBackFaces) || overrideColor) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        drawElements();
    }
    glBindVertexArray(0);
}

bool SceneRenderer::Impl::draw(const scene::Scene& scene, const RenderFrame& frame,
                               std::optional<GLuint> outputFramebuffer, QString* error)
{
    if (frame.width < 1 || frame.height < 1) {
        if (error)
            *error = QStringLiteral("A picture needs a size of at least one pixel.");
        return false;
    }
    framePixels = qint64(frame.width) * frame.height;
    if (!softwareAnisotropy)
        softwareAnisotropy = GpuTextures::shaderFiltersMaps();
    target = &targets[frame.samples > 1 ? 0 : 1];
    if (!target->prepare(frame.width, frame.height, frame.samples, error))
        return false;
    auto& encodeProgram = encodePrograms[target->samples()];
    if (!encodeProgram)
        encodeProgram = GlProgram::build(shaders::kFullScreenVertex, shaders::kEncodeFragment,
                                         "#define SAMPLES " + QByteArray::number(target->samples()) + '\n', error);
    if (!encodeProgram)
        return false;

    meshes.collectGarbage();
    textures.collectGarbage();
    const DrawList list = collectDrawList(scene, defaultMaterial);
    lastDrawnBounds = drawnBounds(list, meshes, DrawnItems::all);
    const FrameMatrices camera = frameMatrices(frame, lastDrawnBounds);
    shadow = shadowMap.draw(list, meshes, textures, error);

    glBindFramebuffer(GL_FRAMEBUFFER, target->drawFramebuffer());
    glViewport(0, 0, frame.width, frame.height);
    glEnable(GL_MULTISAMPLE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    const auto& background = frame.environment.background;
    const QVector4D clear = premultiplied(std::holds_alternative<scene::Color>(background)
                                              ? std::get<scene::Color>(background)
                                              : frame.clearColor);
    glClearColor(clear.x(), clear.y(), clear.z(), clear.w());
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (const auto* sky = std::get_if<QImage>(&background); sky && !sky->isNull())
        drawBackground(*sky, camera, error);

    const EnvironmentMap* environment = nullptr;
    if (!frame.environment.lighting.isNull())
        environment = environments.mapFor(frame.environment.lighting, error);
    const float exposure = float(std::exp2(frame.exposure));

    // Opaque surfaces in scene order, then blended ones from far to near.
    std::vector<const DrawItem*> opaque;
    std::vector<std::pair<float, const DrawItem*>> blended;
    for (const auto& item : list.items) {
        bool translucentTexture = false;
        if (const auto image = item.material->diffuse.image()) {
            if (const auto* texture = textures.textureFor(image, true))
                translucentTexture = texture->hasTranslucentTexels;
        }
        if (!isBlended(*item.material, item.opacity, translucentTexture)) {
            opaque.push_back(&item);
            continue;
        }
        const auto& local = meshes.meshFor(item.geometry).bounds;
        const QVector3D centre = local ? (local->min + local->max) * 0.5f : QVector3D();
        blended.emplace_back(camera.view.map(item.world.map(centre)).z(), &item);
    }
    std::stable_sort(blended.begin(), blended.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto* item : opaque)
        drawItem(*item, camera, list, environment, frame.environment.lightingIntensity, exposure, std::nullopt, true,
                 error);
    for (const auto& [depth, item] : blended)
        drawItem(*item, camera, list, environment, frame.environment.lightingIntensity, exposure, std::nullopt, false,
                 error);
    if (frame.wireframeOverlay) {
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(-1.0f, -1.0f);
        for (const auto& item : list.items)
            drawItem(item, camera, list, nullptr, 0, 1, QVector4D(0.1f, 0.1f, 0.1f, 0.85f), false, error);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // Resolve the samples and encode, in one pass: linear premultiplied → sRGB premultiplied.
    target->bindDrawnColor();
    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer.value_or(target->encodeFramebuffer()));
    glViewport(0, 0, frame.width, frame.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    encodeProgram->use();
    encodeProgram->set("uDrawn", 0);
    encodeProgram->set("uFlipRows", outputFramebuffer ? 0 : 1);
    glBindSampler(0, 0);
    environments.drawFullScreen();
    return true;
}

SceneRenderer::SceneRenderer() : m_impl(std::make_unique<Impl>()) {}

SceneRenderer::~SceneRenderer() = default;

QImage SceneRenderer::render(const scene::Scene& scene, const RenderFrame& frame, QString* error)
{
    if (!m_impl->draw(scene, frame, std::nullopt, error))
        return {};
    return m_impl->target->readEncoded();
}

bool SceneRenderer::renderToFramebuffer(const scene::Scene& scene, const RenderFrame& frame, unsigned int framebuffer,
                                        QString* error)
{
    return m_impl->draw(scene, frame, framebuffer, error);
}

std::optional<scene::Geometry::Bounds> SceneRenderer::lastDrawnBounds() const
{
    return m_impl->lastDrawnBounds;
}

void SceneRenderer::setCullsHiddenBackFaces(bool culls)
{
    m_impl->cullsHiddenBackFaces = culls;
}

} // namespace sculptory::render
