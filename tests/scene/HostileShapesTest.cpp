// Small files shaped to hurt: nodes nested one inside the next far past any real model,
// statements repeated until a step that scans what came before takes the square of the
// input, and one part placed until the scene outgrows memory. Each must open (quickly) or
// be refused in one sentence; none may crash or stall. The fixtures are made here.

#include "GltfFixture.h"
#include "ReaderTestSupport.h"

#include "core/ZipWriter.h"
#include "scene/GlbWriter.h"
#include "scene/SceneLimits.h"
#include "scene/SceneReader.h"
#include "scene/UsdzWriter.h"
#include "scene/detail/UsdNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace sculptory;
using namespace sculptory::scene;
namespace fixture = sculptory::testing;
namespace support = sculptory::scene::testing;

namespace hostile_shapes {

// Runs `work` on a thread whose stack is far smaller than a worker thread's usual 8 MiB: a
// walk that takes a call per level of a deep scene overflows it and ends the test program.
// Readers that recurse within the nesting limit (the USD text parser) fit, with room for the
// larger frames of a sanitizer build.
void onSmallStack(const std::function<void()>& work)
{
    QThread* thread = QThread::create(work);
    thread->setStackSize(1024 * 1024);
    thread->start();
    thread->wait();
    delete thread;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

fixture::FixturePrimitive oneTriangle()
{
    fixture::FixturePrimitive triangle;
    triangle.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    triangle.indices = {0, 1, 2};
    return triangle;
}

// A GLB whose nodes form one chain `depth` long, each the only child of the one before,
// the last holding a triangle.
QByteArray chainGlb(int depth)
{
    fixture::GltfFixture gltf;
    const int mesh = gltf.addMesh({oneTriangle()});
    for (int i = 0; i < depth; ++i) {
        nlohmann::json extra = nlohmann::json::object();
        if (i + 1 < depth)
            extra["children"] = {i + 1};
        gltf.addNode("level" + std::to_string(i), i + 1 == depth ? mesh : -1, extra);
    }
    gltf.addScene({0});
    return gltf.glb();
}

// The depth of the deepest node that holds a geometry (the root's children are at 1).
int deepestMesh(const Scene& scene)
{
    int deepest = 0;
    std::vector<std::pair<const Node*, int>> pending{{&scene.rootNode(), 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->geometry)
            deepest = std::max(deepest, depth);
        for (const NodePtr& child : node->children())
            pending.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

// Three corners and `triangles` triangles over them.
GeometryPtr triangleGeometry(std::size_t triangles)
{
    auto geometry = std::make_shared<Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3));
    std::vector<std::uint32_t> indices;
    indices.reserve(3 * triangles);
    for (std::size_t t = 0; t < triangles; ++t)
        indices.insert(indices.end(), {0, 1, 2});
    geometry->elements.push_back(GeometryElement::triangles(indices));
    return geometry;
}

// A chain of `depth` nodes below a scene's root, built in code; the last is named "leaf"
// and holds a triangle.
Scene chainScene(int depth)
{
    Scene scene;
    Node* parent = &scene.rootNode();
    for (int i = 0; i < depth; ++i) {
        NodePtr node = Node::make(i + 1 == depth ? QStringLiteral("leaf") : QStringLiteral("level"));
        node->transform.translate(0.001f, 0, 0);
        Node* next = node.get();
        parent->addChild(std::move(node));
        parent = next;
    }
    parent->geometry = triangleGeometry(1);
    return scene;
}

const QString kTooDeep = QStringLiteral("nests its parts more than 150 levels deep, more than Sculptory opens");
const QString kTooRepeated = QStringLiteral("repeats its parts into more than 10,000,000 triangles, more than Sculptory opens");

} // namespace hostile_shapes

using namespace hostile_shapes;

TEST(HostileShapes, ADeepChainOpensUpToTheNestingLimitAndGoesThroughEveryWriterAndBack)
{
    QTemporaryDir dir;
    struct Case {
        int depth;
        bool opens;
    };
    for (const Case c : {Case{SceneLimits::kDeepestNesting, true}, Case{SceneLimits::kDeepestNesting + 1, false},
                         Case{100'000, false}}) {
        SCOPED_TRACE(c.depth);
        const QString path = writeFile(dir, QStringLiteral("chain%1.glb").arg(c.depth), chainGlb(c.depth));
        onSmallStack([&] {
            auto read = SceneReader::read(path);
            if (!c.opens) {
                ASSERT_FALSE(read);
                EXPECT_TRUE(read.error().explanation().contains(kTooDeep)) << read.error().explanation().toStdString();
                return;
            }
            ASSERT_TRUE(read) << read.error().explanation().toStdString();
            EXPECT_EQ(deepestMesh(read.value()), c.depth);

            // What an import writes must read back: our own USD reader bounds prim nesting too.
            const QString usdz = dir.filePath(QStringLiteral("chain.usdz"));
            ASSERT_TRUE(UsdzWriter::write(read.value(), usdz));
            auto fromUsdz = SceneReader::read(usdz);
            ASSERT_TRUE(fromUsdz) << fromUsdz.error().explanation().toStdString();
            EXPECT_EQ(support::triangleCount(fromUsdz.value()), 1);

            const QString glb = writeFile(dir, QStringLiteral("again.glb"), GlbWriter::package(read.value()));
            auto fromGlb = SceneReader::read(glb);
            ASSERT_TRUE(fromGlb) << fromGlb.error().explanation().toStdString();
            EXPECT_EQ(deepestMesh(fromGlb.value()), c.depth);
        });
    }
}

TEST(HostileShapes, ASceneNestedAHundredThousandDeepIsWalkedWrittenAndReleasedWithoutRecursion)
{
    onSmallStack([] {
        Scene scene = chainScene(100'000);
        const NodePtr leaf = scene.rootNode().childNode(QStringLiteral("leaf"));
        ASSERT_TRUE(leaf);
        EXPECT_NEAR(leaf->worldTransform().column(3).x(), 100.0f, 0.1f);
        EXPECT_EQ(SceneLimits::exceeded(scene), SceneLimits::tooDeepReason());

        const QByteArray usdz = UsdzWriter::package(scene);
        EXPECT_GT(usdz.size(), 100'000);
        EXPECT_LT(usdz.size(), 100'000'000); // indentation does not grow with the depth
        const QByteArray glb = GlbWriter::package(scene);
        EXPECT_GT(glb.size(), 100'000);

        // A node held elsewhere outlives the tree, detached, with its own children.
        const NodePtr middle = scene.rootNode().childNode(QStringLiteral("level"))->children().front();
        scene = Scene();
        EXPECT_EQ(middle->parent(), nullptr);
        EXPECT_TRUE(middle->childNode(QStringLiteral("leaf")));
    });
}

TEST(HostileShapes, ComponentsNestedPastTheLimitAreRefusedAsTooDeepAndNotAsALoop)
{
    QByteArray objects = "<object id=\"100000\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
                         "<vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/></vertices>"
                         "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>";
    for (int id = 99'999; id >= 1; --id)
        objects += "<object id=\"" + QByteArray::number(id) + "\" type=\"model\"><components><component objectid=\""
                   + QByteArray::number(id + 1) + "\"/></components></object>";
    const QByteArray model = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
                             "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>"
                             + objects + "</resources><build><item objectid=\"1\"/></build></model>";
    const QByteArray package = core::ZipWriter::archive({{QStringLiteral("3D/3dmodel.model"), model}});
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("chain.3mf"), package);
    onSmallStack([&] {
        auto read = SceneReader::read(path);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().explanation().contains(kTooDeep)) << read.error().explanation().toStdString();
        EXPECT_FALSE(read.error().explanation().contains(QStringLiteral("loop")));
    });
}

TEST(HostileShapes, OnePartRepeatedPastTheTriangleBudgetIsRefusedWhateverTheFormat)
{
    // A part of 5,000 triangles (all over the same three corners, to keep the files small).
    constexpr int kTriangles = 5'000;
    QByteArray triangles;
    for (int t = 0; t < kTriangles; ++t)
        triangles += "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>";
    const auto threeMf = [&](int items) {
        QByteArray build;
        for (int i = 0; i < items; ++i)
            build += "<item objectid=\"1\"/>";
        const QByteArray model = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
                                 "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>"
                                 "<object id=\"1\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
                                 "<vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/></vertices>"
                                 "<triangles>" + triangles + "</triangles></mesh></object></resources><build>"
                                 + build + "</build></model>";
        return core::ZipWriter::archive({{QStringLiteral("3D/3dmodel.model"), model}});
    };
    const auto gltfInstances = [&](int nodes) {
        fixture::FixturePrimitive part = oneTriangle();
        part.indices.clear();
        for (int t = 0; t < kTriangles; ++t)
            part.indices.insert(part.indices.end(), {0, 1, 2});
        fixture::GltfFixture gltf;
        const int mesh = gltf.addMesh({part});
        std::vector<int> roots;
        for (int n = 0; n < nodes; ++n)
            roots.push_back(gltf.addNode("copy", mesh));
        gltf.addScene(roots);
        return gltf.glb();
    };
    // 2,000 placements make exactly the budget; one more passes it.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool opens;
    };
    const Case cases[] = {
        {"items.3mf", threeMf(2'000), true},
        {"more-items.3mf", threeMf(2'001), false},
        {"instances.glb", gltfInstances(2'000), true},
        {"more-instances.glb", gltfInstances(2'001), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = SceneReader::read(writeFile(dir, QString::fromLatin1(c.name), c.bytes));
        if (c.opens) {
            ASSERT_TRUE(read) << read.error().explanation().toStdString();
            EXPECT_EQ(support::meshNodes(read.value()).size(), 2'000u);
            // Exported as glTF, the part is written once and placed 2,000 times.
            EXPECT_LT(GlbWriter::package(read.value()).size(), 1'000'000);
        } else {
            ASSERT_FALSE(read);
            EXPECT_TRUE(read.error().explanation().contains(kTooRepeated)) << read.error().explanation().toStdString();
        }
    }

    // Many triangles each held once are the file's own size, not a repeat.
    Scene plain;
    for (int n = 0; n < 3; ++n) {
        NodePtr node = Node::make();
        node->geometry = triangleGeometry(4'000'000);
        plain.rootNode().addChild(node);
    }
    EXPECT_EQ(SceneLimits::exceeded(plain), std::nullopt);
}

TEST(HostileShapes, RepeatedObjStatementsReadAndConvertInTimeThatGrowsWithTheFile)
{
    // Before: each new material scanned the ones before it (in the reader and again in the
    // USDZ writer), each vertex the same position's vertices of every material, each repeated
    // object name counted up from 1, and each repeated library statement read its file
    // again: minutes for files of a few hundred KB.
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("colours.mtl"), "newmtl red\nKd 1 0 0\n");

    QByteArray manyMaterials = "mtllib many.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    QByteArray manyDefinitions;
    for (int m = 0; m < 45'000; ++m) {
        manyMaterials += "usemtl m" + QByteArray::number(m) + "\nf 1 2 3\n";
        manyDefinitions += "newmtl m" + QByteArray::number(m) + "\nKd 0.5 0.5 0.5\n";
    }
    writeFile(dir, QStringLiteral("many.mtl"), manyDefinitions);
    QByteArray sameNames = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int o = 0; o < 20'000; ++o)
        sameNames += "o same\nf 1 2 3\n";
    QByteArray manyLibraries;
    for (int l = 0; l < 75'000; ++l)
        manyLibraries += "mtllib colours.mtl\n";
    manyLibraries += "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";

    {
        auto read = SceneReader::read(writeFile(dir, QStringLiteral("materials.obj"), manyMaterials));
        ASSERT_TRUE(read) << read.error().explanation().toStdString();
        const auto meshes = support::meshNodes(read.value());
        ASSERT_EQ(meshes.size(), 45'000u);
        EXPECT_EQ(meshes.back()->geometry->materials.front()->name, QStringLiteral("m44999"));
        // Each material is written once, however many meshes there are before it.
        const QByteArray usdz = UsdzWriter::package(read.value());
        EXPECT_EQ(usdz.count("def Material \"m"), 45'000);
    }
    {
        auto read = SceneReader::read(writeFile(dir, QStringLiteral("same.obj"), sameNames));
        ASSERT_TRUE(read) << read.error().explanation().toStdString();
        ASSERT_EQ(support::meshNodes(read.value()).size(), 20'000u);
        const QByteArray usdz = UsdzWriter::package(read.value());
        // Every sibling keeps a name of its own: "same", then "same_1" … "same_19999".
        EXPECT_TRUE(usdz.contains("def Mesh \"same\""));
        EXPECT_TRUE(usdz.contains("def Mesh \"same_19999\""));
        EXPECT_FALSE(usdz.contains("def Mesh \"same_20000\""));
    }
    {
        auto read = SceneReader::read(writeFile(dir, QStringLiteral("libraries.obj"), manyLibraries));
        ASSERT_TRUE(read) << read.error().explanation().toStdString();
        const Geometry* geometry = support::firstGeometry(read.value());
        ASSERT_TRUE(geometry);
        const auto colour = std::get<Color>(geometry->materials.front()->diffuse.contents);
        EXPECT_FLOAT_EQ(colour.r, 1.0f);
        EXPECT_FLOAT_EQ(colour.g, 0.0f);
    }
}

TEST(HostileShapes, AReferencedPrimWithManyChildrenComposesInTimeThatGrowsWithIt)
{
    // Each child joined the referencing prim after a search of the ones joined before it.
    QTemporaryDir dir;
    QByteArray parts = "#usda 1.0\n(\n    defaultPrim = \"Parts\"\n)\ndef Xform \"Parts\"\n{\n";
    for (int p = 0; p < 100'000; ++p)
        parts += "    def Xform \"p" + QByteArray::number(p) + "\"\n    {\n    }\n";
    parts += "    def Mesh \"Tri\"\n    {\n        int[] faceVertexCounts = [3]\n        int[] faceVertexIndices = [0, 1, 2]\n"
             "        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n    }\n}\n";
    writeFile(dir, QStringLiteral("parts.usda"), parts);
    const QString path = writeFile(dir, QStringLiteral("scene.usda"),
                                   "#usda 1.0\ndef Xform \"Root\" (\n    references = @./parts.usda@\n)\n{\n}\n");
    auto read = SceneReader::read(path);
    ASSERT_TRUE(read) << read.error().explanation().toStdString();
    EXPECT_EQ(support::triangleCount(read.value()), 1);
}

TEST(HostileShapes, SiblingNamesStayUniqueAndNumberedInOrder)
{
    detail::UsdSiblingNames names;
    const std::vector<std::pair<QString, QString>> takes = {
        {"a", "a"}, {"a", "a_1"}, {"a_1", "a_1_1"}, {"a", "a_2"}, {"a 2", "a_2_1"}, {"", "Node"}, {"", "Node_1"}, {"7", "_7"},
    };
    for (const auto& [name, expected] : takes)
        EXPECT_EQ(names.take(name, QStringLiteral("Node")), expected) << name.toStdString();
}
