/*
 * Rewinds triangles so that neighbours agree and pieces face outward, then derives smooth vertex
 * normals from the result. Vertices are first numbered by position, and those numbers key a table
 * of the faces around each undirected edge. A flood fill walks that table piece by piece, flipping
 * neighbours to match and then the whole piece if its signed sum is negative. Normals come last
 * because they depend on the final winding. The span overload only allocates the result and
 * forwards to the pointer version.
 */
#include "mesh/MeshOrient.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace sculptory::mesh::MeshOrient {

namespace {

// Marks both "no vertex number" and "no face". The assert in orientOutward keeps both counts below
// it, so a real number can't equal it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct QKey {
    std::int32_t x, y, z;
    friend bool operator==(const QKey&, const QKey&) = default;
};

struct QKeyHash {
    std::size_t operator()(const QKey& key) const
    {
        // The cast to unsigned keeps a negative coordinate pattern from being sign-extended into
        // the upper half before the 64-bit multiply.
        std::uint64_t h = std::uint32_t(key.x) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint32_t(key.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= std::uint32_t(key.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return std::size_t(h ^ (h >> 29));
    }
};

// The faces around one undirected edge. Only the first two are kept: orientation passes
// across an edge only when exactly two faces share it.
struct EdgeFaces {
    // Keeps counting past two, which is how a non-manifold edge is told from a manifold one.
    std::uint32_t count = 0;
    std::uint32_t first = kNone;
    std::uint32_t second = kNone;
};

// Gives both directions of an edge the same key: (2, 5) and (5, 2) both become 5 << 32 | 2.
std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b)
{
    const std::uint64_t high = std::max(a, b);
    const std::uint64_t low = std::min(a, b);
    return high << 32 | low;
}

bool isFinite(const float* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The exact bits of a coordinate, with -0 taken as +0 so that the two zeros meet.
std::int32_t coordinateBits(float value)
{
    return std::bit_cast<std::int32_t>(value == 0.0f ? 0.0f : value);
}

// Canonical vertex number per position (kNone for a non-finite one), numbered in the order
// the positions first occur. Only bit-equal positions meet: two distinct points, however
// close, stay two vertices, so a sliver thinner than any tolerance keeps its faces apart.
std::vector<std::uint32_t> canonicalVertices(const float* positions, std::size_t vertexCount)
{
    std::vector<std::uint32_t> canonical(vertexCount, kNone);
    std::unordered_map<QKey, std::uint32_t, QKeyHash> numbers;
    numbers.reserve(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const float* p = positions + 3 * i;
        if (!isFinite(p))
            continue;
        const QKey key{coordinateBits(p[0]), coordinateBits(p[1]), coordinateBits(p[2])};
        // The size is read before the insertion, so a new position gets the next free number and a
        // repeated one keeps its first: positions A, B, A give 0, 1, 0.
        canonical[i] = numbers.try_emplace(key, std::uint32_t(numbers.size())).first->second;
    }
    return canonical;
}

} // namespace

void orientOutward(float* normals, const float* positions, std::size_t vertexCount, std::uint32_t* faceIndices,
                   std::size_t faceCount)
{
    assert(vertexCount < kNone && faceCount < kNone);
    // Defaults go in first, so the early return, non-finite vertices and zero sums further down
    // can all simply leave them standing.
    for (std::size_t i = 0; i < vertexCount; ++i) {
        normals[3 * i] = 0.0f;
        normals[3 * i + 1] = 0.0f;
        normals[3 * i + 2] = 1.0f;
    }
    if (vertexCount == 0 || faceCount == 0)
        return;

    const std::vector<std::uint32_t> canonical = canonicalVertices(positions, vertexCount);
    const auto canonicalOf = [&](std::uint32_t index) { return index < vertexCount ? canonical[index] : kNone; };
    // Reads the live indices, so corners fetched after a flip come back in the new order.
    const auto corners = [&](std::size_t face) {
        const std::uint32_t* f = faceIndices + 3 * face;
        return std::array<std::uint32_t, 3>{canonicalOf(f[0]), canonicalOf(f[1]), canonicalOf(f[2])};
    };
    // A face that breaks the precondition (an index past the positions or a non-finite
    // corner) is left alone.
    std::vector<bool> usable(faceCount);
    for (std::size_t face = 0; face < faceCount; ++face) {
        const auto c = corners(face);
        usable[face] = c[0] != kNone && c[1] != kNone && c[2] != kNone;
    }

    // Built once, before any flip. It stays valid throughout because swapping two corners changes
    // the direction of a face's edges but not which edges it has.
    std::unordered_map<std::uint64_t, EdgeFaces> edges;
    edges.reserve(3 * faceCount);
    for (std::size_t face = 0; face < faceCount; ++face) {
        if (!usable[face])
            continue;
        const auto c = corners(face);
        for (int k = 0; k < 3; ++k) {
            EdgeFaces& entry = edges[edgeKey(c[k], c[(k + 1) % 3])];
            if (entry.count == 0)
                entry.first = std::uint32_t(face);
            else if (entry.count == 1)
                entry.second = std::uint32_t(face);
            ++entry.count;
        }
    }

    const auto point = [&](std::uint32_t index) {
        const float* p = positions + 3 * std::size_t(index);
        return std::array<double, 3>{p[0], p[1], p[2]};
    };
    // Swapping two corners reverses all three directed edges: (0, 1, 2) becomes (0, 2, 1).
    const auto flip = [&](std::size_t face) { std::swap(faceIndices[3 * face + 1], faceIndices[3 * face + 2]); };

    std::vector<bool> visited(faceCount, false);
    std::vector<std::uint32_t> stack;
    std::vector<std::uint32_t> piece;
    // The lowest unvisited face starts each piece, and its winding is the reference the rest of
    // the piece is matched to.
    for (std::size_t start = 0; start < faceCount; ++start) {
        if (visited[start] || !usable[start])
            continue;
        visited[start] = true;
        piece.assign(1, std::uint32_t(start));
        stack.assign(1, std::uint32_t(start));
        while (!stack.empty()) {
            const std::uint32_t face = stack.back();
            stack.pop_back();
            const auto c = corners(face);
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = c[k];
                const std::uint32_t w = c[(k + 1) % 3];
                const auto found = edges.find(edgeKey(v, w));
                if (found == edges.end() || found->second.count != 2)
                    continue; // boundary or non-manifold: the piece stops here
                // A face with two equal corners, such as (a, a, b), can fill both entries of edge
                // ab by itself. The neighbour is then the face itself, which is already visited
                // and gets skipped.
                const std::uint32_t neighbour = found->second.first != face ? found->second.first : found->second.second;
                if (visited[neighbour])
                    continue;
                const auto n = corners(neighbour);
                // Consistent neighbours run their shared edge in opposite directions. Beside (0,
                // 1, 2), a neighbour (0, 1, 3) also runs 0 to 1, so it is flipped to (0, 3, 1),
                // which runs 1 to 0.
                const bool sameDirection = (n[0] == v && n[1] == w) || (n[1] == v && n[2] == w) || (n[2] == v && n[0] == w);
                if (sameDirection)
                    flip(neighbour);
                // Marking on push puts each face in the piece once and fixes its winding during
                // the fill. On a one-sided surface such as a Möbius strip, the first edge to reach
                // a face decides.
                visited[neighbour] = true;
                piece.push_back(neighbour);
                stack.push_back(neighbour);
            }
        }

        // Six times the signed volume for a closed piece: positive when it faces outward.
        double sum = 0.0;
        for (std::uint32_t face : piece) {
            const std::uint32_t* f = faceIndices + 3 * std::size_t(face);
            const auto a = point(f[0]), b = point(f[1]), c = point(f[2]);
            // Adds a · (b × c). For corners (1,0,0), (0,1,0), (0,0,1) this is 1; swapping the last
            // two gives -1.
            sum += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2])
                 + a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
        // Strictly negative, so a piece whose sum is exactly zero keeps the winding of its
        // starting face.
        if (sum < 0.0)
            for (std::uint32_t face : piece)
                flip(face);
    }

    // Area-weighted face normals summed per position, then handed back to every position.
    std::uint32_t canonicalCount = 0;
    for (std::uint32_t number : canonical)
        if (number != kNone)
            canonicalCount = std::max(canonicalCount, number + 1);
    // Canonical numbers run from 0 without gaps, so they index this array directly.
    std::vector<std::array<double, 3>> sums(canonicalCount, {0.0, 0.0, 0.0});
    for (std::size_t face = 0; face < faceCount; ++face) {
        if (!usable[face])
            continue;
        const std::uint32_t* f = faceIndices + 3 * face;
        const auto a = point(f[0]), b = point(f[1]), c = point(f[2]);
        const std::array<double, 3> e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const std::array<double, 3> e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // Left unnormalised on purpose: its length is twice the triangle's area, which provides
        // the weighting, and a zero-area face adds nothing.
        const std::array<double, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                      e1[0] * e2[1] - e1[1] * e2[0]};
        for (int k = 0; k < 3; ++k) {
            // Indexing by canonical number lets seam copies add to one shared sum. The lookup
            // stays in range because usable faces have only valid indices.
            auto& s = sums[canonical[f[k]]];
            s[0] += n[0];
            s[1] += n[1];
            s[2] += n[2];
        }
    }
    for (std::size_t i = 0; i < vertexCount; ++i) {
        if (canonical[i] == kNone)
            continue;
        const auto& s = sums[canonical[i]];
        const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        // Faces that cancel out, or a vertex no usable face touches, give length zero; skipping
        // the division keeps the default normal instead of writing NaN.
        if (length > 0.0 && std::isfinite(length)) {
            normals[3 * i] = float(s[0] / length);
            normals[3 * i + 1] = float(s[1] / length);
            normals[3 * i + 2] = float(s[2] / length);
        }
    }
}

std::vector<float> orientOutward(std::span<const float> positions, std::span<std::uint32_t> faceIndices)
{
    assert(positions.size() % 3 == 0 && faceIndices.size() % 3 == 0);
    // Same size as the positions, since each vertex has three floats in both.
    std::vector<float> normals(positions.size());
    orientOutward(normals.data(), positions.data(), positions.size() / 3, faceIndices.data(), faceIndices.size() / 3);
    return normals;
}

} // namespace sculptory::mesh::MeshOrient
