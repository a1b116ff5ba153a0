#include "mesh/MeshSimplifier.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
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

// The number of indices of a triangles element of 2- or 4-byte indices that holds at least
// one triangle and as many bytes as it declares; nothing otherwise.
std::optional<std::size_t> triangleIndexCount(const GeometryElement& element)
{
    if (element.bytesPerIndex != 2 && element.bytesPerIndex != 4)
        return std::nullopt;
    if (element.primitiveCount < 1 || element.primitiveCount > element.data.size() / (3 * element.bytesPerIndex))
        return std::nullopt;
    return std::size_t(element.primitiveCount) * 3;
}

// The first `count` indices of the element as the simplifier reads them: the element's own
// bytes when they are 32-bit indices at an address aligned for them (the usual case), else
// widened or copied into `room`, which holds `count`. Little-endian host, as everywhere.
const std::uint32_t* readableIndices(const GeometryElement& element, std::size_t count, std::uint32_t* room)
{
    const char* bytes = element.data.constData();
    if (element.bytesPerIndex == 4) {
        if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::uint32_t) == 0)
            return reinterpret_cast<const std::uint32_t*>(bytes);
        std::memcpy(room, bytes, count * sizeof(std::uint32_t));
        return room;
    }
    const auto* pairs = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
        room[i] = std::uint32_t(pairs[2 * i]) | std::uint32_t(pairs[2 * i + 1]) << 8;
    return room;
}

// Room for the 32-bit indices of a new triangles element, written in place (by the
// simplifier, say) and handed over as the element's bytes without a copy. A byte array's
// storage is aligned for any scalar, as the memory allocator gives it; were it ever not, the
// indices go to a plain vector and are copied at the end.
class ElementIndices {
public:
    explicit ElementIndices(std::size_t count)
        : m_bytes(qsizetype(count * sizeof(std::uint32_t)), Qt::Uninitialized)
    {
        if (reinterpret_cast<std::uintptr_t>(m_bytes.constData()) % alignof(std::uint32_t) != 0) {
            m_bytes.clear();
            m_misaligned.resize(count);
        }
    }

    std::uint32_t* data()
    {
        return m_misaligned.empty() ? reinterpret_cast<std::uint32_t*>(m_bytes.data()) : m_misaligned.data();
    }

    // The first `count` indices (a multiple of 3) as a triangles element; the memory past
    // them goes back to the allocator, which shrinks a block where it lies.
    GeometryElement element(std::size_t count) &&
    {
        if (!m_misaligned.empty()) {
            m_misaligned.resize(count);
            return GeometryElement::triangles(m_misaligned);
        }
        m_bytes.resize(qsizetype(count * sizeof(std::uint32_t)));
        m_bytes.squeeze();
        GeometryElement element;
        element.primitiveType = GeometryElement::PrimitiveType::triangles;
        element.primitiveCount = std::int64_t(count / 3);
        element.bytesPerIndex = 4;
        element.data = std::move(m_bytes);
        return element;
    }

private:
    QByteArray m_bytes;
    std::vector<std::uint32_t> m_misaligned;
};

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
// that splits vertices; `remap` gives each vertex its group (~0 for a vertex no triangle uses).
struct Weld {
    std::vector<unsigned int> remap;
    std::size_t groups = 0;
};

// The vertex data the weld compares.
std::vector<meshopt_Stream> weldStreams(const scene::Geometry& geometry)
{
    std::vector<meshopt_Stream> streams;
    for (const GeometrySource& source : geometry.sources)
        if (splitsVertices(source))
            streams.push_back({source.data.constData() + source.dataOffset, vectorBytes(source),
                               std::size_t(source.dataStride)});
    return streams;
}

// What the indices of a mesh of `vertexCount` vertices use, from one pass over them.
enum class IndexUse { pastTheVertices, everyVertex, notEveryVertex };

IndexUse indexUse(const std::uint32_t* indices, std::size_t indexCount, std::size_t vertexCount)
{
    std::vector<std::uint8_t> used(vertexCount, 0);
    for (std::size_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount)
            return IndexUse::pastTheVertices;
        used[indices[i]] = 1;
    }
    return std::find(used.begin(), used.end(), 0) == used.end() ? IndexUse::everyVertex : IndexUse::notEveryVertex;
}

// Whether no two vertices are equal in every stream: with every vertex used, the weld would
// then leave the mesh as it is. Most generated meshes are so, and this check costs a fraction
// of the weld's own hashing: one pass over the vertices with a plain byte hash into an open
// table whose slots keep part of each hash, so that bytes are compared only when the hashes
// agree. The hashes are taken a batch at a time and their slots fetched ahead, so the table's
// cache misses overlap rather than follow one another.
bool verticesAllDistinct(const std::vector<meshopt_Stream>& streams, std::size_t vertexCount)
{
    const auto bytesOf = [&](const meshopt_Stream& stream, std::size_t v) {
        return static_cast<const char*>(stream.data) + v * stream.stride;
    };
    const auto hashOf = [&](std::size_t v) {
        std::uint64_t hash = 0;
        for (const meshopt_Stream& stream : streams) {
            const char* bytes = bytesOf(stream, v);
            std::size_t at = 0;
            for (; at + 4 <= stream.size; at += 4) {
                std::uint32_t word = 0;
                std::memcpy(&word, bytes + at, 4);
                hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
            }
            for (; at < stream.size; ++at)
                hash = (hash ^ std::uint8_t(bytes[at])) * 0x9E3779B97F4A7C15ull;
        }
        return hash ^ (hash >> 32);
    };
    const auto equal = [&](std::size_t a, std::size_t b) {
        for (const meshopt_Stream& stream : streams)
            if (std::memcmp(bytesOf(stream, a), bytesOf(stream, b), stream.size) != 0)
                return false;
        return true;
    };
    std::size_t capacity = 16;
    while (capacity < vertexCount * 2)
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    // A slot holds 31 bits of the hash above the vertex number, so a full one is never all ones.
    constexpr std::uint64_t kEmpty = ~0ull;
    std::vector<std::uint64_t> table(capacity, kEmpty);
    constexpr std::size_t kBatch = 32;
    std::uint64_t hashes[kBatch];
    for (std::size_t first = 0; first < vertexCount; first += kBatch) {
        const std::size_t count = std::min(kBatch, vertexCount - first);
        for (std::size_t k = 0; k < count; ++k) {
            hashes[k] = hashOf(first + k);
            __builtin_prefetch(&table[hashes[k] & mask]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint64_t tag = hashes[k] >> 33;
            for (std::size_t slot = hashes[k] & mask;; slot = (slot + 1) & mask) {
                if (table[slot] == kEmpty) {
                    table[slot] = tag << 32 | (first + k);
                    break;
                }
                if (table[slot] >> 32 == tag && equal(std::uint32_t(table[slot]), first + k))
                    return false;
            }
        }
    }
    return true;
}

Weld weldVertices(const std::vector<meshopt_Stream>& streams, const std::uint32_t* indices, std::size_t indexCount,
                  std::size_t vertexCount)
{
    Weld weld;
    weld.remap.resize(vertexCount);
    weld.groups = meshopt_generateVertexRemapMulti(weld.remap.data(), indices, indexCount, vertexCount, streams.data(),
                                                   streams.size());
    return weld;
}

// Where the simplifier reads the positions of `vertexCount` vertices: in place when their
// layout suits it (aligned floats, a stride of 12 to 256 bytes in whole floats), else from
// a packed copy made in `packed`.
std::pair<const float*, std::size_t> simplifierPositions(const GeometrySource& source, std::size_t vertexCount,
                                                          std::vector<float>& packed)
{
    const char* bytes = source.data.constData() + source.dataOffset;
    const auto stride = std::size_t(source.dataStride);
    if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(float) == 0 && stride >= 12 && stride <= 256
        && stride % sizeof(float) == 0)
        return {reinterpret_cast<const float*>(bytes), stride};
    packed.resize(vertexCount * 3);
    for (std::size_t v = 0; v < vertexCount; ++v)
        std::memcpy(packed.data() + 3 * v, bytes + v * stride, 3 * sizeof(float));
    return {packed.data(), 3 * sizeof(float)};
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
    const GeometryElement& element = geometry->elements.front();
    const std::optional<std::size_t> counted = triangleIndexCount(element);
    if (!counted)
        return nullptr;
    const std::size_t indexCount = *counted;
    const auto vertexCount = std::size_t(vertexSource->vectorCount);
    for (const GeometrySource& source : geometry->sources)
        if (splitsVertices(source) && !fitsVertices(source, vertexCount))
            return nullptr;

    // The answer is written where it stays: into the bytes of the new element. The simplifier
    // reads the indices where they lie when it can; otherwise they are widened into the
    // answer's room first and simplified in place (it needs no separate output). A million-
    // triangle mesh so holds one index list beside its own while the simplifier runs.
    ElementIndices answer(indexCount);
    const std::uint32_t* indices = readableIndices(element, indexCount, answer.data());
    const IndexUse use = indexUse(indices, indexCount, vertexCount);
    // The simplifier trusts its indices; one past the vertices would send it reading beyond them.
    if (use == IndexUse::pastTheVertices)
        return nullptr;

    const std::vector<meshopt_Stream> streams = weldStreams(*geometry);
    const std::size_t target = targetIndexCount(indexCount, ratio);
    float resultError = 0.0f;
    std::size_t written = 0;
    if (use == IndexUse::everyVertex && verticesAllDistinct(streams, vertexCount)) {
        // Every vertex is used and none equals another (most generated meshes): the welded
        // mesh is the mesh itself, simplified in its own numbers and positions.
        std::vector<float> packed;
        const auto [positions, stride] = simplifierPositions(*vertexSource, vertexCount, packed);
        written = moshim_simplify(answer.data(), indices, indexCount, positions, vertexCount, stride, target, targetError,
                                  &resultError);
    } else {
        // The welded mesh holds one vertex per group, numbered by group; the answer is handed
        // back in the geometry's own vertex numbers, one representative per group.
        const Weld weld = weldVertices(streams, indices, indexCount, vertexCount);
        std::vector<std::uint32_t> representative(weld.groups, 0);
        for (std::size_t v = vertexCount; v-- > 0;)
            if (weld.remap[v] != ~0u)
                representative[weld.remap[v]] = std::uint32_t(v);
        std::uint32_t* welded = answer.data();
        meshopt_remapIndexBuffer(welded, indices, indexCount, weld.remap.data()); // one index at a time: in place is safe
        std::vector<float> weldedPositions(weld.groups * 3);
        const char* positions = vertexSource->data.constData() + vertexSource->dataOffset;
        for (std::size_t group = 0; group < weld.groups; ++group)
            std::memcpy(weldedPositions.data() + 3 * group,
                        positions + std::int64_t(representative[group]) * vertexSource->dataStride, 3 * sizeof(float));
        written = moshim_simplify(welded, welded, indexCount, weldedPositions.data(), weld.groups, 3 * sizeof(float),
                                  target, targetError, &resultError);
        if (written <= indexCount)
            for (std::size_t i = 0; i < written; ++i)
                welded[i] = representative[welded[i]];
    }
    if (written < 3 || written > indexCount)
        return nullptr;

    auto simplified = std::make_shared<scene::Geometry>();
    simplified->name = geometry->name;
    simplified->sources = geometry->sources; // copies share their bytes
    simplified->elements.push_back(std::move(answer).element(written));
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

    const std::size_t indexCount = indices->size();
    ElementIndices ordered(indexCount); // written where the new element keeps them
    meshopt_optimizeVertexCache(ordered.data(), indices->data(), indexCount, vertexCount);
    std::vector<unsigned int> remap(vertexCount);
    const std::size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), ordered.data(), indexCount, vertexCount);
    meshopt_remapIndexBuffer(ordered.data(), ordered.data(), indexCount, remap.data());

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
    out->elements.push_back(std::move(ordered).element(indexCount));
    return out;
}

} // namespace MeshSimplifier

} // namespace sculptory::mesh
