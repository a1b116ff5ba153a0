#pragma once

#include "render/RenderFrame.h"

#include "scene/Scene.h"

#include <QImage>
#include <QString>

#include <memory>

namespace sculptory::render {

// Draws scenes with OpenGL 3.3 core: physically based metal/roughness shading, image-based
// lighting from a cube environment (prefiltered on the GPU), directional, ambient, omni and
// spot lights, 4× multisampling, tone mapping and sRGB output. The looks of the viewer are
// material settings (see Material): unlit, normals as colour, toon steps, wireframe, additive
// x-ray without depth writes, two-layer glass and double-sided surfaces. The first
// directional light that casts shadows gets a shadow map (fitted to the nodes that cast
// shadows, filtered over its shadow radius in texels); every surface behind it is mixed
// towards the light's shadow colour by the colour's alpha, lit or unlit, so a floor in the
// background's colour catches the shadow alone.
//
// A renderer belongs to one OpenGL context and must only be used while that context is
// current on the calling thread (the offscreen RenderThread, or a QOpenGLWidget's paint).
// GPU copies of meshes, textures and environments are kept between frames and dropped when
// the scene objects they were made from are gone; the shadow map is kept while its light and
// casters stay as they were. Linked programs and each sky's lighting are also kept between
// runs in the render cache (RenderCache.h).
class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();

    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws `scene` and reads the frame back as premultiplied RGBA
    // (QImage::Format_RGBA8888_Premultiplied, sRGB). A null image when the size is below 1,
    // too large for the driver, or the GPU objects cannot be made; `error` then says why.
    QImage render(const scene::Scene& scene, const RenderFrame& frame, QString* error = nullptr);

    // Draws `scene` into an existing framebuffer object of the current context (an
    // interactive view's), filling its `frame.width` × `frame.height` pixels.
    bool renderToFramebuffer(const scene::Scene& scene, const RenderFrame& frame, unsigned int framebuffer,
                             QString* error = nullptr);

    // The world bounds of what the last frame drew (the depth range of a camera that adjusts
    // it is fitted to them; see frameMatrices); nothing before the first frame or when it
    // drew no geometry.
    std::optional<scene::Geometry::Bounds> lastDrawnBounds() const;

    // Double-sided materials on closed surfaces seen from outside are drawn with their back
    // faces culled, as none of them is in sight (on by default). Turning it off draws every
    // back face, for pictures to compare against.
    void setCullsHiddenBackFaces(bool culls);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sculptory::render
