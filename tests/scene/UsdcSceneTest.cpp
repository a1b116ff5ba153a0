#include "scene/Geometry.h"
#include "scene/Material.h"
#include "scene/MaterialImage.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneReader.h"

#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>

using namespace sculptory::scene;

namespace {

QString fixturePath(const char* name)
{
    return QStringLiteral(SCULPTORY_FIXTURES_DIR "/scene/usdc/") + QString::fromLatin1(name);
}

std::vector<const Node*> meshNodes(const Scene& scene)
{
    std::vector<const Node*> nodes;
    scene.rootNode().forEach([&nodes](const Node& node) {
        if (node.geometry)
            nodes.push_back(&node);
    });
    return nodes;
}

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
        ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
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
        ASSERT_FALSE(nodes[0]->geometry->materials.empty());
        const Material& material = *nodes[0]->geometry->materials.front();
        ASSERT_TRUE(material.diffuse.isImage());
        EXPECT_EQ(material.diffuse.image()->image().size(), QSize(8, 8));
    }

    auto read = SceneReader::read(fixturePath("03_xform_hierarchy.usdc"));
    ASSERT_TRUE(read.ok());
    const Scene scene = std::move(read).value();
    // World positions of each triangle's first point (0, 0, 0), as Pixar computes them.
    const std::map<QString, QVector3D> expected{
        {QStringLiteral("World/Tri"), {10, 0, 0}},          {QStringLiteral("Matrix/Tri"), {7, 1, -4.5}},
        {QStringLiteral("Diag/Tri"), {10, 0, 0}},           {QStringLiteral("Pivot/Tri"), {14.224745f, 1.792893f, 8.914214f}},
        {QStringLiteral("Orient/Tri"), {10, 0, -10}},
    };
    int checked = 0;
    for (const Node* node : meshNodes(scene)) {
        const Node* parent = node->parent();
        const QString key = (parent ? parent->name : QString()) + QLatin1Char('/') + node->name;
        const auto found = expected.find(key);
        if (found == expected.end())
            continue;
        const QVector3D origin = node->worldTransform().map(QVector3D(0, 0, 0));
        EXPECT_NEAR(origin.x(), found->second.x(), 1e-4) << key.toStdString();
        EXPECT_NEAR(origin.y(), found->second.y(), 1e-4) << key.toStdString();
        EXPECT_NEAR(origin.z(), found->second.z(), 1e-4) << key.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 5);
}

TEST(UsdcScene, TextAndBinaryFormsOfOneSceneReadAlike)
{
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
        for (std::size_t i = 0; i < na.size(); ++i) {
            const Geometry& ga = *na[i]->geometry;
            const Geometry& gb = *nb[i]->geometry;
            ASSERT_EQ(ga.elements.size(), gb.elements.size());
            for (std::size_t e = 0; e < ga.elements.size(); ++e)
                EXPECT_EQ(ga.elements[e].indices(), gb.elements[e].indices());
            ASSERT_EQ(ga.sources.size(), gb.sources.size());
            for (std::size_t s = 0; s < ga.sources.size(); ++s)
                EXPECT_EQ(ga.sources[s].data, gb.sources[s].data) << "source " << s;
            EXPECT_EQ(na[i]->worldTransform(), nb[i]->worldTransform());
            ASSERT_EQ(ga.materials.size(), gb.materials.size());
            for (std::size_t m = 0; m < ga.materials.size(); ++m) {
                const Material& ma = *ga.materials[m];
                const Material& mb = *gb.materials[m];
                EXPECT_EQ(ma.diffuse.isImage(), mb.diffuse.isImage());
                if (ma.diffuse.isImage() && mb.diffuse.isImage())
                    EXPECT_EQ(ma.diffuse.image()->image(), mb.diffuse.image()->image());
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
    scene.rootNode().forEach([&byName](const Node& node) { byName[node.name] = &node; });
    EXPECT_FALSE(byName.count(QStringLiteral("TemplateTri"))); // under a class prim
    EXPECT_FALSE(byName.count(QStringLiteral("Extra")));       // an over without a def
    ASSERT_TRUE(byName.count(QStringLiteral("Hidden")));
    EXPECT_TRUE(byName.at(QStringLiteral("Hidden"))->hidden);
    ASSERT_TRUE(byName.count(QStringLiteral("Box")));
    const Node& box = *byName.at(QStringLiteral("Box"));
    EXPECT_FALSE(box.hidden);

    // The box stands 1 m tall along the scene's Y, 1 m across, its base at 0.
    QVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    const auto points = sculptory::scene::testing::floatsOf(*box.geometry, GeometrySource::Semantic::vertex, 3);
    ASSERT_EQ(points.size(), 8u * 3);
    for (std::size_t i = 0; i < points.size(); i += 3) {
        const QVector3D p = box.worldTransform().map(QVector3D(points[i], points[i + 1], points[i + 2]));
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(high[a] - low[a], 1.0f, 1e-5) << "axis " << a;
    }
    EXPECT_NEAR(low.y(), 0.0f, 1e-5);

    // Fixture 02 carries its normals only as an indexed, face-varying primvars:normals.
    auto plane = SceneReader::read(fixturePath("02_subsets_indexed_st.usdc"));
    ASSERT_TRUE(plane.ok());
    const Geometry* geometry = sculptory::scene::testing::firstGeometry(plane.value());
    ASSERT_TRUE(geometry);
    const auto normals = sculptory::scene::testing::floatsOf(*geometry, GeometrySource::Semantic::normal, 3);
    ASSERT_FALSE(normals.empty());
    for (std::size_t i = 0; i < normals.size(); i += 3)
        EXPECT_EQ(QVector3D(normals[i], normals[i + 1], normals[i + 2]), QVector3D(0, 1, 0));
}
