/*
 * Turns material images into mipmapped textures and wrap modes into samplers, making both on
 * demand and caching them. textureFor() looks the image up by object and colour space and calls
 * upload() only when the entry does not yet belong to that image. The first upload also settles,
 * once for this object, whether mipLevelsBelow() or GL makes the smaller levels. The same
 * software-rasterizer test decides whether samplers leave anisotropic filtering to the mesh
 * shader. All but collectGarbage() call GL themselves and so need a current context.
 */
#include "render/detail/GpuTextures.h"

#include "render/detail/MipLevels.h"

#include <QImage>

#include <atomic>

namespace sculptory::render::detail {

namespace {

using WrapMode = scene::MaterialProperty::WrapMode;

GLint glWrap(WrapMode mode)
{
    switch (mode) {
    case WrapMode::clamp: return GL_CLAMP_TO_EDGE;
    case WrapMode::repeat: return GL_REPEAT;
    case WrapMode::mirror: return GL_MIRRORED_REPEAT;
    }
    return GL_CLAMP_TO_EDGE;
}

// Whether the context draws with one of Mesa's software rasterizers, whose mipmap generation
// is slow to start (see MipLevels.h).
bool drawsInSoftware()
{
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const QByteArray renderer = name ? QByteArray(name).toLower() : QByteArray();
    return renderer.contains("llvmpipe") || renderer.contains("softpipe");
}

void uploadLevel(int level, const QImage& rgba, bool srgb)
{
    // Row length counts pixels, not bytes: a 300-pixel RGBA line of 1200 bytes gives 300. Each
    // level sets its own, since the widths differ.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, int(rgba.bytesPerLine() / 4));
    glTexImage2D(GL_TEXTURE_2D, level, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.constBits());
}

std::unique_ptr<GpuTexture> upload(const QImage& decoded, bool srgb, bool mipmapsOnProcessor)
{
    if (decoded.isNull())
        return nullptr;
    // Straight (not premultiplied) alpha: the shader multiplies by alpha itself.
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    static std::atomic<std::uint64_t> uploads{0};
    auto result = std::make_unique<GpuTexture>();
    result->uploadId = ++uploads;
    if (decoded.hasAlphaChannel()) {
        for (int y = 0; y < rgba.height() && !result->hasTranslucentTexels; ++y) {
            const auto* line = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); ++x) {
                if (line[x * 4 + 3] != 255) {
                    result->hasTranslucentTexels = true;
                    break;
                }
            }
        }
    }
    result->texture = makeTexture();
    glBindTexture(GL_TEXTURE_2D, result->texture.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row 0 of the image is texture coordinate v = 0, which is also GL's first row.
    uploadLevel(0, rgba, srgb);
    bool mipmapped = false;
    if (mipmapsOnProcessor) {
        const std::vector<QImage> levels = mipLevelsBelow(rgba, srgb);
        for (std::size_t i = 0; i < levels.size(); ++i)
            uploadLevel(int(i + 1), levels[i], srgb);
        // An empty list means failure except for a 1 × 1 image, which has no levels below it.
        // After a failure GL makes the levels instead.
        mipmapped = !levels.empty() || (rgba.width() == 1 && rgba.height() == 1);
    }
    // Row length is context state: left set, it would skew later uploads of another width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!mipmapped)
        glGenerateMipmap(GL_TEXTURE_2D);
    return result;
}

} // namespace

const GpuTexture* GpuTextures::textureFor(const scene::MaterialImagePtr& image, bool srgb)
{
    auto& entry = m_entries[{image.get(), srgb}];
    // Comparing the owner, not just the address, catches a new image placed where a dead one was.
    // The image is recorded before the upload, so a failed decode is remembered as null and not
    // retried. A null image matches a fresh entry and returns null.
    if (entry.image.lock() != image) {
        entry.image = image;
        if (!m_mipmapsOnProcessor)
            m_mipmapsOnProcessor = drawsInSoftware();
        entry.texture = upload(image->image(), srgb, *m_mipmapsOnProcessor);
    }
    return entry.texture.get();
}

GLuint GpuTextures::samplerFor(WrapMode s, WrapMode t)
{
    // The enumerators serve as indices, so their values have to stay within 0 to 2.
    auto& sampler = m_samplers[int(s)][int(t)];
    if (!sampler) {
        GLuint name = 0;
        glGenSamplers(1, &name);
        sampler = GlSampler(name);
        glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(name, GL_TEXTURE_WRAP_S, glWrap(s));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_T, glWrap(t));
        if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") && !shaderFiltersMaps())
            glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
    }
    return sampler.get();
}

// Software rasterizers get the mesh shader's own anisotropic filter: theirs walks a pixel's
// whole footprint, which costs minutes on a surface seen edge on.
bool GpuTextures::shaderFiltersMaps()
{
    return epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") && drawsInSoftware();
}

void GpuTextures::collectGarbage()
{
    // Ends the life of the textures that textureFor() handed out for these images.
    std::erase_if(m_entries, [](const auto& item) { return item.second.image.expired(); });
}

} // namespace sculptory::render::detail
