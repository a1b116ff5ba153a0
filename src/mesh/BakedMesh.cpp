#include "mesh/BakedMesh.h"

#include "core/ErrorCatalog.h"

#include "scene/Color.h"
#include "scene/ModelIOSerializer.h"
#include "scene/Scene.h"
#include "scene/SceneReader.h"

#include <QColorSpace>
#include <QImage>
#include <QVector4D>

#include <array>
#include <cmath>
#include <limits>

namespace sculptory::mesh {

namespace {

using scene::GeometrySource;

constexpr std::array<std::uint8_t, 3> kDefaultColour{200, 200, 200};
constexpr int kTextureSideLimit = 16384;

// One decoded texture as premultiplied RGBA bytes in sRGB, row 0 the image's top row.
// Drawing onto premultiplied storage is what makes transparent texels read as black and
// partly transparent ones come out darkened by their alpha.
class TextureSampler {
public:
    static std::optional<TextureSampler> make(const scene::MaterialImage& contents)
    {
        QImage image = contents.image();
        if (image.isNull() || image.width() < 1 || image.height() < 1 || image.width() >= kTextureSideLimit
            || image.height() >= kTextureSideLimit)
            return std::nullopt;
        if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
            image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
        image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull())
            return std::nullopt;
        return TextureSampler(std::move(image));
    }

    std::array<std::uint8_t, 3> sample(float u, float v) const
    {
        const int width = m_image.width();
        const int height = m_image.height();
        const int column = std::clamp(static_cast<int>(width * (u - std::floor(u))), 0, width - 1);
        const int row = std::clamp(static_cast<int>(height * (v - std::floor(v))), 0, height - 1);
        const uchar* texel = m_image.constScanLine(row) + std::size_t(column) * 4;
        return {texel[0], texel[1], texel[2]};
    }

private:
    explicit TextureSampler(QImage image) : m_image(std::move(image)) {}
    QImage m_image;
};

// The first material of the geometry whose diffuse contents are an image: one texture
// serves the whole geometry, whatever material each element uses.
scene::MaterialImagePtr textureContents(const scene::Geometry& geometry)
{
    for (const scene::MaterialPtr& material : geometry.materials)
        if (material)
            if (scene::MaterialImagePtr image = material->diffuse.image())
                return image;
    return nullptr;
}

std::optional<std::array<std::uint8_t, 3>> flatColour(const scene::Geometry& geometry)
{
    const auto toByte = [](float c) {
        const float scaled = c * 255.0f;
        if (!(scaled > 0.0f)) // also catches NaN
            return std::uint8_t(0);
        return static_cast<std::uint8_t>(std::min(std::trunc(scaled), 255.0f));
    };
    for (const scene::MaterialPtr& material : geometry.materials)
        if (material)
            if (const scene::Color* colour = material->diffuse.color())
                return std::array<std::uint8_t, 3>{toByte(colour->r), toByte(colour->g), toByte(colour->b)};
    return std::nullopt;
}

bool isFinite(const QVector4D& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

// Appends one node's vertices and triangles. Positions that are not finite are dropped
// with every triangle that uses them, so no later step has to hash or quantise them.
// Returns false, adding nothing, when the vertices would pass what 32-bit indices address
// (the largest value is kept to mark a dropped vertex).
bool bakeNode(const scene::Node& node, BakedMesh& mesh)
{
    if (!node.geometry)
        return true;
    const scene::Geometry& geometry = *node.geometry;
    const GeometrySource* positionSource = geometry.firstSource(GeometrySource::Semantic::vertex);
    const auto positions = positionSource ? positionSource->floatVectors(3) : std::nullopt;
    if (!positions)
        return true;
    const std::size_t vertexCount = positions->size() / 3;
    constexpr std::uint32_t kDropped = std::numeric_limits<std::uint32_t>::max();
    if (mesh.vertices.size() + vertexCount >= kDropped)
        return false;

    const QMatrix4x4 world = node.worldTransform();
    const GeometrySource* uvSource = geometry.firstSource(GeometrySource::Semantic::texcoord);
    const auto uvs = uvSource ? uvSource->floatVectors(2) : std::nullopt;
    const scene::MaterialImagePtr texture = textureContents(geometry);
    const auto sampler = texture ? TextureSampler::make(*texture) : std::nullopt;
    const auto flat = flatColour(geometry);
    const auto fallback = flat.value_or(kDefaultColour);
    // Without a texture, colours a model holds per vertex (a scan's) tint its flat colour.
    const GeometrySource* colourSource = sampler ? nullptr : geometry.firstSource(GeometrySource::Semantic::color);
    const auto vertexColours = colourSource ? colourSource->floatVectors(3) : std::nullopt;
    const auto tinted = [&](std::size_t i) {
        std::array<std::uint8_t, 3> colour{};
        for (int k = 0; k < 3; ++k) {
            const float linear = (*vertexColours)[3 * i + std::size_t(k)];
            const float base = flat ? scene::Color::srgbToLinear((*flat)[std::size_t(k)] / 255.0f) : 1.0f;
            const float shown = std::isfinite(linear) ? std::clamp(linear * base, 0.0f, 1.0f) : base;
            colour[std::size_t(k)] = std::uint8_t(std::lround(scene::Color::linearToSrgb(shown) * 255.0f));
        }
        return colour;
    };

    // Where each source vertex landed in the mesh, or kDropped.
    std::vector<std::uint32_t> placed(vertexCount, kDropped);
    mesh.vertices.reserve(mesh.vertices.size() + vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        // M × (x, y, z, 1); the fourth component is not divided out.
        const QVector4D p = world * QVector4D((*positions)[3 * i], (*positions)[3 * i + 1], (*positions)[3 * i + 2], 1.0f);
        if (!isFinite(p))
            continue;
        auto colour = fallback;
        if (vertexColours && vertexColours->size() >= 3 * i + 3)
            colour = tinted(i);
        if (sampler && uvs && uvs->size() >= 2 * i + 2) {
            const float u = (*uvs)[2 * i];
            const float v = (*uvs)[2 * i + 1];
            if (std::isfinite(u) && std::isfinite(v))
                colour = sampler->sample(u, v);
        }
        placed[i] = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back({p.x(), p.y(), p.z(), colour[0], colour[1], colour[2]});
    }

    for (const scene::GeometryElement& element : geometry.elements) {
        if (element.primitiveType != scene::GeometryElement::PrimitiveType::triangles)
            continue;
        const auto indices = element.triangleIndices();
        if (!indices)
            continue;
        // An element pointing past its geometry's vertices is skipped whole: its other
        // triangles could not be trusted either.
        if (std::any_of(indices->begin(), indices->end(), [vertexCount](std::uint32_t i) { return i >= vertexCount; }))
            continue;
        for (std::size_t t = 0; t + 2 < indices->size(); t += 3) {
            const std::uint32_t a = placed[(*indices)[t]];
            const std::uint32_t b = placed[(*indices)[t + 1]];
            const std::uint32_t c = placed[(*indices)[t + 2]];
            if (a == kDropped || b == kDropped || c == kDropped)
                continue;
            mesh.indices.insert(mesh.indices.end(), {a, b, c});
        }
    }
    return true;
}

} // namespace

QString BakedMesh::description(MeshError error)
{
    switch (error) {
    case MeshError::unreadable: return QStringLiteral("The model couldn't be loaded for export.");
    case MeshError::noGeometry: return QStringLiteral("The model has no mesh to export.");
    }
    return {};
}

core::AppError BakedMesh::makeError(MeshError error)
{
    return core::ErrorCatalog::exportFailed(description(error));
}

core::Result<BakedMesh> BakedMesh::bake(const scene::Scene& scene)
{
    BakedMesh mesh;
    bool tooLarge = false;
    scene.rootNode().forEach([&](const scene::Node& node) {
        if (!tooLarge)
            tooLarge = !bakeNode(node, mesh);
    });
    if (tooLarge)
        return makeError(MeshError::unreadable);
    if (mesh.vertices.empty() || mesh.indices.size() < 3)
        return makeError(MeshError::noGeometry);
    return mesh;
}

core::Result<BakedMesh> BakedMesh::load(const QString& modelPath)
{
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    auto loaded = scene::SceneReader::read(modelPath);
    if (!loaded)
        return makeError(MeshError::unreadable);
    return bake(loaded.value());
}

} // namespace sculptory::mesh
