#pragma once

#include "render/detail/Gl.h"
#include "render/detail/GlProgram.h"

#include <QImage>
#include <QString>

#include <list>
#include <memory>

namespace sculptory::render::detail {

// The GPU form of one sky picture: the sky itself as a mipmapped sRGB cube (for the
// background), the GGX-prefiltered specular cube (one roughness per mip level) and the
// diffuse irradiance cube.
struct EnvironmentMap {
    qint64 imageKey = 0;
    GlTexture sky;
    GlTexture prefiltered;
    GlTexture irradiance;
    float prefilteredMaxLod = 0;
};

// Makes and keeps the environment maps of the last few sky pictures (keyed by the image's
// cache key, which the shared sky images keep for the life of the process) and the one
// split-sum lookup table. The worked-out maps also go to the render cache, from which a
// later run takes them instead of filtering the same picture again. Use only with the owning
// context current.
class EnvironmentMaps {
public:
    // Null when the picture is no cube strip (width × 6·width) or the maps cannot be made.
    const EnvironmentMap* mapFor(const QImage& strip, QString* error);
    GLuint brdfLut(QString* error);
    // The table's row for one roughness as a 1D texture (scale and bias against n·v), blended
    // between the table's rows exactly as its linear filter would: a material of constant
    // roughness reads two texels a fragment instead of four. Bound to the current unit.
    GLuint brdfRow(float roughness, QString* error);

    // A fresh full-screen draw needs a vertex array bound in a core context.
    void drawFullScreen();

private:
    bool ensurePrograms(QString* error);
    const EnvironmentMap* remember(EnvironmentMap map);

    std::list<EnvironmentMap> m_maps; // most recently used first
    std::unique_ptr<GlProgram> m_prefilter;
    std::unique_ptr<GlProgram> m_irradiance;
    std::unique_ptr<GlProgram> m_brdf;
    GlTexture m_brdfLut;
    QByteArray m_brdfTexels; // the table, RG half floats row by row (roughness up)
    std::list<std::pair<float, GlTexture>> m_brdfRows; // most recently used first
    GlVertexArray m_emptyVertexArray;
    GlFramebuffer m_framebuffer;
};

// Uploads a cube strip (six faces stacked vertically) as a mipmapped sRGB cube texture.
GlTexture uploadCubeStrip(const QImage& strip);

} // namespace sculptory::render::detail
