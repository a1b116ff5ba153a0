#include "mesh/PrintReadyMesh.h"

#include "mesh/MeshOrient.h"
#include "mesh/MeshRepair.h"
#include "mesh/VoxelRemesh.h"
#include "mesh/detail/EdgeTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace sculptory::mesh::MeshSolidify {

namespace {

constexpr int kRepairRounds = 6;

double speckFraction(LoosePieces loosePieces) { return loosePieces == LoosePieces::dropSpecks ? kSpeckFraction : 0.0; }

Options remeshOptions(int resolution, LoosePieces loosePieces)
{
    Options options;
    options.speckFraction = speckFraction(loosePieces);
    options.resolution = resolution;
    options.closeRadius = 2;
    options.smoothPasses = 10;
    options.smoothStrength = 0.5f;
    options.maxVoxels = 48'000'000;
    return options;
}

// Makes every connected piece consistently wound and facing outward. The vertices stay as
// they are; only the second and third index of a face are ever swapped.
BakedMesh orientedOutward(BakedMesh mesh)
{
    if (mesh.indices.size() < 3)
        return mesh;
    std::vector<float> positions;
    positions.reserve(mesh.vertices.size() * 3);
    for (const auto& v : mesh.vertices)
        positions.insert(positions.end(), {v.x, v.y, v.z});
    mesh.indices.resize(mesh.indices.size() / 3 * 3);
    MeshOrient::orientOutward(positions, mesh.indices);
    return mesh;
}

// Whether the mesh encloses a volume worth printing: anything below a billionth of the cube
// on its largest extent is a flat or line-like shape (one triangle, coplanar faces, a fan of
// collinear slivers) that closing only turns into two faces back to back.
bool enclosesVolume(const BakedMesh& mesh)
{
    std::array<float, 3> low{}, high{};
    bool any = false;
    for (const auto& v : mesh.vertices) {
        const std::array<float, 3> p{v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = any ? std::min(low[axis], p[axis]) : p[axis];
            high[axis] = any ? std::max(high[axis], p[axis]) : p[axis];
        }
        any = true;
    }
    if (!any)
        return false;
    const double largest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    double sixVolume = 0.0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        if (mesh.indices[t] >= mesh.vertices.size() || mesh.indices[t + 1] >= mesh.vertices.size()
            || mesh.indices[t + 2] >= mesh.vertices.size())
            continue;
        const auto& a = mesh.vertices[mesh.indices[t]];
        const auto& b = mesh.vertices[mesh.indices[t + 1]];
        const auto& c = mesh.vertices[mesh.indices[t + 2]];
        // About the first corner of the box, so that a model far from the origin keeps its digits.
        const double ax = a.x - low[0], ay = a.y - low[1], az = a.z - low[2];
        const double bx = b.x - low[0], by = b.y - low[1], bz = b.z - low[2];
        const double cx = c.x - low[0], cy = c.y - low[1], cz = c.z - low[2];
        sixVolume += ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
    }
    return std::isfinite(sixVolume) && std::abs(sixVolume) / 6.0 > 1e-9 * largest * largest * largest;
}

// Whether every vertex the triangles use lies in one plane (or on one line), to a millionth
// of the largest extent: such a shape has no inside for a remesh to find, and wrapping it
// would only print a slab one cell thick. The plane is that of the largest triangle.
bool isFlat(const BakedMesh& mesh)
{
    using Point = std::array<double, 3>;
    const std::size_t vertexCount = mesh.vertices.size();
    const auto at = [&](std::uint32_t i) {
        const auto& v = mesh.vertices[i];
        return Point{v.x, v.y, v.z};
    };
    const auto usable = [&](std::size_t t) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t i = mesh.indices[t + k];
            if (i >= vertexCount)
                return false;
            const auto& v = mesh.vertices[i];
            if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)))
                return false;
        }
        return true;
    };
    Point low{}, high{}, origin{}, normal{};
    double largestArea = 0.0;
    bool any = false;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        if (!usable(t))
            continue;
        const Point a = at(mesh.indices[t]), b = at(mesh.indices[t + 1]), c = at(mesh.indices[t + 2]);
        for (const Point& p : {a, b, c})
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = any ? std::min(low[axis], p[axis]) : p[axis];
                high[axis] = any ? std::max(high[axis], p[axis]) : p[axis];
                any = true;
            }
        const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const Point n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (area > largestArea) {
            largestArea = area;
            origin = a;
            normal = {n[0] / area, n[1] / area, n[2] / area};
        }
    }
    if (!any)
        return true;
    const double tolerance = 1e-6 * std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    if (!(largestArea > tolerance * tolerance))
        return true; // every triangle is a line or a point
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        if (!usable(t))
            continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const Point p = at(mesh.indices[t + k]);
            const double distance =
                (p[0] - origin[0]) * normal[0] + (p[1] - origin[1]) * normal[1] + (p[2] - origin[2]) * normal[2];
            if (std::abs(distance) > tolerance)
                return false;
        }
    }
    return true;
}

// Leaves out the specks: connected pieces (triangles sharing vertices) whose bounding box's
// longest side is shorter than `fraction` of the whole mesh's largest extent. The widest
// piece (the first on a tie) always stays. Returns how many pieces were left out.
std::size_t dropSpecks(BakedMesh& mesh, double fraction)
{
    const std::size_t vertexCount = mesh.vertices.size();
    const std::size_t triangleCount = mesh.indices.size() / 3;
    if (fraction <= 0.0 || triangleCount == 0)
        return 0;
    std::vector<std::uint32_t> parent(vertexCount);
    std::iota(parent.begin(), parent.end(), 0u);
    const auto root = [&parent](std::uint32_t v) {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    };
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t a = root(mesh.indices[3 * t]);
        for (std::size_t k = 1; k < 3; ++k) {
            const std::uint32_t b = root(mesh.indices[3 * t + k]);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    }
    // Each piece's bounding box, pieces in order of their first triangle.
    struct Box {
        std::array<float, 3> low, high;
        double span() const { return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]}); }
    };
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> pieceOfRoot(vertexCount, kNone);
    std::vector<Box> boxes;
    std::vector<std::uint32_t> pieceOfTriangle(triangleCount);
    Box whole{};
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t r = root(mesh.indices[3 * t]);
        const bool first = pieceOfRoot[r] == kNone;
        if (first) {
            pieceOfRoot[r] = std::uint32_t(boxes.size());
            boxes.push_back({});
        }
        pieceOfTriangle[t] = pieceOfRoot[r];
        Box& box = boxes[pieceOfTriangle[t]];
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& v = mesh.vertices[mesh.indices[3 * t + k]];
            const std::array<float, 3> p{v.x, v.y, v.z};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const bool fresh = first && k == 0;
                box.low[axis] = fresh ? p[axis] : std::min(box.low[axis], p[axis]);
                box.high[axis] = fresh ? p[axis] : std::max(box.high[axis], p[axis]);
                whole.low[axis] = t == 0 && k == 0 ? p[axis] : std::min(whole.low[axis], p[axis]);
                whole.high[axis] = t == 0 && k == 0 ? p[axis] : std::max(whole.high[axis], p[axis]);
            }
        }
    }
    if (boxes.size() <= 1)
        return 0;
    const double minimumSpan = fraction * whole.span();
    const auto widest = std::uint32_t(std::max_element(boxes.begin(), boxes.end(),
                                                       [](const Box& a, const Box& b) { return a.span() < b.span(); })
                                      - boxes.begin());
    std::vector<bool> keep(boxes.size());
    std::size_t dropped = 0;
    for (std::uint32_t piece = 0; piece < boxes.size(); ++piece) {
        keep[piece] = piece == widest || boxes[piece].span() >= minimumSpan;
        dropped += keep[piece] ? 0 : 1;
    }
    if (dropped == 0)
        return 0;

    BakedMesh kept;
    std::vector<std::uint32_t> newIndex(vertexCount, kNone);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        if (!keep[pieceOfTriangle[t]])
            continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t v = mesh.indices[3 * t + k];
            if (newIndex[v] == kNone) {
                newIndex[v] = std::uint32_t(kept.vertices.size());
                kept.vertices.push_back(mesh.vertices[v]);
            }
            kept.indices.push_back(newIndex[v]);
        }
    }
    mesh = std::move(kept);
    return dropped;
}

// The oriented result, or nothing when it encloses no volume.
BakedMesh solidOrNothing(BakedMesh mesh)
{
    BakedMesh oriented = orientedOutward(std::move(mesh));
    return enclosesVolume(oriented) ? oriented : BakedMesh{};
}

} // namespace

PrintReadyResult preparePrint(BakedMesh mesh, int resolution, LoosePieces loosePieces)
{
    // Every repair step welds first, and welding a welded mesh changes nothing, so from here
    // on the welded mesh stands in for the input and the input's memory is given back.
    BakedMesh welded = MeshRepair::welding(std::move(mesh));
    if (isFlat(welded))
        return {};
    const std::size_t openEdges = MeshRepair::boundaryEdgeCount(welded);
    const int workingResolution = std::max(kMinimumResolution, resolution);

    if (openEdges <= kRepairableOpenEdges) {
        BakedMesh working = MeshRepair::closingHoles(welded);
        const auto countEdges = [](const BakedMesh& m) { return detail::countEdges(m.indices, m.vertices.size()); };
        detail::EdgeCounts counts = countEdges(working);
        for (int round = 0; round < kRepairRounds && counts.nonManifold > 0; ++round) {
            working = MeshRepair::closingHoles(MeshRepair::removingNonManifoldFaces(std::move(working)));
            counts = countEdges(working);
        }
        if (counts.nonManifold == 0 && counts.boundary == 0 && enclosesVolume(working)) {
            PrintReadyResult result;
            result.droppedPieces = dropSpecks(working, speckFraction(loosePieces));
            result.mesh = orientedOutward(std::move(working));
            return result;
        }
    }

    PrintReadyResult result;
    std::optional<BakedMesh> solid = makeSolid(welded, remeshOptions(workingResolution, loosePieces), &result.droppedPieces);
    if (!solid) {
        result.mesh = solidOrNothing(MeshRepair::closingHoles(std::move(welded)));
        return result;
    }
    result.mesh = solidOrNothing(std::move(*solid));
    return result;
}

BakedMesh printReady(BakedMesh mesh, int resolution)
{
    return preparePrint(std::move(mesh), resolution, LoosePieces::keepAll).mesh;
}

} // namespace sculptory::mesh::MeshSolidify
