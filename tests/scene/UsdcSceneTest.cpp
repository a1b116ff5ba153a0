/*
 * Reads binary USD fixtures, loose and packaged, through SceneReader and compares the scenes with
 * known counts, matrices, bounds and colours, with the text form of the same scene, and with a
 * copy written by UsdzWriter. The tests share one path: open a fixture, make sure the read
 * succeeded, then walk the mesh nodes into their geometry and materials. Those nodes and
 * geometries are plain pointers and references into the Scene, so the Scene, or the result holding
 * it, has to outlive them. Fatal assertions come before steps that would dereference or index
 * something missing.
 */
#include "scene/Geometry.h"
#include "scene/Material.h"
#include "scene/MaterialImage.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneReader.h"
#include "scene/UsdzWriter.h"

#include "ReaderTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QTemporaryDir>

#include <array>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;

namespace {

// The name is relative to scene/usdc/, so it may carry a folder of its own, as in
// "src/05_big_grid.usda".
QString fixturePath(const char* name)
{
    // Fully qualified because the bare name would find this function itself.
    return sculptory::testing::fixturePath(QStringLiteral("scene/usdc/")) + QString::fromLatin1(name);
}

// Adds up primitiveCount over the triangle elements and leaves other primitive types out.
// node->geometry is dereferenced untested, so pass only nodes that have geometry, as meshNodes()
// delivers them.
std::int64_t triangles(const std::vector<const Node*>& nodes)
{
    std::int64_t sum = 0;
    for (const Node* node : nodes)
        for (const GeometryElement& element : node->geometry->elements)
            if (element.primitiveType == GeometryElement::PrimitiveType::triangles)
                sum += element.primitiveCount;
    return sum;
}

} // namespace

TEST(UsdcScene, EveryFixtureOpensWithItsMeshesAndTriangles)
{
    struct Row { const char* file; std::size_t meshes; std::int64_t triangles; };
    // A file without meshes still has to open: 09_value_types.usdc expects 0 and 0. The 2 meshes
    // of fixture 06 include its invisible one, so being hidden must not drop a mesh.
    const Row rows[] = {
        {"01_cube_normals_st.usdc", 1, 12}, {"02_subsets_indexed_st.usdc", 1, 8}, {"03_xform_hierarchy.usdc", 6, 6},
        {"04_display_color.usdc", 3, 6},    {"05_big_grid.usdc", 1, 3200},        {"07_textured_pbr.usdc", 1, 2},
        {"07_textured_pbr.usdz", 1, 2},     {"08_ngons_uvmap.usdc", 1, 6},        {"08_ngons_uvmap.usdz", 1, 6},
        {"09_value_types.usdc", 0, 0},      {"10_timecode_v090.usdc", 1, 1},
        // The triangle under the class prim is not a mesh of the scene.
        {"06_zup_centimeters.usdc", 2, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        auto read = SceneReader::read(fixturePath(row.file));
        // A failure here leaves the whole test, so the rows after a file that can't be opened are
        // not tried.
        ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
        // The scene is moved out of read, which no longer holds it afterwards; the node pointers
        // below point into this local.
        const Scene scene = std::move(read).value();
        const auto nodes = meshNodes(scene);
        EXPECT_EQ(nodes.size(), row.meshes);
        EXPECT_EQ(triangles(nodes), row.triangles);
    }
}

TEST(UsdcScene, PackagedTexturesAndTransformsArrive)
{
    for (const char* file : {"07_textured_pbr.usdz", "08_ngons_uvmap.usdz"}) {
        SCOPED_TRACE(file);
        auto read = SceneReader::read(fixturePath(file));
        ASSERT_TRUE(read.ok());
        const Scene scene = std::move(read).value();
        const auto nodes = meshNodes(scene);
        ASSERT_EQ(nodes.size(), 1u);
        // Both checks are needed before nodes[0] and materials.front() may be used.
        ASSERT_FALSE(nodes[0]->geometry->materials.empty());
        const Material& material = *nodes[0]->geometry->materials.front();
        ASSERT_TRUE(material.diffuse.isImage());
        EXPECT_EQ(material.diffuse.image()->image().size(), QSize(8, 8));
    }

    auto read = SceneReader::read(fixturePath("03_xform_hierarchy.usdc"));
    ASSERT_TRUE(read.ok());
    const Scene scene = std::move(read).value();
    // World matrices of each triangle as Pixar computes them, in USD's row-vector layout
    // (translation in the last row).
    const std::map<QString, std::array<double, 16>> expected{
        {QStringLiteral("World/Tri"), {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1}},
        {QStringLiteral("Matrix/Tri"), {0, 0, -2, 0, -2, 0, 0, 0, 0, 2, 0, 0, 7, 1, -4.5, 1}},
        {QStringLiteral("Diag/Tri"), {0, 4, 0, 0, -6, 0, 0, 0, 0, 0, 8, 0, 10, 0, 0, 1}},
        {QStringLiteral("Pivot/Tri"), {-1.224745, 0.707107, -1.414214, 0, -2.217597, -1.71967, 1.06066, 0, -0.56066,
                                       1.478398, 1.224745, 0, 14.224745, 1.792893, 8.914214, 1}},
        {QStringLiteral("Orient/Tri"), {-1.732452, 0.64, -0.767471, 0, -0.96, -1.492452, 0.92249, 0, -0.27751, 1.167471,
                                        1.6, 0, 10, 0, -10, 1}},
        {QStringLiteral("Animated/Tri"), {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1}},
    };
    // Counts the comparisons made, because nodes without an entry in the table are skipped
    // silently.
    int checked = 0;
    for (const Node* node : meshNodes(scene)) {
        const Node* parent = node->parent();
        // The triangles all share the leaf name "Tri", so only the parent's name tells them apart.
        const QString key = (parent ? parent->name : QString()) + QLatin1Char('/') + node->name;
        const auto found = expected.find(key);
        if (found == expected.end())
            continue;
        const QMatrix4x4 world = node->worldTransform();
        // QMatrix4x4 takes (row, column) and keeps the translation in its last column, so the
        // indices are swapped against the table. For World/Tri the 10 sits at 4 * 3 + 0 = 12, that
        // is r = 3, c = 0, and is compared with world(0, 3), the x translation.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(world(c, r), found->second[std::size_t(4 * r + c)], 1e-5) << key.toStdString() << " [" << r << "][" << c << "]";
        ++checked;
    }
    // Has to match the number of table entries. Without it a missing or renamed node would go
    // unnoticed.
    EXPECT_EQ(checked, 6);
}

TEST(UsdcScene, TextAndBinaryFormsOfOneSceneReadAlike)
{
    // Text form first, binary form second. The first two pairs also set a loose layer against a
    // package, so their textures arrive by different routes.
    const std::pair<const char*, const char*> pairs[] = {
        {"src/07_textured_pbr.usda", "07_textured_pbr.usdz"},
        {"src/08_ngons_uvmap.usda", "08_ngons_uvmap.usdz"},
        {"src/05_big_grid.usda", "05_big_grid.usdc"},
    };
    for (const auto& [text, binary] : pairs) {
        SCOPED_TRACE(binary);
        auto a = SceneReader::read(fixturePath(text));
        auto b = SceneReader::read(fixturePath(binary));
        ASSERT_TRUE(a.ok() && b.ok());
        const Scene sa = std::move(a).value(), sb = std::move(b).value();
        const auto na = meshNodes(sa), nb = meshNodes(sb);
        ASSERT_EQ(na.size(), nb.size());
        // Meshes are paired by position, so both forms must also deliver them in the same order.
        // The same goes for elements, sources and materials below.
        for (std::size_t i = 0; i < na.size(); ++i) {
            const Geometry& ga = *na[i]->geometry;
            const Geometry& gb = *nb[i]->geometry;
            ASSERT_EQ(ga.elements.size(), gb.elements.size());
            for (std::size_t e = 0; e < ga.elements.size(); ++e)
                EXPECT_EQ(ga.elements[e].indices(), gb.elements[e].indices());
            ASSERT_EQ(ga.sources.size(), gb.sources.size());
            // Source data must match exactly, with no tolerance: a different vertex order or a
            // differently rounded float fails.
            for (std::size_t s = 0; s < ga.sources.size(); ++s)
                EXPECT_EQ(ga.sources[s].data, gb.sources[s].data) << "source " << s;
            EXPECT_EQ(na[i]->worldTransform(), nb[i]->worldTransform());
            ASSERT_EQ(ga.materials.size(), gb.materials.size());
            for (std::size_t m = 0; m < ga.materials.size(); ++m) {
                const Material& ma = *ga.materials[m];
                const Material& mb = *gb.materials[m];
                EXPECT_EQ(ma.diffuse.isImage(), mb.diffuse.isImage());
                // The check above doesn't stop the test, so both sides are tested again before
                // their images are used.
                if (ma.diffuse.isImage() && mb.diffuse.isImage()) {
                    EXPECT_EQ(ma.diffuse.image()->image(), mb.diffuse.image()->image());
                }
                // Only the kind of the normal slot is compared here, not its pixels.
                EXPECT_EQ(ma.normal.isImage(), mb.normal.isImage());
            }
        }
    }
}

TEST(UsdcScene, BinaryLayersFollowTheStageRules)
{
    // Fixture 06: Z up in centimetres, a 100 cm box standing on Z = 0, an invisible mesh, a
    // class prim and a bare over.
    auto read = SceneReader::read(fixturePath("06_zup_centimeters.usdc"));
    ASSERT_TRUE(read.ok());
    const Scene scene = std::move(read).value();
    std::map<QString, const Node*> byName;
    // A later node with the same name replaces an earlier one, so lookups are clear only for names
    // used once in the fixture.
    scene.rootNode().forEach([&byName](const Node& node) { byName[node.name] = &node; });
    EXPECT_FALSE(byName.count(QStringLiteral("TemplateTri"))); // under a class prim
    EXPECT_FALSE(byName.count(QStringLiteral("Extra")));       // an over without a def
    // Fatal, because at() throws for a missing name.
    ASSERT_TRUE(byName.count(QStringLiteral("Hidden")));
    EXPECT_TRUE(byName.at(QStringLiteral("Hidden"))->hidden);
    ASSERT_TRUE(byName.count(QStringLiteral("Box")));
    const Node& box = *byName.at(QStringLiteral("Box"));
    EXPECT_FALSE(box.hidden);

    // The box stands 1 m tall along the scene's Y, 1 m across, its base at 0.
    QVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    const auto points = sculptory::scene::testing::floatsOf(*box.geometry, GeometrySource::Semantic::vertex, 3);
    // Eight points of three floats, 24 values. This also keeps points[i + 2] within range in the
    // loop.
    ASSERT_EQ(points.size(), 8u * 3);
    for (std::size_t i = 0; i < points.size(); i += 3) {
        // Measured in world space, so it doesn't matter whether the change of unit and up axis
        // sits in the points or in a node's transform.
        const QVector3D p = box.worldTransform().map(QVector3D(points[i], points[i + 1], points[i + 2]));
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(high[a] - low[a], 1.0f, 1e-5) << "axis " << a;
    }
    // All three extents are equal and so prove only the scale; the base at y = 0 is what ties the
    // box to the scene's up axis.
    EXPECT_NEAR(low.y(), 0.0f, 1e-5);

    // Fixture 02: two GeomSubsets bound to a red and a blue material, and its normals only as
    // an indexed, face-varying primvars:normals.
    auto plane = SceneReader::read(fixturePath("02_subsets_indexed_st.usdc"));
    ASSERT_TRUE(plane.ok());
    const Geometry* geometry = sculptory::scene::testing::firstGeometry(plane.value());
    ASSERT_TRUE(geometry);
    const auto normals = sculptory::scene::testing::floatsOf(*geometry, GeometrySource::Semantic::normal, 3);
    // With no normals at all the loop below would pass without checking anything.
    ASSERT_FALSE(normals.empty());
    for (std::size_t i = 0; i < normals.size(); i += 3)
        EXPECT_EQ(QVector3D(normals[i], normals[i + 1], normals[i + 2]), QVector3D(0, 1, 0));
    ASSERT_EQ(geometry->elements.size(), 2u);
    ASSERT_EQ(geometry->materials.size(), 2u);
    // A quad makes two triangles, so each subset has 4, together the 8 that the first test expects
    // for this file.
    for (std::size_t e = 0; e < 2; ++e)
        EXPECT_EQ(geometry->elements[e].primitiveCount, 4); // two quads each
    // The order matters: the first material has to be the red one. Comparing channels with each
    // other instead of with exact values leaves room for a colour conversion.
    const Color* left = geometry->materials[0]->diffuse.color();
    const Color* right = geometry->materials[1]->diffuse.color();
    ASSERT_TRUE(left && right);
    EXPECT_GT(left->r, left->b);   // red
    EXPECT_GT(right->b, right->r); // blue
}

namespace {

// Every triangle corner of every mesh in world space, with its first texture coordinate.
std::vector<std::array<float, 5>> corners(const Scene& scene)
{
    // Vertices are written out once per triangle corner, so two scenes compare equal even if they
    // share vertices differently. The order of meshes and triangles still counts.
    std::vector<std::array<float, 5>> all;
    for (const Node* node : meshNodes(scene)) {
        const Geometry& geometry = *node->geometry;
        const auto points = sculptory::scene::testing::floatsOf(geometry, GeometrySource::Semantic::vertex, 3);
        const auto uvs = sculptory::scene::testing::floatsOf(geometry, GeometrySource::Semantic::texcoord, 2);
        for (std::uint32_t i : sculptory::scene::testing::trianglesOf(geometry)) {
            // The index counts vertices, not floats: i = 2 takes points 6 to 8 and texture values
            // 4 and 5.
            const QVector3D p = node->worldTransform().map(QVector3D(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
            // A mesh without texture coordinates gets (0, 0), which can't be told apart from real
            // zeros.
            all.push_back({p.x(), p.y(), p.z(), uvs.empty() ? 0.0f : uvs[2 * i], uvs.empty() ? 0.0f : uvs[2 * i + 1]});
        }
    }
    return all;
}

} // namespace

TEST(UsdcScene, PixarsBinaryPackagesRoundTripThroughOurTextLayer)
{
    for (const char* file : {"07_textured_pbr.usdz", "08_ngons_uvmap.usdz"}) {
        SCOPED_TRACE(file);
        auto binary = SceneReader::read(fixturePath(file));
        ASSERT_TRUE(binary.ok());
        // Deleted with its contents at the end of each pass, so the package has to be read back
        // before then.
        const QTemporaryDir folder;
        const QString ours = folder.filePath(QStringLiteral("ours.usdz"));
        ASSERT_TRUE(UsdzWriter::write(binary.value(), ours).ok());
        auto text = SceneReader::read(ours);
        ASSERT_TRUE(text.ok()) << text.error().explanation().toStdString();

        const auto before = corners(binary.value()), after = corners(text.value());
        ASSERT_EQ(before.size(), after.size());
        ASSERT_FALSE(before.empty());
        // The tolerance covers the rounding of numbers that went through text and were then
        // multiplied by the world matrix.
        for (std::size_t i = 0; i < before.size(); ++i)
            for (std::size_t k = 0; k < 5; ++k)
                EXPECT_NEAR(before[i][k], after[i][k], 1e-5) << "corner " << i << " value " << k;

        const auto a = meshNodes(binary.value()), b = meshNodes(text.value());
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t n = 0; n < a.size(); ++n) {
            ASSERT_EQ(a[n]->geometry->materials.size(), b[n]->geometry->materials.size());
            for (std::size_t m = 0; m < a[n]->geometry->materials.size(); ++m) {
                const Material& ma = *a[n]->geometry->materials[m];
                const Material& mb = *b[n]->geometry->materials[m];
                ASSERT_EQ(ma.diffuse.isImage(), mb.diffuse.isImage());
                // Testing one side is enough, as the fatal check above has shown that both are of
                // the same kind.
                if (ma.diffuse.isImage()) {
                    EXPECT_EQ(ma.diffuse.image()->image(), mb.diffuse.image()->image());
                }
                ASSERT_EQ(ma.normal.isImage(), mb.normal.isImage());
                if (ma.normal.isImage()) {
                    EXPECT_EQ(ma.normal.image()->image(), mb.normal.image()->image());
                }
            }
        }
    }
}
