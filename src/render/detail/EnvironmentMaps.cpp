/*
 * Turns a strip of six square faces into the cube textures that image-based lighting samples: the
 * sky, a copy prefiltered by roughness and a small irradiance cube, plus a BRDF table and single
 * rows cut from it. mapFor looks in a short in-memory list, then in the cache files, and only then
 * runs the shader passes and stores what they drew. brdfLut takes the same path for its table and
 * keeps the texels, from which brdfRow blends rows on the CPU. Callers need a current GL context,
 * and the passes share one framebuffer.
 */
#include "render/detail/EnvironmentMaps.h"

#include "render/detail/CacheFiles.h"
#include "render/detail/Shaders.h"

#include <QCryptographicHash>
#include <QFloat16>

#include <algorithm>
#include <array>
#include <cmath>

namespace sculptory::render::detail {

namespace {

// Upper limit of the in-memory list; a fifth environment pushes out the one used longest ago.
constexpr std::size_t kKeptEnvironments = 4;
constexpr int kPrefilteredSize = 128;
constexpr int kPrefilteredLevels = 6; // 128 … 4 texels, roughness 0 … 1
constexpr int kIrradianceSize = 32;
constexpr int kBrdfLutSize = 64;
// 64 × 64 texels of two 2-byte channels make 16384 bytes, the exact size a cached table must have
// to be accepted.
constexpr qsizetype kBrdfLutBytes = qsizetype(kBrdfLutSize) * kBrdfLutSize * 2 * 2; // RG half floats
constexpr std::size_t kKeptBrdfRows = 16;

// State that the precomputation passes change and must give back.
class SavedState {
public:
    // Records the state first and then switches off depth test, blending and culling, which could
    // otherwise discard or mix the texels the passes write. Texture bindings, the active texture
    // unit and the bound vertex array are not recorded, so callers bind their own afterwards.
    SavedState()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_framebuffer);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
        m_depthTest = glIsEnabled(GL_DEPTH_TEST);
        m_blend = glIsEnabled(GL_BLEND);
        m_cull = glIsEnabled(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
    }
    // Runs at scope exit, so an object declared before the passes covers the drawing and the
    // read-back that follows it.
    ~SavedState()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_framebuffer));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        glUseProgram(GLuint(m_program));
        m_depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        m_blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        m_cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    }

private:
    GLint m_framebuffer = 0;
    GLint m_viewport[4] = {0, 0, 0, 0};
    GLint m_program = 0;
    GLboolean m_depthTest = GL_FALSE;
    GLboolean m_blend = GL_FALSE;
    GLboolean m_cull = GL_FALSE;
};

const QString kEnvironmentsFolder = QStringLiteral("environments");
constexpr qsizetype kBytesPerTexel = 4 * 2; // RGBA half floats

constexpr qsizetype kSkyBytesPerTexel = 4; // sRGB bytes

// The bytes of a cube of `size` with `levels` mip levels, every face of a level in turn.
qsizetype cubeBytes(int size, int levels, qsizetype bytesPerTexel = kBytesPerTexel)
{
    // For the prefiltered cube the levels 128, 64, 32, 16, 8 and 4 hold 21840 texels per face; six
    // faces at 8 bytes make 1048320 bytes.
    qsizetype bytes = 0;
    for (int level = 0; level < levels; ++level)
        bytes += 6 * qsizetype(std::max(1, size >> level)) * std::max(1, size >> level) * bytesPerTexel;
    return bytes;
}

// The mip levels of a full chain down to one texel.
int fullChainLevels(int size)
{
    // A size of 256 gives 9 levels: 256 >> 8 is still 1, and 256 >> 9 is 0 and ends the loop.
    int levels = 1;
    while ((size >> levels) > 0)
        ++levels;
    return levels;
}

// A half-float cube, empty or filled from `texels` (laid out as cubeBytes says).
GlTexture makeFloatCube(int size, int levels, const char* texels = nullptr)
{
    // With no texels this only allocates storage for a pass to render into. The new cube stays
    // bound to the active unit, so a caller that wants to sample another cube must bind that one
    // again.
    GlTexture texture = makeTexture();
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Levels are packed without gaps, so a row length left over from another upload would skew
    // them.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (int level = 0; level < levels; ++level) {
        const int levelSize = std::max(1, size >> level);
        for (int face = 0; face < 6; ++face) {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, GL_RGBA16F, levelSize, levelSize, 0,
                         GL_RGBA, GL_HALF_FLOAT, texels);
            // A null pointer has to stay null for every face, since GL would read from a nonzero
            // one.
            if (texels)
                texels += qsizetype(levelSize) * levelSize * kBytesPerTexel;
        }
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The prefiltered chain stops at 4 texels. Without this limit GL would expect levels down to
    // one texel and treat the mipmapped cube as incomplete.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    return texture;
}

// Appends the texels of a cube's levels to `bytes` (as cubeBytes lays them out), in the
// `format` and `type` it is read back as.
void readCube(GLuint texture, int size, int levels, GLenum format, GLenum type, qsizetype bytesPerTexel,
              QByteArray& bytes)
{
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    for (int level = 0; level < levels; ++level) {
        const int levelSize = std::max(1, size >> level);
        for (int face = 0; face < 6; ++face) {
            const qsizetype offset = bytes.size();
            // The buffer grows before its data pointer is taken, because growing may move it.
            bytes.resize(offset + qsizetype(levelSize) * levelSize * bytesPerTexel);
            glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, format, type, bytes.data() + offset);
        }
    }
}

// What the lighting worked out from `strip` depends on: the driver, the programs and sizes
// that make it, and the picture's pixels.
QByteArray environmentKey(const QImage& strip)
{
    // Converting first makes the key depend on pixel values rather than on the format the picture
    // happens to be held in.
    const QImage rgba = strip.convertToFormat(QImage::Format_RGBA8888);
    QCryptographicHash pixels(QCryptographicHash::Sha256);
    // Hashed row by row over width × 4 bytes, which leaves out any padding between scan lines.
    for (int y = 0; y < rgba.height(); ++y)
        pixels.addData(QByteArrayView(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4));
    // The shader sources are part of the key, so editing one of them makes stored results
    // unreachable instead of stale. The width and height keep apart pictures whose pixels run
    // together to the same bytes.
    return CacheFiles::contextKey() + "environment " + QByteArray::number(kPrefilteredSize) + ' '
        + QByteArray::number(kPrefilteredLevels) + ' ' + QByteArray::number(kIrradianceSize) + '\n'
        + shaders::kFullScreenVertex + shaders::kCubeHelpers + shaders::kPrefilterFragment
        + shaders::kIrradianceFragment + '\n' + QByteArray::number(rgba.width()) + 'x'
        + QByteArray::number(rgba.height()) + ' ' + pixels.result().toHex();
}

} // namespace

GlTexture uploadCubeStrip(const QImage& strip)
{
    // The strip must be one face wide and six faces high; any other shape gives an empty texture.
    const int size = strip.width();
    if (size < 1 || strip.height() != size * 6)
        return {};
    const QImage rgba = strip.convertToFormat(QImage::Format_RGBA8888);
    GlTexture texture = makeTexture();
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels, hence the division by 4 bytes per pixel.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, int(rgba.bytesPerLine() / 4));
    for (int face = 0; face < 6; ++face)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_SRGB8_ALPHA8, size, size, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.constScanLine(face * size));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    // Runs after all six faces are in place, because the smaller levels are computed from level 0.
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    return texture;
}

namespace {

// The sky cube with every mip level given (as a previous uploadCubeStrip made them).
GlTexture uploadCubeLevels(int size, const char* texels)
{
    GlTexture texture = makeTexture();
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Must give the same count as the read-back in mapFor, or the pointer would walk past the
    // sky's part of the stored bytes.
    const int levels = fullChainLevels(size);
    for (int level = 0; level < levels; ++level) {
        const int levelSize = std::max(1, size >> level);
        for (int face = 0; face < 6; ++face) {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, GL_SRGB8_ALPHA8, levelSize, levelSize, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, texels);
            texels += qsizetype(levelSize) * levelSize * kSkyBytesPerTexel;
        }
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    return texture;
}

} // namespace

bool EnvironmentMaps::ensurePrograms(QString* error)
{
    // Each object is created once and kept. One that is still empty after a failed build is tried
    // again on the next call.
    if (!m_emptyVertexArray)
        m_emptyVertexArray = makeVertexArray();
    if (!m_framebuffer)
        m_framebuffer = makeFramebuffer();
    if (!m_prefilter)
        m_prefilter = GlProgram::build(shaders::kFullScreenVertex, shaders::kPrefilterFragment, shaders::kCubeHelpers, error);
    if (!m_irradiance)
        m_irradiance = GlProgram::build(shaders::kFullScreenVertex, shaders::kIrradianceFragment, shaders::kCubeHelpers, error);
    if (!m_brdf)
        m_brdf = GlProgram::build(shaders::kFullScreenVertex, shaders::kBrdfLutFragment, shaders::kCubeHelpers, error);
    return m_prefilter && m_irradiance && m_brdf;
}

void EnvironmentMaps::drawFullScreen()
{
    // A core profile context does not draw without a bound vertex array, even when no attributes
    // are used. The vertex shader has to place the three corners itself.
    if (!m_emptyVertexArray)
        m_emptyVertexArray = makeVertexArray();
    glBindVertexArray(m_emptyVertexArray.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

const EnvironmentMap* EnvironmentMaps::mapFor(const QImage& strip, QString* error)
{
    // QImage changes this key when its pixels are modified, so an edited picture misses the list.
    // An equal picture loaded separately has another key and is found through the content hash
    // below.
    const qint64 key = strip.cacheKey();
    for (auto it = m_maps.begin(); it != m_maps.end(); ++it) {
        if (it->imageKey == key) {
            // Splicing relinks the entry at the front without copying it, so pointers handed out
            // earlier stay valid.
            m_maps.splice(m_maps.begin(), m_maps, it);
            return &m_maps.front();
        }
    }
    EnvironmentMap map;
    map.imageKey = key;
    const int sourceSize = strip.width();
    if (sourceSize < 1 || strip.height() != sourceSize * 6) {
        if (error)
            *error = QStringLiteral("The environment picture is not a cube of six square faces.");
        return nullptr;
    }
    // Worked out by an earlier run from the same picture: the sky's mip levels, the
    // prefiltered and the irradiance cubes, taken as they were stored.
    const QByteArray cacheKey = environmentKey(strip);
    // These three sizes are also the offsets of the parts in the stored bytes: sky, then
    // prefiltered, then irradiance.
    const qsizetype skyBytes = cubeBytes(sourceSize, fullChainLevels(sourceSize), kSkyBytesPerTexel);
    const qsizetype prefilteredBytes = cubeBytes(kPrefilteredSize, kPrefilteredLevels);
    const qsizetype irradianceBytes = cubeBytes(kIrradianceSize, 1);
    // An entry of any other length is ignored and worked out again. A hit needs neither programs
    // nor a framebuffer.
    if (const auto cached = CacheFiles::read(kEnvironmentsFolder, cacheKey);
        cached && cached->size() == skyBytes + prefilteredBytes + irradianceBytes) {
        map.sky = uploadCubeLevels(sourceSize, cached->constData());
        map.prefiltered = makeFloatCube(kPrefilteredSize, kPrefilteredLevels, cached->constData() + skyBytes);
        map.prefilteredMaxLod = float(kPrefilteredLevels - 1);
        map.irradiance = makeFloatCube(kIrradianceSize, 1, cached->constData() + skyBytes + prefilteredBytes);
        return remember(std::move(map));
    }
    map.sky = uploadCubeStrip(strip); // the strip's shape was checked above
    if (!ensurePrograms(error))
        return nullptr;

    // Declared after the early returns and before the first binding it has to undo; it lasts until
    // the function returns.
    const SavedState saved;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.get());
    // Unit 0 is the one uSource names in both passes, and the texture bindings below go to it.
    glActiveTexture(GL_TEXTURE0);

    map.prefiltered = makeFloatCube(kPrefilteredSize, kPrefilteredLevels);
    map.prefilteredMaxLod = float(kPrefilteredLevels - 1);
    m_prefilter->use();
    m_prefilter->set("uSource", 0);
    m_prefilter->set("uSourceSize", float(sourceSize));
    // makeFloatCube left the new cube bound; without this the pass would sample the cube it is
    // drawing into.
    glBindTexture(GL_TEXTURE_CUBE_MAP, map.sky.get());
    for (int level = 0; level < kPrefilteredLevels; ++level) {
        // The viewport has to shrink with the level, from 128 down to 128 >> 5 = 4, to match the
        // face attached below.
        const int size = kPrefilteredSize >> level;
        glViewport(0, 0, size, size);
        m_prefilter->set("uSize", float(size));
        // Spreads roughness evenly over the levels: level 0 is 0, level 2 is 0.4 and level 5 is 1.
        // A shader gets back to a level by multiplying roughness by prefilteredMaxLod.
        m_prefilter->set("uRoughness", float(level) / float(kPrefilteredLevels - 1));
        for (int face = 0; face < 6; ++face) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                                   map.prefiltered.get(), level);
            m_prefilter->set("uFace", face);
            drawFullScreen();
        }
    }

    map.irradiance = makeFloatCube(kIrradianceSize, 1);
    // For a 256-texel sky the source level set below is log2(256 / 16) = 4, whose faces are 16
    // texels wide. Skies smaller than 16 texels would give a negative level and are held at 0.
    m_irradiance->use();
    m_irradiance->set("uSource", 0);
    m_irradiance->set("uSize", float(kIrradianceSize));
    // Diffuse light varies slowly: reading a 16-texel mip keeps the sum smooth and quick.
    m_irradiance->set("uSourceLod", float(std::max(0.0, std::log2(sourceSize / 16.0))));
    glBindTexture(GL_TEXTURE_CUBE_MAP, map.sky.get());
    glViewport(0, 0, kIrradianceSize, kIrradianceSize);
    for (int face = 0; face < 6; ++face) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                               map.irradiance.get(), 0);
        m_irradiance->set("uFace", face);
        drawFullScreen();
    }
    // Detached because a framebuffer keeps an attached texture's storage alive even after the
    // texture is deleted, which would hold on to an evicted map.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);

    // Appended in the order the cached branch reads them; changing one side means changing the
    // other.
    QByteArray stored;
    stored.reserve(skyBytes + prefilteredBytes + irradianceBytes);
    readCube(map.sky.get(), sourceSize, fullChainLevels(sourceSize), GL_RGBA, GL_UNSIGNED_BYTE, kSkyBytesPerTexel,
             stored);
    readCube(map.prefiltered.get(), kPrefilteredSize, kPrefilteredLevels, GL_RGBA, GL_HALF_FLOAT, kBytesPerTexel,
             stored);
    readCube(map.irradiance.get(), kIrradianceSize, 1, GL_RGBA, GL_HALF_FLOAT, kBytesPerTexel, stored);
    // A GL error, including one raised earlier and not yet fetched, only keeps the result out of
    // the cache files. The map is still returned and used for this run.
    if (glGetError() == GL_NO_ERROR && stored.size() == skyBytes + prefilteredBytes + irradianceBytes)
        CacheFiles::write(kEnvironmentsFolder, cacheKey, stored);
    return remember(std::move(map));
}

const EnvironmentMap* EnvironmentMaps::remember(EnvironmentMap map)
{
    // The list runs from most to least recently used. A returned pointer stays valid until its
    // entry drops off the back, so callers should ask again rather than hold on to it.
    m_maps.push_front(std::move(map));
    while (m_maps.size() > kKeptEnvironments)
        m_maps.pop_back();
    return &m_maps.front();
}

GLuint EnvironmentMaps::brdfLut(QString* error)
{
    // The table does not depend on any environment, so one serves them all and is made at the
    // first request.
    if (m_brdfLut)
        return m_brdfLut.get();
    const QByteArray cacheKey = CacheFiles::contextKey() + "brdf " + QByteArray::number(kBrdfLutSize) + '\n'
        + shaders::kFullScreenVertex + shaders::kCubeHelpers + shaders::kBrdfLutFragment;
    const auto cached = CacheFiles::read(kEnvironmentsFolder, cacheKey);
    const bool fromCache = cached && cached->size() == kBrdfLutBytes;
    // Programs are only needed to draw the table. This call also creates the framebuffer bound
    // further down.
    if (!fromCache && !ensurePrograms(error))
        return 0;
    const SavedState saved;
    GlTexture lut = makeTexture();
    glBindTexture(GL_TEXTURE_2D, lut.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Either uploads the cached texels or, given null, only reserves storage for the pass to fill.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG16F, kBrdfLutSize, kBrdfLutSize, 0, GL_RG, GL_HALF_FLOAT,
                 fromCache ? cached->constData() : nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (fromCache) {
        // Kept on the CPU as well, since brdfRow blends from these bytes instead of reading the
        // texture back.
        m_brdfTexels = *cached;
        m_brdfLut = std::move(lut);
        return m_brdfLut.get();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, lut.get(), 0);
    glViewport(0, 0, kBrdfLutSize, kBrdfLutSize);
    m_brdf->use();
    m_brdf->set("uSize", float(kBrdfLutSize));
    drawFullScreen();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    QByteArray stored(kBrdfLutBytes, Qt::Uninitialized);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, lut.get());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_HALF_FLOAT, stored.data());
    if (glGetError() == GL_NO_ERROR)
        CacheFiles::write(kEnvironmentsFolder, cacheKey, stored);
    m_brdfTexels = stored;
    m_brdfLut = std::move(lut);
    return m_brdfLut.get();
}

GLuint EnvironmentMaps::brdfRow(float roughness, QString* error)
{
    // Roughness is compared exactly, so two nearly equal values get a row each. Both the hit and
    // the newly made row end up bound to GL_TEXTURE_1D on the active unit.
    for (auto it = m_brdfRows.begin(); it != m_brdfRows.end(); ++it) {
        if (it->first == roughness) {
            m_brdfRows.splice(m_brdfRows.begin(), m_brdfRows, it);
            glBindTexture(GL_TEXTURE_1D, it->second.get());
            return it->second.get();
        }
    }
    // The loop below indexes the whole table, so a buffer of any other size is refused.
    if (!brdfLut(error) || m_brdfTexels.size() != kBrdfLutBytes)
        return 0;
    // The rows a linear filter with clamped edges blends at this height, and how much.
    const float y = std::clamp(roughness, 0.0f, 1.0f) * float(kBrdfLutSize) - 0.5f;
    // Texel centres sit at half steps. Roughness 0.5 gives y = 31.5, an even blend of rows 31 and
    // 32; roughness 0 gives −0.5, where both rows clamp to 0, and roughness 1 gives 63.5, where
    // both clamp to 63.
    const float below = std::floor(y);
    const float weight = y - below;
    const int row0 = std::clamp(int(below), 0, kBrdfLutSize - 1);
    const int row1 = std::clamp(int(below) + 1, 0, kBrdfLutSize - 1);
    const auto* texels = reinterpret_cast<const qfloat16*>(m_brdfTexels.constData());
    std::array<float, kBrdfLutSize * 2> row{};
    // Red and green alternate, so 64 texels are 128 values, and blending them one by one keeps the
    // channels apart.
    for (int i = 0; i < kBrdfLutSize * 2; ++i) {
        const float a = float(texels[row0 * kBrdfLutSize * 2 + i]);
        const float b = float(texels[row1 * kBrdfLutSize * 2 + i]);
        row[std::size_t(i)] = a + (b - a) * weight;
    }
    GlTexture texture = makeTexture();
    glBindTexture(GL_TEXTURE_1D, texture.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RG32F, kBrdfLutSize, 0, GL_RG, GL_FLOAT, row.data());
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_brdfRows.emplace_front(roughness, std::move(texture));
    // Deletes the row used longest ago once there are more than 16; a texture name returned for it
    // earlier is then no longer valid.
    while (m_brdfRows.size() > kKeptBrdfRows)
        m_brdfRows.pop_back();
    return m_brdfRows.front().second.get();
}

} // namespace sculptory::render::detail
