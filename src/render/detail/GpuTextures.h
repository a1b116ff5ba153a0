#pragma once

#include "render/detail/Gl.h"

#include "scene/MaterialImage.h"
#include "scene/MaterialProperty.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace sculptory::render::detail {

struct GpuTexture {
    GlTexture texture;
    bool hasTranslucentTexels = false; // some alpha below 1: the surface needs blending
    std::uint64_t uploadId = 0;        // different for every upload in the process
};

// Uploads material images on first use (mipmapped; colour images as sRGB, data images as
// they are) and keeps them while the image object lives. Also owns the nine samplers for
// the slots' wrap modes.
class GpuTextures {
public:
    // Null when the image cannot be decoded.
    const GpuTexture* textureFor(const scene::MaterialImagePtr& image, bool srgb);
    GLuint samplerFor(scene::MaterialProperty::WrapMode s, scene::MaterialProperty::WrapMode t);

    // Whether the mesh shader filters the maps anisotropically itself (on Mesa's software
    // rasterizers, whose own filter the samplers leave off; see slotTexel there). Needs the
    // context current.
    static bool shaderFiltersMaps();

    void collectGarbage();

private:
    struct Entry {
        std::weak_ptr<const scene::MaterialImage> image;
        std::unique_ptr<GpuTexture> texture; // null when the image could not be decoded
    };
    std::map<std::pair<const scene::MaterialImage*, bool>, Entry> m_entries;
    GlSampler m_samplers[3][3];
    // Whether mipmaps are averaged here rather than by GL (see MipLevels.h); found out at
    // the first upload, with the context current.
    std::optional<bool> m_mipmapsOnProcessor;
};

} // namespace sculptory::render::detail
