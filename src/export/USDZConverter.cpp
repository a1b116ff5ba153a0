#include "export/USDZConverter.h"

#include "export/ExportError.h"
#include "mesh/MeshOrient.h"
#include "scene/GltfReader.h"
#include "scene/ModelIOSerializer.h"
#include "scene/UsdzWriter.h"

#include <QFileInfo>

#include <cmath>
#include <map>

namespace sculptory::exporting::USDZConverter {

namespace {

using scene::Geometry;
using scene::GeometryElement;
using scene::GeometrySource;
using Semantic = GeometrySource::Semantic;

// The geometry rebuilt with outward triangles and smooth normals, or nothing when it
// cannot be smoothed (the node then keeps its old geometry).
std::optional<Geometry> smoothed(const Geometry& geometry)
{
    const GeometrySource* vertexSource = geometry.firstSource(Semantic::vertex);
    if (!vertexSource)
        return std::nullopt;
    auto positions = vertexSource->floatVectors(3);
    if (!positions)
        return std::nullopt;
    const std::size_t vertexCount = positions->size() / 3;

    // Positions that are not finite cannot be welded or drawn: the faces that use them go,
    // and the positions themselves are written as 0 so the file stays well-formed.
    std::vector<bool> finite(vertexCount);
    bool allFinite = true;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        float* p = positions->data() + 3 * i;
        finite[i] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        if (!finite[i]) {
            allFinite = false;
            p[0] = p[1] = p[2] = 0.0f;
        }
    }

    std::vector<std::uint32_t> faces;
    std::vector<std::size_t> faceElements;
    for (std::size_t e = 0; e < geometry.elements.size(); ++e) {
        const GeometryElement& element = geometry.elements[e];
        if (element.primitiveType != GeometryElement::PrimitiveType::triangles)
            continue;
        const auto indices = element.triangleIndices();
        if (!indices)
            return std::nullopt;
        for (std::size_t t = 0; t + 2 < indices->size(); t += 3) {
            const std::uint32_t a = (*indices)[t], b = (*indices)[t + 1], c = (*indices)[t + 2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                return std::nullopt;
            if (!finite[a] || !finite[b] || !finite[c])
                continue;
            faces.insert(faces.end(), {a, b, c});
            faceElements.push_back(e);
        }
    }
    if (faces.empty())
        return std::nullopt;

    const std::vector<float> normals = mesh::MeshOrient::orientOutward(*positions, faces);

    std::map<std::size_t, std::vector<std::uint32_t>> facesByElement;
    for (std::size_t f = 0; f < faceElements.size(); ++f) {
        auto& group = facesByElement[faceElements[f]];
        group.insert(group.end(), faces.begin() + std::ptrdiff_t(3 * f), faces.begin() + std::ptrdiff_t(3 * f + 3));
    }

    Geometry rebuilt;
    rebuilt.name = geometry.name;
    rebuilt.materials = geometry.materials;
    for (std::size_t e = 0; e < geometry.elements.size(); ++e) {
        const GeometryElement& element = geometry.elements[e];
        const auto group = facesByElement.find(e);
        if (element.primitiveType == GeometryElement::PrimitiveType::triangles) {
            // Every face of the element went with a non-finite corner: the element goes too.
            if (group != facesByElement.end())
                rebuilt.elements.push_back(GeometryElement::triangles(group->second));
        } else {
            rebuilt.elements.push_back(element); // shares its data with the old element
        }
    }
    // Vertex positions, every texture-coordinate set and the vertex colours stay (the
    // viewer shows vertex-coloured models by them); old normals and tangents give way.
    rebuilt.sources.push_back(allFinite ? *vertexSource : GeometrySource::fromFloats(Semantic::vertex, *positions, 3));
    for (const GeometrySource* uv : geometry.sourcesWith(Semantic::texcoord))
        rebuilt.sources.push_back(*uv);
    for (const GeometrySource* colour : geometry.sourcesWith(Semantic::color))
        rebuilt.sources.push_back(*colour);
    rebuilt.sources.push_back(GeometrySource::fromFloats(Semantic::normal, normals, 3));
    return rebuilt;
}

} // namespace

void prepareScene(scene::Scene& scene)
{
    // A geometry shared by several nodes is rebuilt once and stays shared. The old geometry
    // is kept alive in the map, so its address cannot be reused while the walk runs.
    std::map<const Geometry*, std::pair<scene::GeometryPtr, scene::GeometryPtr>> rebuilt;
    scene.rootNode().forEach([&rebuilt](scene::Node& node) {
        if (!node.geometry)
            return;
        for (const scene::MaterialPtr& material : node.geometry->materials) {
            if (!material)
                continue;
            material->shaderModifiers.clear();
            material->transparency = 1.0f;
        }
        auto known = rebuilt.find(node.geometry.get());
        if (known == rebuilt.end()) {
            auto made = smoothed(*node.geometry);
            scene::GeometryPtr replacement = made ? std::make_shared<Geometry>(std::move(*made)) : node.geometry;
            known = rebuilt.emplace(node.geometry.get(), std::pair(node.geometry, std::move(replacement))).first;
        }
        node.geometry = known->second.second;
    });
}

core::Status convert(const QString& glbPath, const QString& usdzPath)
{
    // Reading makes a scene nobody else sees, so the parse runs outside the scene lock.
    auto loaded = scene::GltfReader::read(glbPath);
    if (!loaded)
        return loaded.error();
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    scene::Scene scene = std::move(loaded).value();
    prepareScene(scene);
    // The writer's error names the file and the system's reason ("No space left on device").
    if (core::Status written = scene::UsdzWriter::write(scene, usdzPath); !written)
        return exportFailed(QStringLiteral("USDZ conversion failed for %1: %2")
                                .arg(QFileInfo(glbPath).fileName(), written.error().explanation()));
    return core::Done{};
}

} // namespace sculptory::exporting::USDZConverter
