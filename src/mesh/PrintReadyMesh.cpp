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

Options remeshOptions(int resolution)
{
    Options options;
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

// Keeps the connected piece (triangles sharing vertices) that encloses the most volume, the
// first on a tie, and the vertices it uses; returns how many pieces were left out.
std::size_t keepLargestPiece(BakedMesh& mesh)
{
    const std::size_t vertexCount = mesh.vertices.size();
    std::vector<std::uint32_t> parent(vertexCount);
    std::iota(parent.begin(), parent.end(), 0u);
    const auto root = [&parent](std::uint32_t v) {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    };
    const std::size_t triangleCount = mesh.indices.size() / 3;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t a = root(mesh.indices[3 * t]);
        for (std::size_t k = 1; k < 3; ++k) {
            const std::uint32_t b = root(mesh.indices[3 * t + k]);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    }
    // Six times each piece's signed volume, about the first vertex so that far-off models
    // keep their digits; pieces in order of their first triangle.
    std::vector<std::uint32_t> pieceOfRoot(vertexCount, std::numeric_limits<std::uint32_t>::max());
    std::vector<double> sixVolumes;
    std::vector<std::uint32_t> pieceOfTriangle(triangleCount);
    const auto& o = mesh.vertices.front();
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t r = root(mesh.indices[3 * t]);
        if (pieceOfRoot[r] == std::numeric_limits<std::uint32_t>::max()) {
            pieceOfRoot[r] = std::uint32_t(sixVolumes.size());
            sixVolumes.push_back(0.0);
        }
        pieceOfTriangle[t] = pieceOfRoot[r];
        const auto& a = mesh.vertices[mesh.indices[3 * t]];
        const auto& b = mesh.vertices[mesh.indices[3 * t + 1]];
        const auto& c = mesh.vertices[mesh.indices[3 * t + 2]];
        const double ax = a.x - o.x, ay = a.y - o.y, az = a.z - o.z;
        const double bx = b.x - o.x, by = b.y - o.y, bz = b.z - o.z;
        const double cx = c.x - o.x, cy = c.y - o.y, cz = c.z - o.z;
        sixVolumes[pieceOfTriangle[t]] += ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
    }
    if (sixVolumes.size() <= 1)
        return 0;
    std::uint32_t kept = 0;
    for (std::uint32_t piece = 1; piece < sixVolumes.size(); ++piece)
        if (std::abs(sixVolumes[piece]) > std::abs(sixVolumes[kept]))
            kept = piece;

    BakedMesh largest;
    std::vector<std::uint32_t> newIndex(vertexCount, std::numeric_limits<std::uint32_t>::max());
    for (std::size_t t = 0; t < triangleCount; ++t) {
        if (pieceOfTriangle[t] != kept)
            continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t v = mesh.indices[3 * t + k];
            if (newIndex[v] == std::numeric_limits<std::uint32_t>::max()) {
                newIndex[v] = std::uint32_t(largest.vertices.size());
                largest.vertices.push_back(mesh.vertices[v]);
            }
            largest.indices.push_back(newIndex[v]);
        }
    }
    mesh = std::move(largest);
    return sixVolumes.size() - 1;
}

// The oriented result, or nothing when it encloses no volume.
BakedMesh solidOrNothing(BakedMesh mesh)
{
    BakedMesh oriented = orientedOutward(std::move(mesh));
    return enclosesVolume(oriented) ? oriented : BakedMesh{};
}

} // namespace

PrintReadyResult preparePrint(BakedMesh mesh, int resolution)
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
            result.droppedPieces = keepLargestPiece(working);
            result.mesh = orientedOutward(std::move(working));
            return result;
        }
    }

    PrintReadyResult result;
    std::optional<BakedMesh> solid = makeSolid(welded, remeshOptions(workingResolution), &result.droppedPieces);
    if (!solid) {
        result.mesh = solidOrNothing(MeshRepair::closingHoles(std::move(welded)));
        return result;
    }
    result.mesh = solidOrNothing(std::move(*solid));
    return result;
}

BakedMesh printReady(BakedMesh mesh, int resolution)
{
    return preparePrint(std::move(mesh), resolution).mesh;
}

} // namespace sculptory::mesh::MeshSolidify
