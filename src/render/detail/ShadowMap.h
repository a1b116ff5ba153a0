#pragma once

#include "render/detail/DrawList.h"
#include "render/detail/Gl.h"
#include "render/detail/GlProgram.h"
#include "render/detail/GpuMeshes.h"
#include "render/detail/GpuTextures.h"

#include <QMatrix4x4>
#include <QString>

#include <memory>
#include <optional>

namespace sculptory::render::detail {

// The depth map of one directional light, drawn from the geometry that casts shadows and
// read by the mesh shader to darken what lies behind it. The map is drawn again only when
// the light or a caster changed since the last frame (an orbiting camera changes neither).
class ShadowMap {
public:
    static constexpr int kDefaultSize = 2048;

    // What the mesh shader needs to read a drawn map.
    struct Result {
        GLuint texture = 0;
        QMatrix4x4 shadowMatrix; // world → map coordinates (0…1 in x, y and depth)
        int size = 0;
        scene::Color color;      // linear rgb, alpha the shadow's strength
        float radius = 0;        // in texels
    };

    // Draws the map of the first directional light of `list` that casts shadows, fitted to
    // the world bounds of the items that cast shadows. Nothing when no light casts one,
    // nothing casts one, or the driver refuses the buffers. Leaves the framebuffer binding
    // to the caller. A cut-out material (one with an alpha cutoff) casts its shadow only where
    // its base colour's alpha reaches the cutoff, as it is drawn; its texture comes from
    // `textures`, on texture unit 0.
    std::optional<Result> draw(const DrawList& list, GpuMeshes& meshes, GpuTextures& textures, QString* error);

private:
    bool prepare(int size, QString* error);
    void drawCasters(const DrawList& list, GpuMeshes& meshes, GpuTextures& textures,
                     const QMatrix4x4& lightViewProjection, int size);

    int m_size = 0;
    // What the map last drawn depends on (the light's direction and the casters: their
    // uploads, placement and cut-out state); an unchanged key keeps the map as it is.
    QByteArray m_drawnKey;
    GlTexture m_depth;
    GlFramebuffer m_framebuffer;
    std::unique_ptr<GlProgram> m_program;
};

} // namespace sculptory::render::detail
