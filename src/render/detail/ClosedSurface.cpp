#include "render/detail/ClosedSurface.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace sculptory::render::detail {

namespace {

// Cells of a grid whose side is the weld distance.
using Cell = std::array<std::int64_t, 3>;

std::uint64_t cellHash(const Cell& cell)
{
    std::uint64_t hash = 0;
    for (const std::int64_t c : cell)
        hash = (hash ^ std::uint64_t(c)) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

// Moves each of `loose` in `welded` onto the first of them within half of `distance` of it on
// every axis. Vertices a seam splits are rarely bit for bit the same (sin 2π is not 0 in
// floats), so they are matched within a distance far below any edge's length. A vertex's
// match lies in its own grid cell or in the neighbour towards which it lies in its cell, 8
// cells at most.
void weldVertices(std::span<const float> positions, const std::vector<std::uint32_t>& loose, double distance,
                  std::vector<std::uint32_t>& welded)
{
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(loose.size() * 2, 16));
    constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> table(capacity, kEmpty); // the first vertex seen in a cell
    const auto cellOf = [&](const float* p) {
        return Cell{std::int64_t(std::floor(p[0] / distance)), std::int64_t(std::floor(p[1] / distance)),
                    std::int64_t(std::floor(p[2] / distance))};
    };
    const auto near = [&](const float* a, const float* b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(double(a[i]) - double(b[i])) > distance / 2)
                return false;
        return true;
    };
    for (const std::uint32_t v : loose) {
        const float* p = positions.data() + 3 * std::size_t(v);
        const Cell own = cellOf(p);
        Cell towards;
        for (int i = 0; i < 3; ++i)
            towards[i] = double(p[i]) / distance - double(own[i]) < 0.5 ? -1 : 1;
        std::uint32_t match = kEmpty;
        for (int neighbour = 0; neighbour < 8 && match == kEmpty; ++neighbour) {
            Cell cell = own;
            for (int i = 0; i < 3; ++i)
                cell[i] += (neighbour >> i & 1) ? towards[i] : 0;
            for (std::size_t slot = cellHash(cell) & (capacity - 1); table[slot] != kEmpty;
                 slot = (slot + 1) & (capacity - 1)) {
                const float* q = positions.data() + 3 * std::size_t(table[slot]);
                if (cellOf(q) == cell && near(p, q)) {
                    match = table[slot];
                    break;
                }
            }
        }
        if (match == kEmpty) {
            match = v;
            std::size_t slot = cellHash(own) & (capacity - 1);
            while (table[slot] != kEmpty)
                slot = (slot + 1) & (capacity - 1);
            table[slot] = match;
        }
        welded[v] = match;
    }
}

// Each vertex's outgoing edges (a → b for every side of a triangle running from a to b), in
// one array sliced by vertex; vertices are numbered by `ids`, and triangles with two corners
// of one number are left out.
struct HalfEdges {
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> targets;

    HalfEdges(std::span<const std::uint32_t> triangles, const std::vector<std::uint32_t>& ids)
        : offsets(ids.size() + 1, 0)
    {
        const std::size_t triangleCount = triangles.size() / 3;
        for (std::size_t t = 0; t < triangleCount; ++t) {
            const auto c = corners(triangles, ids, t);
            if (!degenerate(c))
                for (const std::uint32_t v : c)
                    ++offsets[v + 1];
        }
        std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
        targets.resize(offsets.back());
        std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
        for (std::size_t t = 0; t < triangleCount; ++t) {
            const auto c = corners(triangles, ids, t);
            if (!degenerate(c))
                for (int k = 0; k < 3; ++k)
                    targets[next[c[k]]++] = c[(k + 1) % 3];
        }
    }

    static std::array<std::uint32_t, 3> corners(std::span<const std::uint32_t> triangles,
                                                 const std::vector<std::uint32_t>& ids, std::size_t t)
    {
        return {ids[triangles[3 * t]], ids[triangles[3 * t + 1]], ids[triangles[3 * t + 2]]};
    }
    static bool degenerate(const std::array<std::uint32_t, 3>& c)
    {
        return c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
    }

    std::span<const std::uint32_t> from(std::uint32_t v) const
    {
        return {targets.data() + offsets[v], targets.data() + offsets[v + 1]};
    }
    bool empty() const { return targets.empty(); }

    // The vertices of every edge a → b that is not matched by exactly one b → a, or that
    // occurs twice: none when the surface is closed and consistently wound.
    std::vector<std::uint32_t> unpairedVertices()
    {
        // A vertex has a few neighbours, and a scan of its list beats a search; the lists of
        // the rare vertices with very many (the tip of a fan) are sorted and searched instead,
        // as scans would cost the square of their length.
        constexpr std::size_t kScanned = 32;
        const std::uint32_t vertexCount = std::uint32_t(offsets.size() - 1);
        for (std::uint32_t v = 0; v < vertexCount; ++v)
            if (from(v).size() > kScanned)
                std::sort(targets.begin() + offsets[v], targets.begin() + offsets[v + 1]);
        const auto contains = [&](std::span<const std::uint32_t> list, std::uint32_t value) {
            return list.size() > kScanned ? std::binary_search(list.begin(), list.end(), value)
                                          : std::find(list.begin(), list.end(), value) != list.end();
        };
        const auto repeats = [&](std::span<const std::uint32_t> list) {
            if (list.size() > kScanned)
                return std::adjacent_find(list.begin(), list.end()) != list.end();
            for (std::size_t i = 0; i < list.size(); ++i)
                for (std::size_t j = i + 1; j < list.size(); ++j)
                    if (list[i] == list[j])
                        return true;
            return false;
        };
        std::vector<bool> marked(vertexCount, false);
        for (std::uint32_t a = 0; a < vertexCount; ++a) {
            const auto edges = from(a);
            // An edge twice from a: both ends are unpaired.
            if (repeats(edges))
                for (const std::uint32_t b : edges)
                    marked[a] = marked[b] = true;
            // With no list repeating an edge, b → a once is b → a at all.
            for (const std::uint32_t b : edges)
                if (!contains(from(b), a))
                    marked[a] = marked[b] = true;
        }
        std::vector<std::uint32_t> vertices;
        for (std::uint32_t v = 0; v < vertexCount; ++v)
            if (marked[v])
                vertices.push_back(v);
        return vertices;
    }
};

std::uint32_t rootOf(std::vector<std::uint32_t>& parents, std::uint32_t v)
{
    while (parents[v] != v) {
        parents[v] = parents[parents[v]];
        v = parents[v];
    }
    return v;
}

} // namespace

bool isClosedOutwardSurface(std::span<const std::uint32_t> triangles, std::span<const float> positions)
{
    const std::size_t vertexCount = positions.size() / 3;
    const std::size_t triangleCount = triangles.size() / 3;
    if (triangleCount == 0 || vertexCount == 0)
        return false;
    // The bounds, the centre that volumes are measured from, and the weld distance: a few
    // units in the last place of the largest coordinate.
    std::array<double, 3> low{}, high{};
    low.fill(std::numeric_limits<double>::max());
    high.fill(std::numeric_limits<double>::lowest());
    for (std::size_t v = 0; v < vertexCount; ++v) {
        for (int i = 0; i < 3; ++i) {
            const double value = positions[3 * v + i];
            if (!std::isfinite(value))
                return false;
            low[i] = std::min(low[i], value);
            high[i] = std::max(high[i], value);
        }
    }
    double largest = 0;
    for (int i = 0; i < 3; ++i)
        largest = std::max({largest, std::abs(low[i]), std::abs(high[i]), high[i] - low[i]});
    if (largest == 0)
        return false;
    const std::array<double, 3> centre{(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};

    // Most meshes share their vertices: the surface is closed as its indices stand. Where
    // edges are left unpaired (seams that split vertices, or a real opening), the vertices
    // on them are welded by position and the edges paired again.
    std::vector<std::uint32_t> welded(vertexCount);
    std::iota(welded.begin(), welded.end(), 0u);
    std::optional<HalfEdges> edges(std::in_place, triangles, welded);
    if (const auto loose = edges->unpairedVertices(); !loose.empty()) {
        weldVertices(positions, loose, largest * 0x1p-18, welded);
        edges.emplace(triangles, welded);
        if (!edges->unpairedVertices().empty())
            return false;
    }
    if (edges->empty())
        return false;
    const auto corners = [&](std::size_t t) { return HalfEdges::corners(triangles, welded, t); };
    const auto degenerate = HalfEdges::degenerate;

    // The volume of each connected piece, by the divergence theorem: the sum over its
    // triangles of the signed volumes of the tetrahedra they make with the centre of the
    // bounds (near the model, so that far-off models lose no precision).
    std::vector<std::uint32_t> parents(vertexCount);
    std::iota(parents.begin(), parents.end(), 0u);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const auto c = corners(t);
        if (degenerate(c))
            continue;
        for (int k = 1; k < 3; ++k) {
            const std::uint32_t a = rootOf(parents, c[0]), b = rootOf(parents, c[k]);
            if (a != b)
                parents[std::max(a, b)] = std::min(a, b);
        }
    }
    // Per piece, the signed sum and the sum of magnitudes, which tells a real volume from the
    // rounding left by two layers that cancel.
    std::vector<std::array<double, 2>> volumes(vertexCount, {0.0, 0.0});
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const auto c = corners(t);
        if (degenerate(c))
            continue;
        std::array<std::array<double, 3>, 3> p;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                p[k][i] = double(positions[3 * std::size_t(c[k]) + i]) - centre[i];
        const double volume = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1])
            - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) + p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
        auto& piece = volumes[rootOf(parents, c[0])];
        piece[0] += volume;
        piece[1] += std::abs(volume);
    }
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        if (parents[v] != v || edges->from(v).empty())
            continue; // not a piece's root, or on no triangle
        const auto [sum, magnitude] = volumes[v];
        if (!(sum > 1e-9 * magnitude))
            return false;
    }
    return true;
}

} // namespace sculptory::render::detail
