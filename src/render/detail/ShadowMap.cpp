/*
 * Renders casters' depth as seen from one directional light and hands back the texture with the
 * matrix that maps world points into it. draw() picks the light, bounds the casters, has prepare()
 * size the buffers, then compares a byte key of the map's inputs with the key of the last map and
 * calls drawCasters() only if they differ. The key is stored after drawing and cleared when the
 * buffers are remade, so it describes what the depth texture holds. casterKey() and drawCasters()
 * walk the items with the same skip tests, and what one reads the other must cover.
 */
#include "render/detail/ShadowMap.h"

#include "render/detail/Shaders.h"

#include <algorithm>
#include <cmath>

namespace sculptory::render::detail {

namespace {

// The first match in list order wins, so later shadow lights get no map. A shadow colour with
// alpha 0 would darken nothing and does not count. The pointer refers into `list` and lives no
// longer than it.
const WorldLight* shadowLight(const DrawList& list)
{
    for (const auto& light : list.lights) {
        if (light.castsShadow && light.type == scene::Light::Type::directional && light.shadowColor.a > 0)
            return &light;
    }
    return nullptr;
}

} // namespace

bool ShadowMap::prepare(int size, QString* error)
{
    // The framebuffer is tested as well as the size, because a failed attempt leaves it empty and
    // must be tried again.
    if (size == m_size && m_framebuffer)
        return true;
    m_size = 0;
    // The new texture starts without defined contents, so the old key must not match. A key from
    // casterKey() holds at least the size and a matrix, so it never equals an empty one.
    m_drawnKey.clear();
    m_depth = makeTexture();
    glBindTexture(GL_TEXTURE_2D, m_depth.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With comparison on, a shadow sampler returns the outcome of "reference depth <= stored
    // depth" instead of the depth itself. A shader that reads this texture through a plain sampler
    // gets undefined values.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    m_framebuffer = makeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depth.get(), 0);
    // There is no colour attachment, so colour drawing and reading are switched off; otherwise a
    // driver may report the framebuffer as incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_framebuffer.reset();
        m_depth.reset();
        if (error)
            *error = QStringLiteral("The graphics driver cannot make a shadow map of %1 texels.").arg(size);
        return false;
    }
    m_size = size;
    return true;
}

namespace {

// Sets the shadow program's cut-out uniforms for `material` and binds its base colour texture.
void bindCutout(GlProgram& program, const scene::Material& material, GpuTextures& textures)
{
    const bool cutout = material.alphaCutoff.has_value();
    // Uniforms keep their value between draws, so the flag is written for solid materials too;
    // otherwise one would inherit the cut-out of the caster before it.
    program.set("uCutout", cutout ? 1 : 0);
    if (!cutout)
        return;
    const scene::MaterialProperty& base = material.diffuse;
    const GpuTexture* texture = nullptr;
    if (const auto image = base.image())
        texture = textures.textureFor(image, true);
    // Stays 1 when the base contents are an image, so the texture's own alpha is scaled by the
    // transparency alone.
    float baseAlpha = 1.0f;
    if (const auto* color = base.color())
        baseAlpha = color->a;
    program.set("uAlphaCutoff", *material.alphaCutoff);
    program.set("uBaseAlpha", baseAlpha * material.transparency);
    program.set("uHasBaseMap", texture ? 1 : 0);
    program.set("uUvSet", base.mappingChannel);
    // Keeps the 2D part of the 4×4 transform: rows 0 and 1 with columns 0, 1 and 3. A shift of
    // 0.25 in u sits at m(0, 3) and lands in uv[2], the translation column of the row-major 3×3.
    const QMatrix4x4& m = base.contentsTransform;
    const float uv[9] = {m(0, 0), m(0, 1), m(0, 3), m(1, 0), m(1, 1), m(1, 3), 0, 0, 1};
    program.set("uUvTransform", QMatrix3x3(uv));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->texture.get() : 0);
    glBindSampler(0, texture ? textures.samplerFor(base.wrapS, base.wrapT) : 0);
}

// Appends the raw bytes of the value, so it suits plain numbers, bools and enums. A type with
// padding could give different keys for equal values, and one with pointers would not follow
// changes behind them.
template <typename T>
void append(QByteArray& key, const T& value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Takes only the 16 floats: QMatrix4x4 also stores flags about its kind, which can differ between
// equal matrices and would force needless redraws.
void append(QByteArray& key, const QMatrix4x4& matrix)
{
    key.append(reinterpret_cast<const char*>(matrix.constData()), 16 * sizeof(float));
}

// Everything the drawn map depends on, in the order the casters are drawn.
QByteArray casterKey(const DrawList& list, GpuMeshes& meshes, GpuTextures& textures, const QMatrix4x4& lightViewProjection,
                     int size)
{
    QByteArray key;
    append(key, size);
    append(key, lightViewProjection);
    for (const auto& item : list.items) {
        // These skips mirror drawCasters(). An item tested differently in the two places would
        // either redraw the map for nothing or leave a stale one.
        if (!item.castsShadow || item.opacity <= 0.0f)
            continue;
        const GpuMesh& mesh = meshes.meshFor(item.geometry);
        if (item.elementIndex >= mesh.elements.size() || !mesh.elements[item.elementIndex]
            || !mesh.elements[item.elementIndex]->filled)
            continue;
        append(key, mesh.uploadId);
        append(key, item.elementIndex);
        append(key, item.world);
        if (!item.material || !item.material->alphaCutoff) {
            // The flag tells a short solid record from a long cut-out one. Other changes to a
            // solid material leave the key alone, as they do not alter its depth.
            append(key, false);
            continue;
        }
        const scene::Material& material = *item.material;
        const scene::MaterialProperty& base = material.diffuse;
        append(key, true);
        append(key, *material.alphaCutoff);
        append(key, material.transparency);
        append(key, base.color() ? base.color()->a : 1.0f);
        const GpuTexture* texture = base.image() ? textures.textureFor(base.image(), true) : nullptr;
        append(key, texture ? texture->uploadId : std::uint64_t(0));
        append(key, base.mappingChannel);
        append(key, base.wrapS);
        append(key, base.wrapT);
        append(key, base.contentsTransform);
    }
    return key;
}

} // namespace

std::optional<ShadowMap::Result> ShadowMap::draw(const DrawList& list, GpuMeshes& meshes, GpuTextures& textures,
                                                 QString* error)
{
    const WorldLight* light = shadowLight(list);
    if (!light)
        return std::nullopt;
    const auto bounds = drawnBounds(list, meshes, DrawnItems::shadowCasters);
    if (!bounds)
        return std::nullopt;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // A size of 0 or less means the default. A request for 10 becomes 64, and one for 8192 on a
    // driver limited to 4096 becomes 4096. The inner max keeps the upper bound from falling below
    // 64, which std::clamp requires.
    const int size = std::clamp(light->shadowMapSize > 0 ? light->shadowMapSize : kDefaultSize, 64, std::max(64, largest));
    if (!prepare(size, error))
        return std::nullopt;
    // Built on first use and kept; a failed build leaves the pointer empty, so the next call tries
    // again.
    if (!m_program)
        m_program = GlProgram::build(shaders::kShadowVertex, shaders::kShadowFragment, {}, error);
    if (!m_program)
        return std::nullopt;

    // An orthographic view along the light that holds the casters' bounding sphere, so the
    // map does not swim while the camera orbits.
    const QVector3D centre = (bounds->min + bounds->max) * 0.5f;
    // Half the box's diagonal: a 2×2×1 box has diagonal 3 and radius 1.5. The floor keeps the view
    // volume from collapsing when the casters span a single point.
    const float radius = std::max((bounds->max - bounds->min).length() * 0.5f, 1e-4f);
    const QVector3D toLight = light->toLight.normalized();
    // lookAt() needs an up vector that is not parallel to the view, so within about 8° of vertical
    // z takes the place of y.
    const QVector3D up = std::abs(toLight.y()) > 0.99f ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0);
    QMatrix4x4 view;
    view.lookAt(centre + toLight * radius * 2.0f, centre, up);
    QMatrix4x4 projection;
    // The eye stands two radii from the centre, so the sphere spans depths of 1 to 3 radii; planes
    // at 0.5 and 3.5 leave half a radius spare at each end.
    projection.ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
    const QMatrix4x4 lightViewProjection = projection * view;

    // Must follow prepare(), which may clear the stored key.
    QByteArray key = casterKey(list, meshes, textures, lightViewProjection, size);
    if (key != m_drawnKey) {
        drawCasters(list, meshes, textures, lightViewProjection, size);
        m_drawnKey = std::move(key);
    }

    // Clip space (−1…1) to map coordinates (0…1).
    QMatrix4x4 bias;
    // Qt multiplies on the right, so the scale acts first: -1 becomes -0.5 and then 0, and 1
    // becomes 0.5 and then 1.
    bias.translate(0.5f, 0.5f, 0.5f);
    bias.scale(0.5f);
    Result result;
    result.texture = m_depth.get();
    result.shadowMatrix = bias * lightViewProjection;
    result.size = size;
    result.color = light->shadowColor.toLinear();
    result.color.a = light->shadowColor.a;
    result.radius = std::max(light->shadowRadius, 0.0f);
    return result;
}

// Sets the state it depends on instead of trusting what an earlier pass left. On return the shadow
// framebuffer and the size×size viewport are still in force, so the caller has to set its own.
void ShadowMap::drawCasters(const DrawList& list, GpuMeshes& meshes, GpuTextures& textures,
                            const QMatrix4x4& lightViewProjection, int size)
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.get());
    glViewport(0, 0, size, size);
    glDisable(GL_BLEND);
    // Both sides of a surface cast, so an open sheet throws a shadow whichever way it faces.
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Has to come before the clear, since glClear leaves depth untouched while depth writes are
    // off.
    glDepthMask(GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths away from the light, more on steep slopes, so that a lit surface does
    // not test as lying behind itself.
    glPolygonOffset(1.5f, 4.0f);
    m_program->use();
    m_program->set("uLightViewProjection", lightViewProjection);
    // Unit 0 is where bindCutout() binds the texture and its sampler.
    m_program->set("uBaseMap", 0);
    for (const auto& item : list.items) {
        if (!item.castsShadow || item.opacity <= 0.0f)
            continue;
        const GpuMesh& mesh = meshes.meshFor(item.geometry);
        if (item.elementIndex >= mesh.elements.size() || !mesh.elements[item.elementIndex])
            continue;
        const GpuElement& element = *mesh.elements[item.elementIndex];
        if (!element.filled)
            continue;
        m_program->set("uModel", item.world);
        if (item.material)
            bindCutout(*m_program, *item.material, textures);
        else
            m_program->set("uCutout", 0);
        glBindVertexArray(element.vertexArray.get());
        glDrawElements(element.mode, element.indexCount, element.indexType, nullptr);
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

} // namespace sculptory::render::detail
