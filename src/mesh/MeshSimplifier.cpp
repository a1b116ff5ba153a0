#include "mesh/MeshSimplifier.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sculptory::mesh {

std::size_t moshim_simplify(unsigned int* destination, const unsigned int* indices, std::size_t indexCount,
                            const float* positions, std::size_t vertexCount, std::size_t positionStride,
                            std::size_t targetIndexCount, float targetError, float* resultError)
{
    return meshopt_simplify(destination, indices, indexCount, positions, vertexCount, positionStride, targetIndexCount,
                            targetError, 0, resultError);
}

namespace MeshSimplifier {

namespace {

using scene::GeometryElement;
using scene::GeometrySource;

// A source whose vectors start with x, y, z as 32-bit floats, as the simplifier reads them.
bool holdsPositions(const GeometrySource& source)
{
    return source.floatComponents && source.componentsPerVector >= 3 && source.bytesPerComponent == 4
           && source.isWellFormed();
}

// The element's indices widened to 32 bits; 2- and 4-byte indices only, at least three.
std::optional<std::vector<std::uint32_t>> readIndices(const GeometryElement& element)
{
    if (element.bytesPerIndex != 2 && element.bytesPerIndex != 4)
        return std::nullopt;
    return element.triangleIndices();
}

// The bytes of one vector of a well-formed source.
std::size_t vectorBytes(const GeometrySource& source)
{
    return std::size_t(source.componentsPerVector) * std::size_t(source.bytesPerComponent);
}

bool fitsVertices(const GeometrySource& source, std::size_t vertexCount)
{
    return source.isWellFormed() && source.vectorCount == std::int64_t(vertexCount) && vectorBytes(source) > 0;
}

// Normals and tangents are left out of the weld: a loader that writes one normal per face
// corner (every STL) would otherwise keep each corner apart, and the simplifier cannot move
// a vertex that is its own seam. Texture coordinates, colours and the rest keep their seams.
bool splitsVertices(const GeometrySource& source)
{
    return source.semantic != GeometrySource::Semantic::normal && source.semantic != GeometrySource::Semantic::tangent;
}

// One representative vertex per group of vertices equal in position and in every attribute
// that splits vertices; `remap` gives each vertex its group.
struct Weld {
    std::vector<unsigned int> remap;
    std::vector<std::uint32_t> representative;
};

Weld weldVertices(const scene::Geometry& geometry, const std::vector<std::uint32_t>& indices, std::size_t vertexCount)
{
    std::vector<meshopt_Stream> streams;
    for (const GeometrySource& source : geometry.sources)
        if (splitsVertices(source))
            streams.push_back({source.data.constData() + source.dataOffset, vectorBytes(source),
                               std::size_t(source.dataStride)});
    Weld weld;
    weld.remap.resize(vertexCount);
    const std::size_t groups = meshopt_generateVertexRemapMulti(weld.remap.data(), indices.data(), indices.size(),
                                                                 vertexCount, streams.data(), streams.size());
    weld.representative.assign(groups, 0);
    for (std::size_t v = vertexCount; v-- > 0;)
        if (weld.remap[v] != ~0u)
            weld.representative[weld.remap[v]] = std::uint32_t(v);
    return weld;
}

} // namespace

std::size_t targetIndexCount(std::size_t indexCount, float ratio)
{
    const auto wanted = static_cast<std::size_t>(ratio * static_cast<float>(indexCount));
    return std::max<std::size_t>(3, wanted / 3 * 3);
}

scene::GeometryPtr simplify(const scene::GeometryPtr& geometry, float ratio, float targetError)
{
    if (!(ratio > 0.0f && ratio < 1.0f))
        return geometry;
    if (!geometry || geometry->elements.size() != 1
        || geometry->elements.front().primitiveType != GeometryElement::PrimitiveType::triangles)
        return nullptr;
    const GeometrySource* vertexSource = geometry->firstSource(GeometrySource::Semantic::vertex);
    if (!vertexSource || !holdsPositions(*vertexSource))
        return nullptr;
    // The indices are read once and then welded in place: a million-triangle mesh would
    // otherwise hold two more copies of them while the simplifier runs.
    auto indices = readIndices(geometry->elements.front());
    if (!indices)
        return nullptr;
    std::vector<unsigned int> weldedIndices = std::move(*indices);

    const std::size_t indexCount = weldedIndices.size();
    const auto vertexCount = std::size_t(vertexSource->vectorCount);
    // The simplifier trusts its indices; one past the vertices would send it reading beyond them.
    if (std::any_of(weldedIndices.begin(), weldedIndices.end(), [vertexCount](std::uint32_t i) { return i >= vertexCount; }))
        return nullptr;

    for (const GeometrySource& source : geometry->sources)
        if (splitsVertices(source) && !fitsVertices(source, vertexCount))
            return nullptr;

    // The simplifier works on the welded mesh; its answer is handed back in the geometry's
    // own vertex numbers, one representative per welded group.
    const Weld weld = weldVertices(*geometry, weldedIndices, vertexCount);
    meshopt_remapIndexBuffer(weldedIndices.data(), weldedIndices.data(), indexCount, weld.remap.data()); // one index at a time: in place is safe
    std::vector<float> weldedPositions(weld.representative.size() * 3);
    const char* positions = vertexSource->data.constData() + vertexSource->dataOffset;
    for (std::size_t group = 0; group < weld.representative.size(); ++group)
        std::memcpy(weldedPositions.data() + 3 * group,
                    positions + std::int64_t(weld.representative[group]) * vertexSource->dataStride, 3 * sizeof(float));

    // The simplifier works in place on the welded list, so it needs no separate output.
    float resultError = 0.0f;
    const std::size_t written =
        moshim_simplify(weldedIndices.data(), weldedIndices.data(), indexCount, weldedPositions.data(),
                        weld.representative.size(), 3 * sizeof(float), targetIndexCount(indexCount, ratio), targetError,
                        &resultError);
    if (written < 3 || written > indexCount)
        return nullptr;
    std::vector<std::uint32_t> destination(written);
    for (std::size_t i = 0; i < written; ++i)
        destination[i] = weld.representative[weldedIndices[i]];

    auto simplified = std::make_shared<scene::Geometry>();
    simplified->name = geometry->name;
    simplified->sources = geometry->sources; // copies share their bytes
    simplified->elements.push_back(GeometryElement::triangles(destination));
    simplified->materials = geometry->materials;
    return simplified;
}

scene::GeometryPtr compacted(const scene::GeometryPtr& geometry)
{
    if (!geometry || geometry->elements.size() != 1
        || geometry->elements.front().primitiveType != GeometryElement::PrimitiveType::triangles)
        return nullptr;
    const auto indices = readIndices(geometry->elements.front());
    const std::int64_t declared = geometry->vertexCount();
    if (!indices || declared <= 0)
        return nullptr;
    const auto vertexCount = std::size_t(declared);
    if (std::any_of(indices->begin(), indices->end(), [vertexCount](std::uint32_t i) { return i >= vertexCount; }))
        return nullptr;
    for (const GeometrySource& source : geometry->sources)
        if (!fitsVertices(source, vertexCount))
            return nullptr;

    std::vector<unsigned int> ordered(indices->size());
    meshopt_optimizeVertexCache(ordered.data(), indices->data(), indices->size(), vertexCount);
    std::vector<unsigned int> remap(vertexCount);
    const std::size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), ordered.data(), ordered.size(), vertexCount);
    meshopt_remapIndexBuffer(ordered.data(), ordered.data(), ordered.size(), remap.data());

    auto out = std::make_shared<scene::Geometry>();
    out->name = geometry->name;
    out->materials = geometry->materials;
    for (const GeometrySource& source : geometry->sources) {
        const std::size_t size = vectorBytes(source);
        // Each used vector straight to its new place; unused ones are never copied.
        QByteArray kept(qsizetype(size * used), Qt::Uninitialized);
        const char* from = source.data.constData() + source.dataOffset;
        for (std::size_t v = 0; v < vertexCount; ++v)
            if (remap[v] != ~0u)
                std::memcpy(kept.data() + std::size_t(remap[v]) * size, from + std::int64_t(v) * source.dataStride, size);
        GeometrySource copy = source;
        copy.data = std::move(kept);
        copy.vectorCount = std::int64_t(used);
        copy.dataOffset = 0;
        copy.dataStride = std::int64_t(size);
        out->sources.push_back(std::move(copy));
    }
    out->elements.push_back(GeometryElement::triangles(std::vector<std::uint32_t>(ordered.begin(), ordered.end())));
    return out;
}

} // namespace MeshSimplifier

} // namespace sculptory::mesh
