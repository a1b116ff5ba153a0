/*
 * Exercises the simplifier on generated spheres, roughened balls and single triangles wrapped as
 * geometries. simplify has three outcomes, and the tests keep them apart: the same pointer when
 * the ratio asks for no work, null for a layout it can't handle, and otherwise a new geometry with
 * fewer indices over the input's own vertex data. Because that data is shared, vertices that no
 * triangle uses stay behind until compacted drops them and renumbers the rest. Expected sizes come
 * from targetIndexCount, an upper bound, paired with a looser lower bound against a collapsed
 * mesh.
 */
#include "mesh/MeshToolFixtures.h"

#include "mesh/MeshSimplifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace sculptory;
using namespace sculptory::scene;
namespace st = sculptory::testing;
namespace MeshSimplifier = sculptory::mesh::MeshSimplifier;

namespace {

std::vector<std::uint32_t> indicesOf(const Geometry& geometry)
{
    // at(0) throws on a geometry without elements, and GoogleTest reports that as a failed test.
    // Indices of any stored width come back as 32-bit numbers, so results can be compared across
    // layouts.
    return geometry.elements.at(0).indices().value();
}

// A ball whose surface is roughened by random bumps of up to 2 % of its radius, so that the
// simplifier meets the detail of a scanned or generated model rather than a perfect sphere.
st::BakedMesh bumpyBall(int segments, int rings)
{
    st::BakedMesh ball = st::sphere(1.0f, segments, rings);
    // The fixed seed gives the same bumps on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> bump(0.98f, 1.02f);
    for (auto& v : ball.vertices) {
        // One factor for the three coordinates moves the vertex along its line from the origin.
        // Triangles that share the vertex move with it, so no cracks open.
        const float scale = bump(random);
        v.x *= scale;
        v.y *= scale;
        v.z *= scale;
    }
    return ball;
}

} // namespace

TEST(MeshSimplifier, TargetIndexCountIsWholeTrianglesAndAtLeastOne)
{
    struct Case {
        std::size_t indices;
        float ratio;
        std::size_t target;
    };
    // 9 × 0.5 = 4.5 is cut to one triangle, 3 indices; 3 × 0.5 = 1.5 would be cut to none and is
    // raised to 3; 100 × 0.5 = 50 becomes 48, or 16 triangles. 0.01f lies slightly below 0.01, so
    // the exact product with 30000 falls just short of 300; cutting that down instead of the
    // rounded float product would give 297.
    for (const Case& c : {Case{30000, 0.5f, 15000}, Case{9, 0.5f, 3}, Case{3, 0.5f, 3}, Case{30000, 0.25f, 7500},
                          Case{30000, 0.01f, 300}, Case{100, 0.5f, 48}}) {
        SCOPED_TRACE(::testing::Message() << c.indices << " at " << c.ratio);
        EXPECT_EQ(MeshSimplifier::targetIndexCount(c.indices, c.ratio), c.target);
    }
}

TEST(MeshSimplifier, RatiosOutsideTheOpenUnitIntervalGiveTheGeometryItself)
{
    const GeometryPtr geometry = st::geometryOf(st::sphere(1.0f, 16, 8));
    // NaN needs its own case: comparisons such as ratio <= 0 and ratio >= 1 are both false for it,
    // so a check written that way would let it through.
    for (const float ratio : {1.0f, 0.0f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(ratio);
        EXPECT_EQ(MeshSimplifier::simplify(geometry, ratio, 0.02f).get(), geometry.get());
    }
}

TEST(MeshSimplifier, SimplifiesAGeneratedSphereToTheAskedShareWithItsVertexDataShared)
{
    // 100 slices and 51 bands give 100 × (2 × 51 − 2) = 10000 triangles: 30000 indices.
    const GeometryPtr geometry = st::geometryOf(st::sphere(1.0f, 100, 51), 2);
    auto material = std::make_shared<Material>();
    geometry->materials = {material};
    geometry->name = QStringLiteral("ball");
    ASSERT_EQ(indicesOf(*geometry).size(), 30000u);

    const GeometryPtr simplified = MeshSimplifier::simplify(geometry, 0.5f, 0.02f);
    ASSERT_TRUE(simplified);
    ASSERT_NE(simplified.get(), geometry.get());
    const auto indices = indicesOf(*simplified);
    EXPECT_LE(indices.size(), 15000u);
    EXPECT_GT(indices.size(), 12000u); // a smooth sphere reaches the target well within 2 %
    EXPECT_EQ(indices.size() % 3, 0u);

    // Only the element changed: 32-bit indices; the very same vertex bytes, all of them.
    ASSERT_EQ(simplified->elements.size(), 1u);
    EXPECT_EQ(simplified->elements[0].bytesPerIndex, 4);
    EXPECT_EQ(simplified->elements[0].primitiveType, GeometryElement::PrimitiveType::triangles);
    ASSERT_EQ(simplified->sources.size(), geometry->sources.size());
    EXPECT_EQ(simplified->sources[0].vectorCount, geometry->sources[0].vectorCount);
    // Equal addresses prove that the QByteArray is shared and not merely equal. constData()
    // matters here, since data() on a non-const array that is shared would detach and copy it
    // first.
    EXPECT_EQ(simplified->sources[0].data.constData(), geometry->sources[0].data.constData());
    EXPECT_EQ(simplified->materials, geometry->materials);
    EXPECT_EQ(simplified->name, QStringLiteral("ball"));
    // The input is untouched.
    EXPECT_EQ(indicesOf(*geometry).size(), 30000u);
    EXPECT_EQ(geometry->elements[0].bytesPerIndex, 2);
}

TEST(MeshSimplifier, SimplifiesAMeshOfGeneratedModelSize)
{
    // 640 × 640 = 409,600 triangles, the size an engine typically hands over.
    const GeometryPtr geometry = st::geometryOf(bumpyBall(640, 321));
    const std::size_t indexCount = indicesOf(*geometry).size();
    ASSERT_EQ(indexCount, 3u * 409600u);

    const GeometryPtr simplified = MeshSimplifier::simplify(geometry, 0.25f, 0.02f);
    ASSERT_TRUE(simplified);
    const auto indices = indicesOf(*simplified);
    EXPECT_LE(indices.size(), MeshSimplifier::targetIndexCount(indexCount, 0.25f));
    // The target is 1,228,800 / 4 = 307,200 indices and the floor half of that, 153,600. A result
    // may stop a little under the target but must not fall apart.
    EXPECT_GT(indices.size(), indexCount / 8);
    const auto vertexCount = std::uint32_t(geometry->vertexCount());
    // The result still indexes the input's full vertex array, so the input's vertex count is the
    // limit.
    for (const std::uint32_t i : indices)
        ASSERT_LT(i, vertexCount);
}

TEST(MeshSimplifier, TheIndexLayoutChangesNeitherTheAnswerNorTheInput)
{
    // The simplifier reads 32-bit indices where they lie and widens or copies the others: every
    // layout must give the same triangles and leave the input's bytes as they were. The welded
    // case (a vertex no triangle uses) and the direct one are both taken.
    const st::BakedMesh ball = bumpyBall(48, 25);
    const std::vector<std::uint32_t> expected = indicesOf(*MeshSimplifier::simplify(st::geometryOf(ball), 0.3f, 0.02f));
    const QByteArray wide = GeometryElement::triangles(ball.indices).data;
    QByteArray shifted(1, '\0'); // 32-bit indices one byte past an aligned address
    shifted += wide;
    struct Case {
        const char* name;
        std::function<void(Geometry&)> lay;
    };
    // fromRawData wraps the bytes without copying, so the odd address reaches the simplifier; a
    // copied array would start at an aligned address again. The wrapped bytes belong to `shifted`,
    // which therefore has to outlive the geometries made in the loop below.
    const std::vector<Case> cases = {
        {"32-bit, aligned", [](Geometry&) {}},
        {"16-bit",
         [&](Geometry& g) { g.elements[0] = GeometryElement::make(GeometryElement::PrimitiveType::triangles, ball.indices, 2); }},
        {"32-bit, unaligned",
         [&](Geometry& g) { g.elements[0].data = QByteArray::fromRawData(shifted.constData() + 1, wide.size()); }},
        {"32-bit, with a vertex no triangle uses",
         [](Geometry& g) {
             for (GeometrySource& source : g.sources) {
                 // Cutting the data right after the last vector makes the added zeros land where
                 // vertex number vectorCount is read. No index names that vertex, so the expected
                 // triangles stay the same.
                 source.data = source.data.left(source.dataOffset + source.vectorCount * source.dataStride);
                 source.data += QByteArray(source.dataStride, '\0');
                 ++source.vectorCount;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryPtr geometry = st::geometryOf(ball);
        c.lay(*geometry);
        // Assigning the QByteArray would only share its bytes, and a write through the raw pointer
        // would then change both sides and go unnoticed.
        const QByteArray before(geometry->elements[0].data.constData(), geometry->elements[0].data.size()); // a deep copy
        const GeometryPtr simplified = MeshSimplifier::simplify(geometry, 0.3f, 0.02f);
        ASSERT_TRUE(simplified);
        EXPECT_EQ(indicesOf(*simplified), expected);
        EXPECT_EQ(geometry->elements[0].data, before);
    }
}

TEST(MeshSimplifier, ASingleTriangleAtHalfIsAcceptedAsOneTriangle)
{
    st::BakedMesh triangle;
    triangle.vertices = {st::vertex(0, 0, 0), st::vertex(1, 0, 0), st::vertex(0, 1, 0)};
    triangle.indices = {0, 1, 2};
    // The target for 3 indices at a half is again 3, so nothing can be removed. That still counts
    // as success and must not come back as the null used for unsupported input.
    const GeometryPtr simplified = MeshSimplifier::simplify(st::geometryOf(triangle), 0.5f, 0.02f);
    ASSERT_TRUE(simplified);
    EXPECT_EQ(indicesOf(*simplified), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(MeshSimplifier, UnsupportedGeometriesGiveNothing)
{
    const st::BakedMesh ball = st::sphere(1.0f, 16, 8);
    struct Case {
        const char* name;
        std::function<void(Geometry&)> spoil;
    };
    // Each entry spoils one thing and keeps the rest consistent, so that the refusal has a single
    // cause. The strides follow the changed layout: 3 components × 2 bytes = 6, and 2 × 4 = 8.
    // chop(12) takes away one position of three floats, chop(4) one 32-bit index.
    const std::vector<Case> cases = {
        {"two elements (two materials)", [](Geometry& g) { g.elements.push_back(g.elements[0]); }},
        {"a line element",
         [](Geometry& g) {
             g.elements[0] = GeometryElement::make(GeometryElement::PrimitiveType::line, {0, 1, 1, 2}, 4);
         }},
        {"no vertex source", [](Geometry& g) { g.sources[0].semantic = GeometrySource::Semantic::normal; }},
        {"16-bit float positions",
         [](Geometry& g) {
             g.sources[0].bytesPerComponent = 2;
             g.sources[0].dataStride = 6;
         }},
        {"two components per position",
         [](Geometry& g) {
             g.sources[0].componentsPerVector = 2;
             g.sources[0].dataStride = 8;
         }},
        {"integer positions", [](Geometry& g) { g.sources[0].floatComponents = false; }},
        {"positions shorter than declared", [](Geometry& g) { g.sources[0].data.chop(12); }},
        {"one-byte indices",
         [](Geometry& g) {
             g.elements[0] = GeometryElement::make(GeometryElement::PrimitiveType::triangles, {0, 1, 2}, 1);
         }},
        {"an index past the vertices",
         [](Geometry& g) {
             auto indices = g.elements[0].indices().value();
             // Valid indices end at vertexCount − 1, so this is the smallest one out of range. It
             // sits in the second triangle, where a check of the first alone would miss it.
             indices[4] = std::uint32_t(g.vertexCount());
             g.elements[0] = GeometryElement::triangles(indices);
         }},
        {"index data shorter than declared", [](Geometry& g) { g.elements[0].data.chop(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryPtr geometry = st::geometryOf(ball);
        c.spoil(*geometry);
        EXPECT_EQ(MeshSimplifier::simplify(geometry, 0.5f, 0.02f), nullptr);
    }
}

TEST(MeshSimplifier, AMeshSplitPerFaceIsWeldedBeforeSimplifying)
{
    // Every triangle on its own corners with its own flat normal, as an STL loads.
    const st::BakedMesh split = st::splitCorners(bumpyBall(64, 33));
    const GeometryPtr geometry = st::geometryOf(split);
    std::vector<float> normals;
    // t moves in threes, so t % 7 runs 0, 3, 6, 2, 5, 1, 4 and successive triangles get different
    // normals. Corners at one point then differ in their attributes, and only a weld by position
    // can connect them. Left unwelded, the triangles would share no index and there would be no
    // common edges to collapse.
    for (std::size_t t = 0; t < split.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            normals.insert(normals.end(), {float(t % 7), 1.0f, 0.0f});
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, normals, 3));
    const std::size_t indexCount = split.indices.size();

    const GeometryPtr simplified = MeshSimplifier::simplify(geometry, 0.25f, 0.02f);
    ASSERT_TRUE(simplified);
    const auto indices = indicesOf(*simplified);
    EXPECT_LE(indices.size(), MeshSimplifier::targetIndexCount(indexCount, 0.25f));
    // 64 × (2 × 33 − 2) = 4096 triangles make 12288 indices: the target is 3072 and the floor
    // 1536.
    EXPECT_GT(indices.size(), indexCount / 8);
    for (const std::uint32_t i : indices)
        ASSERT_LT(i, std::uint32_t(split.vertices.size()));
}

TEST(MeshSimplifier, CompactedKeepsOnlyTheUsedVerticesInFetchOrder)
{
    const GeometryPtr geometry = st::geometryOf(bumpyBall(64, 33));
    std::vector<float> uv;
    // Each vertex carries its own number as its texture coordinate, so it can still be recognised
    // after compacted has renumbered it.
    for (std::int64_t v = 0; v < geometry->vertexCount(); ++v)
        uv.insert(uv.end(), {float(v), -float(v)});
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, uv, 2));
    const GeometryPtr simplified = MeshSimplifier::simplify(geometry, 0.1f, 0.02f);
    ASSERT_TRUE(simplified);
    const GeometryPtr small = MeshSimplifier::compacted(simplified);
    ASSERT_TRUE(small);

    const auto before = indicesOf(*simplified);
    const auto after = indicesOf(*small);
    ASSERT_EQ(after.size(), before.size());
    std::set<std::uint32_t> used(before.begin(), before.end());
    EXPECT_EQ(small->vertexCount(), std::int64_t(used.size()));
    // A tenth of the triangles needs roughly a tenth of the vertices; a fifth leaves room for
    // uneven results.
    EXPECT_LT(small->vertexCount(), geometry->vertexCount() / 5);
    // Numbered in the order of first use.
    std::uint32_t next = 0;
    for (const std::uint32_t i : after) {
        // An index is either one seen before or exactly the next new one. 0, 1, 2, 0, 2, 3 passes,
        // while 0, 2 fails because 1 was skipped.
        ASSERT_LE(i, next);
        if (i == next)
            ++next;
    }
    // The same triangles over the same attribute values, whatever their order.
    const auto readUv = [](const Geometry& g) { return g.firstSource(GeometrySource::Semantic::texcoord)->floatVectors(2).value(); };
    const auto uvBefore = readUv(*simplified), uvAfter = readUv(*small);
    // Sets ignore the order of the triangles, which compacted may change, and the multiset still
    // notices a triangle lost or doubled.
    std::multiset<std::array<float, 3>> trianglesBefore, trianglesAfter;
    const auto key = [](const std::vector<float>& uvs, const std::vector<std::uint32_t>& ix, std::size_t t) {
        std::array<float, 3> k{uvs[2 * ix[t]], uvs[2 * ix[t + 1]], uvs[2 * ix[t + 2]]};
        // Turning the smallest value to the front makes the starting corner irrelevant but keeps
        // the winding: (5, 2, 9) becomes (2, 9, 5), while its mirror (9, 2, 5) becomes (2, 5, 9).
        std::rotate(k.begin(), std::min_element(k.begin(), k.end()), k.end());
        return k;
    };
    for (std::size_t t = 0; t < before.size(); t += 3) {
        trianglesBefore.insert(key(uvBefore, before, t));
        trianglesAfter.insert(key(uvAfter, after, t));
    }
    EXPECT_EQ(trianglesBefore, trianglesAfter);
}
