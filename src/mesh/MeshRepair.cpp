#include "mesh/MeshRepair.h"

#include "mesh/detail/EdgeTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

namespace sculptory::mesh::MeshRepair {

namespace {

using detail::EdgeTable;
using detail::buildEdgeTable;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr float kWeldScale = 1000000.0f;

std::size_t triangleCount(const BakedMesh& mesh)
{
    return mesh.indices.size() / 3;
}

EdgeTable edgesOf(const BakedMesh& mesh)
{
    return buildEdgeTable(mesh.indices, mesh.vertices.size());
}

// Open-addressing table sized to at least twice the entries, so probes stay short.
std::vector<std::uint32_t> emptySlots(std::size_t entries)
{
    return std::vector<std::uint32_t>(std::bit_ceil(std::max<std::size_t>(16, entries * 2)), kNone);
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull;
    h ^= (b + 0x7F4A7C15ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (c + 0x165667B1ull) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return std::uint32_t(h ^ (h >> 32));
}

// A vertex's weld key: each coordinate × 1000000 in 32-bit floats, rounded half away from
// zero. The rounded value is kept as a float rather than an integer: that can never
// overflow, however large the model's units, and past 2^24 a float holds only integers, so
// the key is exactly the rounded product wherever an integer would have held it. Where even
// the float product overflows (coordinates beyond about 3.4e32), floats are so far apart
// that only equal coordinates agree to a millionth: the coordinate itself is the key, tagged
// so that it cannot meet a product.
struct WeldKey {
    std::array<std::uint64_t, 3> parts;

    static WeldKey of(const BakedMesh::Vertex& v)
    {
        const auto component = [](float c) {
            const float scaled = std::round(c * kWeldScale);
            if (!std::isfinite(scaled))
                return std::uint64_t(1) << 32 | std::bit_cast<std::uint32_t>(c);
            return std::uint64_t(std::bit_cast<std::uint32_t>(scaled + 0.0f)); // + 0 turns -0 into +0
        };
        return {{component(v.x), component(v.y), component(v.z)}};
    }
    std::uint32_t hash() const
    {
        return mix(std::uint32_t(parts[0] ^ parts[0] >> 32), std::uint32_t(parts[1] ^ parts[1] >> 32),
                   std::uint32_t(parts[2] ^ parts[2] >> 32));
    }
    friend bool operator==(const WeldKey&, const WeldKey&) = default;
};

bool isFinite(const BakedMesh::Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The three indices of a triangle sorted ascending: equal for the same face in any order.
std::array<std::uint32_t, 3> faceKey(const std::uint32_t* t)
{
    std::array<std::uint32_t, 3> key{t[0], t[1], t[2]};
    if (key[0] > key[1])
        std::swap(key[0], key[1]);
    if (key[1] > key[2])
        std::swap(key[1], key[2]);
    if (key[0] > key[1])
        std::swap(key[0], key[1]);
    return key;
}

BakedMesh withTriangles(BakedMesh mesh, const std::vector<bool>& keep)
{
    std::size_t out = 0;
    for (std::size_t t = 0; t < keep.size(); ++t) {
        if (!keep[t])
            continue;
        std::copy_n(mesh.indices.begin() + std::ptrdiff_t(3 * t), 3, mesh.indices.begin() + std::ptrdiff_t(out));
        out += 3;
    }
    mesh.indices.resize(out);
    return mesh;
}

// The edge of triangle t that joins v and w, from the table built on the triangle's
// original corners (o0, o1, o2): their edges are {o0, o1}, {o1, o2}, {o2, o0}.
std::uint32_t edgeBetween(const EdgeTable& edges, const std::uint32_t* original, std::size_t t, std::uint32_t v,
                          std::uint32_t w)
{
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t a = original[3 * t + k];
        const std::uint32_t b = original[3 * t + (k + 1) % 3];
        if ((a == v && b == w) || (a == w && b == v))
            return edges.cornerEdge[3 * t + k];
    }
    assert(false && "the edge belongs to the triangle");
    return kNone;
}

bool hasDirectedEdge(const std::uint32_t* t, std::uint32_t v, std::uint32_t w)
{
    return (t[0] == v && t[1] == w) || (t[1] == v && t[2] == w) || (t[2] == v && t[0] == w);
}

BakedMesh stripOnce(BakedMesh mesh)
{
    if (mesh.indices.size() < 3)
        return mesh;
    const EdgeTable edges = edgesOf(mesh);
    const std::size_t edgeCount = edges.edgeCount();
    bool anyNonManifold = false;
    for (std::uint32_t e = 0; e < edgeCount && !anyNonManifold; ++e)
        anyNonManifold = edges.useCount(e) > 2;
    if (!anyNonManifold)
        return mesh;

    // Pieces: triangles joined across manifold edges, numbered by their lowest triangle.
    const std::size_t triangles = triangleCount(mesh);
    std::vector<std::uint32_t> piece(triangles, kNone);
    std::vector<std::uint32_t> stack;
    std::uint32_t pieceCount = 0;
    for (std::size_t start = 0; start < triangles; ++start) {
        if (piece[start] != kNone)
            continue;
        const std::uint32_t current = pieceCount++;
        piece[start] = current;
        stack.assign(1, std::uint32_t(start));
        while (!stack.empty()) {
            const std::uint32_t t = stack.back();
            stack.pop_back();
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t e = edges.cornerEdge[3 * t + k];
                if (edges.useCount(e) != 2)
                    continue;
                for (const std::uint32_t other : edges.triangles(e))
                    if (piece[other] == kNone) {
                        piece[other] = current;
                        stack.push_back(other);
                    }
            }
        }
    }

    std::vector<float> area(pieceCount, 0.0f);
    for (std::size_t t = 0; t < triangles; ++t) {
        const auto& a = mesh.vertices[mesh.indices[3 * t]];
        const auto& b = mesh.vertices[mesh.indices[3 * t + 1]];
        const auto& c = mesh.vertices[mesh.indices[3 * t + 2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        area[piece[t]] += 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
    }

    // A piece is open when it uses one of its edges exactly once. A boundary edge is such an
    // edge; a manifold edge never is (both its triangles share a piece); on a non-manifold
    // edge the uses are counted per piece.
    std::vector<bool> open(pieceCount, false);
    std::vector<bool> touchesNonManifold(pieceCount, false);
    std::vector<std::uint32_t> piecesOnEdge;
    for (std::uint32_t e = 0; e < edgeCount; ++e) {
        const auto onEdge = edges.triangles(e);
        if (onEdge.size() == 1) {
            open[piece[onEdge[0]]] = true;
        } else if (onEdge.size() > 2) {
            piecesOnEdge.clear();
            for (const std::uint32_t t : onEdge)
                piecesOnEdge.push_back(piece[t]);
            std::sort(piecesOnEdge.begin(), piecesOnEdge.end());
            for (std::size_t i = 0; i < piecesOnEdge.size();) {
                std::size_t j = i;
                while (j < piecesOnEdge.size() && piecesOnEdge[j] == piecesOnEdge[i])
                    ++j;
                touchesNonManifold[piecesOnEdge[i]] = true;
                if (j - i == 1)
                    open[piecesOnEdge[i]] = true;
                i = j;
            }
        }
    }

    std::uint32_t main = 0;
    for (std::uint32_t p = 1; p < pieceCount; ++p)
        if (area[p] > area[main])
            main = p;

    std::vector<bool> keepPiece(pieceCount);
    bool removesAny = false;
    for (std::uint32_t p = 0; p < pieceCount; ++p) {
        keepPiece[p] = p == main || !open[p] || !touchesNonManifold[p];
        removesAny |= !keepPiece[p];
    }
    if (!removesAny)
        return mesh;
    std::vector<bool> keep(triangles);
    for (std::size_t t = 0; t < triangles; ++t)
        keep[t] = keepPiece[piece[t]];
    return withTriangles(std::move(mesh), keep);
}

// Fills closed boundary loops into `mesh`, which holds the pre-passed surface and grows by
// one centre vertex and a fan of triangles per loop.
class HoleFiller {
public:
    explicit HoleFiller(BakedMesh& mesh) : m_mesh(mesh), m_positionInPath(mesh.vertices.size(), kNone) {}

    // Splits a loop at every vertex it passes twice: each closed sub-loop is fanned as soon
    // as it is found, then the rest.
    void fanDecomposed(const std::vector<std::uint32_t>& loop)
    {
        m_path.clear();
        for (const std::uint32_t b : loop) {
            const std::uint32_t repeat = m_positionInPath[b];
            if (repeat != kNone) {
                fan(std::span(m_path).subspan(repeat));
                for (std::size_t i = repeat; i < m_path.size(); ++i)
                    m_positionInPath[m_path[i]] = kNone;
                m_path.resize(repeat);
            }
            m_positionInPath[b] = std::uint32_t(m_path.size());
            m_path.push_back(b);
        }
        fan(m_path);
        for (const std::uint32_t v : m_path)
            m_positionInPath[v] = kNone;
    }

private:
    // The loop runs the way the triangles around the hole wind, so each new triangle runs
    // the shared edge the other way and the cap is wound like its neighbours.
    void fan(std::span<const std::uint32_t> loop)
    {
        const std::size_t n = loop.size();
        if (n < 3)
            return;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        std::uint64_t r = 0, g = 0, b = 0;
        for (const std::uint32_t i : loop) {
            const auto& v = m_mesh.vertices[i];
            x += v.x;
            y += v.y;
            z += v.z;
            r += v.r;
            g += v.g;
            b += v.b;
        }
        const float count = float(n);
        assert(m_mesh.vertices.size() < kNone);
        const auto centre = std::uint32_t(m_mesh.vertices.size());
        m_mesh.vertices.push_back({x / count, y / count, z / count, std::uint8_t(r / n), std::uint8_t(g / n),
                                   std::uint8_t(b / n)});
        for (std::size_t i = 0; i < n; ++i)
            m_mesh.indices.insert(m_mesh.indices.end(), {loop[(i + 1) % n], loop[i], centre});
    }

    BakedMesh& m_mesh;
    std::vector<std::uint32_t> m_positionInPath; // per pre-pass vertex: its place in the path, or kNone
    std::vector<std::uint32_t> m_path;
};

} // namespace

BakedMesh welding(BakedMesh mesh)
{
    const std::size_t vertexCount = mesh.vertices.size();
    std::vector<std::uint32_t> remap(vertexCount, kNone);
    std::vector<BakedMesh::Vertex> welded;
    welded.reserve(vertexCount);
    std::vector<WeldKey> weldedKeys;
    weldedKeys.reserve(vertexCount);
    std::vector<std::uint32_t> table = emptySlots(vertexCount);
    const std::size_t mask = table.size() - 1;

    for (std::size_t i = 0; i < vertexCount; ++i) {
        const BakedMesh::Vertex& vertex = mesh.vertices[i];
        if (!isFinite(vertex))
            continue;
        const WeldKey key = WeldKey::of(vertex);
        std::size_t slot = key.hash() & mask;
        while (table[slot] != kNone && !(weldedKeys[table[slot]] == key))
            slot = (slot + 1) & mask;
        if (table[slot] == kNone) {
            table[slot] = std::uint32_t(welded.size());
            welded.push_back(vertex);
            weldedKeys.push_back(key);
        }
        remap[i] = table[slot];
    }
    if (welded.size() == vertexCount)
        return mesh;

    std::size_t out = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t a = remap[mesh.indices[t]];
        const std::uint32_t b = remap[mesh.indices[t + 1]];
        const std::uint32_t c = remap[mesh.indices[t + 2]];
        if (a == kNone || b == kNone || c == kNone)
            continue; // a corner that was not finite
        mesh.indices[out++] = a;
        mesh.indices[out++] = b;
        mesh.indices[out++] = c;
    }
    mesh.indices.resize(out);
    mesh.vertices = std::move(welded);
    return mesh;
}

std::size_t boundaryEdgeCount(const BakedMesh& mesh)
{
    return mesh.indices.size() < 3 ? 0 : detail::countEdges(mesh.indices, mesh.vertices.size()).boundary;
}

std::size_t nonManifoldEdgeCount(const BakedMesh& mesh)
{
    return mesh.indices.size() < 3 ? 0 : detail::countEdges(mesh.indices, mesh.vertices.size()).nonManifold;
}

namespace {

BakedMesh deduplicatedFaces(BakedMesh mesh)
{
    if (mesh.indices.size() < 3)
        return mesh;
    const std::size_t triangles = triangleCount(mesh);
    std::vector<std::uint32_t> table = emptySlots(triangles);
    const std::size_t mask = table.size() - 1;
    std::vector<std::array<std::uint32_t, 3>> keys;
    keys.reserve(triangles);
    std::vector<std::uint32_t> kept;
    kept.reserve(triangles * 3);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t* corners = mesh.indices.data() + 3 * t;
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0])
            continue;
        const auto key = faceKey(corners);
        std::size_t slot = mix(key[0], key[1], key[2]) & mask;
        while (table[slot] != kNone && keys[table[slot]] != key)
            slot = (slot + 1) & mask;
        if (table[slot] != kNone)
            continue; // a repeat of a face seen before
        table[slot] = std::uint32_t(keys.size());
        keys.push_back(key);
        kept.insert(kept.end(), corners, corners + 3);
    }
    mesh.indices = std::move(kept);
    return mesh;
}

BakedMesh strippedOfInternalGeometry(BakedMesh mesh)
{
    constexpr int kMaxRounds = 12;
    for (int round = 0; round < kMaxRounds; ++round) {
        const std::size_t before = mesh.indices.size();
        mesh = stripOnce(std::move(mesh));
        if (mesh.indices.size() == before)
            break;
    }
    return mesh;
}

BakedMesh unifiedWinding(BakedMesh mesh)
{
    if (mesh.indices.size() < 3)
        return mesh;
    const std::size_t triangles = triangleCount(mesh);
    const EdgeTable edges = edgesOf(mesh);
    const std::vector<std::uint32_t> original = mesh.indices;
    std::uint32_t* current = mesh.indices.data();

    std::vector<bool> visited(triangles, false);
    std::vector<std::uint32_t> stack;
    std::vector<std::uint32_t> pieceTriangles;
    for (std::size_t start = 0; start < triangles; ++start) {
        if (visited[start])
            continue;
        visited[start] = true;
        pieceTriangles.assign(1, std::uint32_t(start));
        stack.assign(1, std::uint32_t(start));
        while (!stack.empty()) {
            const std::uint32_t t = stack.back();
            stack.pop_back();
            const std::array<std::uint32_t, 3> corners{current[3 * t], current[3 * t + 1], current[3 * t + 2]};
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t v = corners[k];
                const std::uint32_t w = corners[(k + 1) % 3];
                const std::uint32_t e = edgeBetween(edges, original.data(), t, v, w);
                if (edges.useCount(e) != 2)
                    continue; // boundary and non-manifold edges carry no orientation
                const auto pair = edges.triangles(e);
                const std::uint32_t other = pair[0] == t ? pair[1] : pair[0];
                if (visited[other])
                    continue;
                std::uint32_t* neighbour = current + 3 * other;
                if (hasDirectedEdge(neighbour, v, w))
                    std::swap(neighbour[1], neighbour[2]);
                visited[other] = true;
                pieceTriangles.push_back(other);
                stack.push_back(other);
            }
        }

        // Six times the signed volume about the origin; negative means wound inside out.
        double volume = 0.0;
        for (const std::uint32_t t : pieceTriangles) {
            const auto& a = mesh.vertices[current[3 * t]];
            const auto& b = mesh.vertices[current[3 * t + 1]];
            const auto& c = mesh.vertices[current[3 * t + 2]];
            volume += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y)
                      + double(a.y) * (double(b.z) * c.x - double(b.x) * c.z)
                      + double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
        }
        if (volume < 0.0)
            for (const std::uint32_t t : pieceTriangles)
                std::swap(current[3 * t + 1], current[3 * t + 2]);
    }
    return mesh;
}

BakedMesh withHolesFilled(BakedMesh mesh)
{
    const std::size_t vertexCount = mesh.vertices.size();
    const std::size_t triangles = triangleCount(mesh);

    // Boundary successors: every boundary edge once, in its triangle's winding, listed under
    // its start vertex in triangle order.
    std::vector<std::uint32_t> successorStart(vertexCount + 1, 0);
    std::vector<std::uint32_t> successors;
    {
        const EdgeTable edges = buildEdgeTable(mesh.indices, vertexCount, detail::EdgeTableContents::useCounts);
        const auto isBoundary = [&](std::size_t corner) { return edges.useCount(edges.cornerEdge[corner]) == 1; };
        for (std::size_t corner = 0; corner < 3 * triangles; ++corner)
            if (isBoundary(corner))
                ++successorStart[std::size_t(mesh.indices[corner]) + 1];
        for (std::size_t v = 0; v < vertexCount; ++v)
            successorStart[v + 1] += successorStart[v];
        successors.resize(successorStart[vertexCount]);
        std::vector<std::uint32_t> cursor(successorStart.begin(), successorStart.end() - 1);
        for (std::size_t corner = 0; corner < 3 * triangles; ++corner)
            if (isBoundary(corner))
                successors[cursor[mesh.indices[corner]]++] =
                    mesh.indices[corner % 3 == 2 ? corner - 2 : corner + 1];
    }
    if (successors.empty())
        return mesh;

    // How many successors each vertex has left; the one recorded last is followed first.
    std::vector<std::uint32_t> remaining(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v)
        remaining[v] = successorStart[v + 1] - successorStart[v];
    const auto takeSuccessor = [&](std::uint32_t u) { return successors[successorStart[u] + --remaining[u]]; };

    HoleFiller filler(mesh);
    std::vector<std::uint32_t> loop;
    for (std::uint32_t start = 0; start < vertexCount; ++start) {
        if (successorStart[start + 1] == successorStart[start])
            continue;
        while (remaining[start] > 0) {
            loop.clear();
            std::uint32_t u = start;
            bool closed = false;
            while (remaining[u] > 0 && loop.size() <= vertexCount) {
                const std::uint32_t w = takeSuccessor(u);
                loop.push_back(u);
                u = w;
                if (u == start) {
                    closed = true;
                    break;
                }
            }
            // A walk that dead-ends or outgrows the mesh is dropped; its edges stay used up.
            if (closed && loop.size() >= 3)
                filler.fanDecomposed(loop);
        }
    }
    return mesh;
}

} // namespace

BakedMesh deduplicatingFaces(BakedMesh mesh)
{
    return deduplicatedFaces(welding(std::move(mesh)));
}

BakedMesh strippingInternalGeometry(BakedMesh mesh)
{
    return strippedOfInternalGeometry(welding(std::move(mesh)));
}

BakedMesh unifyingWinding(BakedMesh mesh)
{
    return unifiedWinding(deduplicatingFaces(std::move(mesh)));
}

BakedMesh closingHoles(BakedMesh mesh)
{
    // Each step would weld or deduplicate again first; on a mesh that is already welded and
    // deduplicated that changes nothing (stripping only removes triangles), so it is skipped.
    mesh = unifiedWinding(strippedOfInternalGeometry(deduplicatingFaces(std::move(mesh))));
    if (mesh.indices.size() < 3)
        return mesh;
    return withHolesFilled(std::move(mesh));
}

BakedMesh removingNonManifoldFaces(BakedMesh mesh)
{
    if (mesh.indices.size() < 3)
        return mesh;
    const EdgeTable edges = buildEdgeTable(mesh.indices, mesh.vertices.size(), detail::EdgeTableContents::useCounts);
    const std::size_t triangles = triangleCount(mesh);
    std::vector<bool> keep(triangles, true);
    bool removesAny = false;
    for (std::size_t t = 0; t < triangles; ++t) {
        for (std::size_t k = 0; k < 3; ++k)
            if (edges.useCount(edges.cornerEdge[3 * t + k]) > 2)
                keep[t] = false;
        removesAny |= !keep[t];
    }
    return removesAny ? withTriangles(std::move(mesh), keep) : mesh;
}

} // namespace sculptory::mesh::MeshRepair
