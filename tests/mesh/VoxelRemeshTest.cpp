#include "mesh/VoxelRemesh.h"

#include "mesh/MeshBuilders.h"
#include "mesh/MeshRepair.h"
#include "mesh/detail/ParallelRanges.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <optional>
#include <set>

using namespace sculptory::mesh;
using namespace sculptory::testing;

namespace {

struct Box {
    std::array<float, 3> low{1e30f, 1e30f, 1e30f};
    std::array<float, 3> high{-1e30f, -1e30f, -1e30f};
};

Box boundsOf(const BakedMesh& mesh)
{
    Box box;
    for (const auto& v : mesh.vertices) {
        const std::array<float, 3> p{v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            box.low[i] = std::min(box.low[i], p[i]);
            box.high[i] = std::max(box.high[i], p[i]);
        }
    }
    return box;
}

void expectClosedOutwardAndGrey(const BakedMesh& mesh)
{
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(mesh), 0u);
    EXPECT_EQ(MeshRepair::nonManifoldEdgeCount(mesh), 0u);
    EXPECT_GT(signedVolume(mesh), 0.0);
    for (const auto& v : mesh.vertices)
        ASSERT_TRUE(v.r == 200 && v.g == 200 && v.b == 200);
}

MeshSolidify::Options options(int resolution)
{
    MeshSolidify::Options o;
    o.resolution = resolution;
    return o;
}

// A closed torus around the y axis, wound outward.
BakedMesh torus(float major, float minor, int segments, int sides)
{
    BakedMesh mesh;
    for (int i = 0; i < segments; ++i) {
        const double u = 2 * std::numbers::pi * i / segments;
        for (int j = 0; j < sides; ++j) {
            const double w = 2 * std::numbers::pi * j / sides;
            const double ring = major + minor * std::cos(w);
            mesh.vertices.push_back(vertex(float(ring * std::cos(u)), float(minor * std::sin(w)), float(ring * std::sin(u))));
        }
    }
    const auto at = [&](int i, int j) { return std::uint32_t((i % segments) * sides + j % sides); };
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const std::uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            mesh.indices.insert(mesh.indices.end(), {a, c, b, a, d, c});
        }
    if (signedVolume(mesh) < 0)
        mesh = reversed(std::move(mesh));
    return mesh;
}

TEST(VoxelRemesh, TheSurfaceSitsOnTheInputNotAroundIt)
{
    const float major = 1.0f, minor = 0.4f;
    const BakedMesh input = torus(major, minor, 160, 80);
    const double inputVolume = signedVolume(input);
    // At the coarse grid of a quick print and at the finest print detail.
    const struct {
        int resolution;
        double volumeTolerance;
    } grids[] = {{96, 0.01}, {288, 0.005}};
    for (const auto& grid : grids) {
        SCOPED_TRACE(grid.resolution);
        const auto solid = MeshSolidify::makeSolid(input, options(grid.resolution));
        ASSERT_TRUE(solid);
        expectClosedOutwardAndGrey(*solid);
        EXPECT_NEAR(signedVolume(*solid) / inputVolume, 1.0, grid.volumeTolerance) << "of the input's volume";

        // Mean distance of the vertices from the true surface, in cells.
        const double cell = 2.0 * (major + minor) / grid.resolution;
        double total = 0;
        for (const auto& v : solid->vertices) {
            const double ring = std::hypot(double(v.x), double(v.z)) - major;
            total += std::abs(std::hypot(ring, double(v.y)) - minor);
        }
        EXPECT_LT(total / double(solid->vertices.size()) / cell, 0.1);
    }
}

TEST(VoxelRemesh, TheResultDoesNotDependOnHowManyCoresShareTheWork)
{
    // A torus with a hole punched in it and a stray sliver, so that every stage has work:
    // closing, clean-up, pinches, smoothing and settling.
    BakedMesh input = torus(1.0f, 0.35f, 120, 48);
    input.indices.erase(input.indices.begin() + 300, input.indices.begin() + 330);
    append(input, cube({1.9f, 0.0f, 0.0f}, 0.05f));
    std::optional<BakedMesh> reference;
    for (const std::size_t cores : {1u, 2u, 7u}) {
        SCOPED_TRACE(cores);
        const sculptory::mesh::detail::ScopedRangeLimit limit(cores);
        const auto solid = MeshSolidify::makeSolid(input, options(96));
        ASSERT_TRUE(solid);
        if (!reference) {
            reference = solid;
            continue;
        }
        ASSERT_EQ(solid->indices, reference->indices);
        ASSERT_EQ(solid->vertices.size(), reference->vertices.size());
        for (std::size_t v = 0; v < solid->vertices.size(); ++v) {
            const auto& a = solid->vertices[v];
            const auto& b = reference->vertices[v];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "vertex " << v;
        }
    }
}

TEST(VoxelRemesh, ASphereBecomesOneClosedGreySolidOfAboutItsSize)
{
    BakedMesh input = sphere(1.0f, 48, 24);
    for (auto& v : input.vertices)
        v.r = 255;
    const auto solid = MeshSolidify::makeSolid(input, options(64));
    ASSERT_TRUE(solid);
    expectClosedOutwardAndGrey(*solid);
    const Box box = boundsOf(*solid);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(box.high[axis], 1.0f, 0.08f) << axis;
        EXPECT_NEAR(box.low[axis], -1.0f, 0.08f) << axis;
    }
    EXPECT_NEAR(signedVolume(*solid) / 6.0, 4.0 / 3.0 * std::numbers::pi, 0.4);
}

// Separate objects are parts of the model and all stay; with a speck share set, only pieces
// narrower than that share of the model go, and they are counted.
TEST(VoxelRemesh, EveryPartStaysAndOnlySpecksGo)
{
    BakedMesh parts = sphere(1.0f, 32, 16);        // -1 … 1
    append(parts, cube({8.0f, 0.0f, 0.0f}, 1.0f));  // a small part: 10 % of the 10-unit extent
    append(parts, cube({0.0f, 1.5f, 0.0f}, 0.12f)); // a speck: 1.2 %, three cells wide
    struct Road {
        const char* name;
        double speckFraction;
        std::size_t dropped;
        bool speckStays;
    };
    for (const Road road : {Road{"every piece", 0.0, 0, true}, Road{"specks go", 0.02, 1, false}}) {
        SCOPED_TRACE(road.name);
        MeshSolidify::Options settings = options(256);
        settings.speckFraction = road.speckFraction;
        std::size_t dropped = 99;
        const auto solid = MeshSolidify::makeSolid(parts, settings, &dropped);
        ASSERT_TRUE(solid);
        expectClosedOutwardAndGrey(*solid);
        EXPECT_EQ(dropped, road.dropped);
        EXPECT_GT(boundsOf(*solid).high[0], 8.9f) << "the small cube stays";
        EXPECT_EQ(boundsOf(*solid).high[1] > 1.4f, road.speckStays);
    }
}

TEST(VoxelRemesh, NarrowGapsCloseAndWideOpeningsBecomeAThinWall)
{
    const double sphereVolume = 4.0 / 3.0 * std::numbers::pi;

    // A sphere missing one small patch near its top: filled as if closed.
    BakedMesh gapped = sphere(1.0f, 64, 32);
    gapped.indices.erase(gapped.indices.begin() + 3 * 70, gapped.indices.begin() + 3 * 72);
    EXPECT_GT(MeshRepair::boundaryEdgeCount(gapped), 0u);
    const auto filled = MeshSolidify::makeSolid(gapped, options(64));
    ASSERT_TRUE(filled);
    expectClosedOutwardAndGrey(*filled);
    EXPECT_NEAR(signedVolume(*filled) / 6.0, sphereVolume, 0.4);

    // An open bowl (the lower half of the sphere): its rim is far too wide to close, so the
    // bowl becomes a wall a cell or so thick instead of a solid half ball.
    BakedMesh bowl = sphere(1.0f, 64, 32);
    BakedMesh lower;
    lower.vertices = bowl.vertices;
    for (std::size_t t = 0; t + 2 < bowl.indices.size(); t += 3)
        if (bowl.vertices[bowl.indices[t]].y < -0.01f)
            lower.indices.insert(lower.indices.end(), bowl.indices.begin() + std::ptrdiff_t(t),
                                 bowl.indices.begin() + std::ptrdiff_t(t + 3));
    const auto wall = MeshSolidify::makeSolid(lower, options(64));
    ASSERT_TRUE(wall);
    expectClosedOutwardAndGrey(*wall);
    EXPECT_LT(signedVolume(*wall) / 6.0, 0.35 * sphereVolume / 2);
}

TEST(VoxelRemesh, TheVoxelCapCoarsensTheGrid)
{
    // Without smoothing the vertices sit on the lattice, so the distinct x positions count
    // the cells across the solid.
    MeshSolidify::Options o = options(1024);
    o.smoothPasses = 0;
    o.settleOnInput = false;
    o.maxVoxels = 100'000; // at most 46 cells per side for a cube
    const auto solid = MeshSolidify::makeSolid(cube(), o);
    ASSERT_TRUE(solid);
    expectClosedOutwardAndGrey(*solid);
    std::set<float> xs;
    for (const auto& v : solid->vertices)
        xs.insert(v.x);
    EXPECT_LE(xs.size(), 47u);
    EXPECT_GE(xs.size(), 20u) << "coarsened by steps of 1.25, not thrown away";
}

TEST(VoxelRemesh, GivesNothingWithoutAFiniteExtent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        BakedMesh mesh;
    };
    BakedMesh point;
    point.vertices = {vertex(2, 2, 2), vertex(2, 2, 2), vertex(2, 2, 2)};
    point.indices = {0, 1, 2};
    BakedMesh notFinite;
    notFinite.vertices = {vertex(nan, 0, 0), vertex(inf, 1, 0), vertex(0, -inf, 1)};
    notFinite.indices = {0, 1, 2};
    BakedMesh tooSmall;
    tooSmall.vertices = {vertex(0, 0, 0), vertex(1, 0, 0)};
    tooSmall.indices = {0, 1, 1};
    const Case cases[] = {{"one point", point}, {"nothing finite", notFinite}, {"two vertices", tooSmall}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(MeshSolidify::makeSolid(c.mesh, options(64)));
    }
}

TEST(VoxelRemesh, IgnoresNonFiniteVerticesAndBadIndices)
{
    BakedMesh mesh = sphere(1.0f, 32, 16);
    const auto bad = std::uint32_t(mesh.vertices.size());
    mesh.vertices.push_back(vertex(std::numeric_limits<float>::quiet_NaN(), 50, 50));
    mesh.indices.insert(mesh.indices.end(), {0, 1, bad, 0, 1, bad + 7});
    const auto solid = MeshSolidify::makeSolid(mesh, options(64));
    ASSERT_TRUE(solid);
    expectClosedOutwardAndGrey(*solid);
    EXPECT_LT(boundsOf(*solid).high[1], 1.1f);
}

} // namespace
