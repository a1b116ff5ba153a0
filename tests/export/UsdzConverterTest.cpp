/*
 * Tests the USDZ export at two levels. Some tests build a glTF model in memory, write it as GLB,
 * run convert and read the USDZ back, so what they see has been through both file formats. Others
 * load the GLB and call prepareScene directly, because sharing between nodes and untouched buffers
 * can be checked only on the scene in memory. The failure tests look at the error's texts and at
 * whether a file was left at the destination.
 */
#include "scene/GltfFixture.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include "export/USDZConverter.h"
#include "scene/GltfReader.h"
#include "scene/UsdzReader.h"


#include <gtest/gtest.h>

#include <cmath>

using namespace sculptory;
using namespace sculptory::scene;
namespace st = sculptory::testing;
namespace USDZConverter = sculptory::exporting::USDZConverter;

namespace {

// A unit cube whose faces each have their own four corners (24 vertices), as a model with
// a texture seam along every edge is loaded.
st::FixturePrimitive seamedCube()
{
    const st::FixturePrimitive shared = st::unitCube();
    st::FixturePrimitive split;
    // Six indices make one face, so the 36 indices of the cube become 6 faces with 4 corners each:
    // 24 vertices and again 36 indices.
    for (std::size_t face = 0; face < 6; ++face) {
        // Each pair of triangles (a, b, c), (a, c, d) of the shared cube becomes a face.
        const std::uint32_t* t = shared.indices.data() + 6 * face;
        // The six indices of a face read a, b, c, a, c, d. The first three give a, b and c, and d
        // is the last, at position 5.
        const std::uint32_t corners[4] = {t[0], t[1], t[2], t[5]};
        // The number of vertices so far, taken before the four corners are added, is the index the
        // first of them will get.
        const auto base = std::uint32_t(split.positions.size() / 3);
        for (std::uint32_t c : corners)
            split.positions.insert(split.positions.end(), shared.positions.begin() + 3 * c, shared.positions.begin() + 3 * c + 3);
        // Repeats the a, b, c and a, c, d pattern on the new corners, so the winding of the shared
        // cube is kept.
        split.indices.insert(split.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return split;
}

// A failed read is recorded as a test failure and gives an empty scene. onlyGeometry then finds
// nothing, and the caller's ASSERT on its result ends the test before a null pointer is used.
Scene readUsdz(const QString& path)
{
    auto read = UsdzReader::read(path);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().explanation().toStdString());
    return read.ok() ? std::move(read).value() : Scene();
}

// Returns the first geometry met, or null if no node has one. The pointer belongs to the scene, so
// the scene has to stay alive while it is used.
const Geometry* onlyGeometry(const Scene& scene)
{
    const Geometry* found = nullptr;
    scene.rootNode().forEach([&found](const Node& node) {
        if (node.geometry && !found)
            found = node.geometry.get();
    });
    return found;
}

// Six times the signed volume of the triangles: positive for a closed mesh facing outward.
double signedVolume(const Geometry& geometry)
{
    const auto p = geometry.firstSource(GeometrySource::Semantic::vertex)->floatVectors(3).value();
    double sum = 0;
    for (const GeometryElement& element : geometry.elements) {
        // Elements without triangle indices, such as lines, count as empty and add nothing to the
        // sum.
        const auto idx = element.triangleIndices().value_or(std::vector<std::uint32_t>{});
        for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
            const float* a = &p[3 * idx[t]];
            const float* b = &p[3 * idx[t + 1]];
            const float* c = &p[3 * idx[t + 2]];
            // This is a · (b × c), six times the signed volume of the tetrahedron from the origin
            // to the triangle. Over a closed mesh the parts outside cancel, so a cube of side 1
            // gives 6, or -6 when its winding is reversed.
            sum += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
    }
    return sum;
}

} // namespace

// One model combines an inverted winding, seams, two texture sets, vertex colours and a blended
// material, because turning and smoothing the mesh must not cost it its other vertex data.
TEST(UsdzConverter, KeepsVertexColoursAndBothTextureSetsWhileTurningAnInvertedShellOutward)
{
    st::GltfFixture fixture;
    st::FixturePrimitive cube = seamedCube();
    for (std::size_t t = 0; t < cube.indices.size(); t += 3)
        std::swap(cube.indices[t + 1], cube.indices[t + 2]); // inside out
    const std::size_t vertices = cube.positions.size() / 3;
    // The values depend on the vertex number, so a mix-up in the order of vertices or a swap of
    // the two texture sets shows. The running value is in u for the first set and in v for the
    // second, and red alternates between 0 and 1.
    for (std::size_t v = 0; v < vertices; ++v) {
        cube.uv0.insert(cube.uv0.end(), {float(v) / vertices, 0.25f});
        cube.uv1.insert(cube.uv1.end(), {0.5f, float(v) / vertices});
        cube.colors.insert(cube.colors.end(), {float(v % 2), 0.5f, 0.25f, 1.0f});
    }
    cube.normals.assign(vertices * 3, 0.0f); // stale normals that must not survive
    cube.indexBytes = 2;
    // An alpha of 0.4 with blending goes in; the material read back at the end must have a
    // transparency of 1.
    st::FixtureMaterial glassy;
    glassy.baseColorFactor = {1, 1, 1, 0.4};
    glassy.alphaMode = "BLEND";
    cube.material = fixture.addMaterial(glassy);
    fixture.addScene({fixture.addNode("cube", fixture.addMesh({cube}))});

    st::TempDir dir;
    const QString glb = dir.writeFile(QStringLiteral("model.glb"), fixture.glb());
    const QString usdz = dir.filePath(QStringLiteral("output.usdz"));
    ASSERT_TRUE(USDZConverter::convert(glb, usdz).ok());

    const Scene scene = readUsdz(usdz);
    const Geometry* g = onlyGeometry(scene);
    ASSERT_TRUE(g);
    // The swapped corners made this volume negative in the source, so a positive one shows that
    // the triangles were turned.
    EXPECT_GT(signedVolume(*g), 0.0);
    const auto uvSets = g->sourcesWith(GeometrySource::Semantic::texcoord);
    ASSERT_EQ(uvSets.size(), 2u);
    // With two floats per vertex, entry 3 is the v of vertex 1, which was set to 1/24. The first
    // set has 0.25 there, so a swap of the sets would fail.
    EXPECT_NEAR(uvSets[1]->floatVectors(2)->at(3), 1.0f / vertices, 1e-6);
    const GeometrySource* colours = g->firstSource(GeometrySource::Semantic::color);
    ASSERT_TRUE(colours);
    EXPECT_FLOAT_EQ(colours->floatVectors(4)->at(4), 1.0f); // vertex 1 is red

    // Smooth and welded: the three seam copies at every corner share one normal, and it
    // points away from the centre.
    const auto positions = g->firstSource(GeometrySource::Semantic::vertex)->floatVectors(3).value();
    const auto normals = g->firstSource(GeometrySource::Semantic::normal)->floatVectors(3).value();
    for (std::size_t v = 0; v < vertices; ++v) {
        const float* p = &positions[3 * v];
        const float* n = &normals[3 * v];
        // At a corner (0.5, 0.5, 0.5) the diagonal normal gives about 0.87. A flat face normal
        // gives exactly 0.5 and fails, as do the zeros put in above and a normal that points
        // inward.
        EXPECT_GT(p[0] * n[0] + p[1] * n[1] + p[2] * n[2], 0.5f) << "vertex " << v;
        for (std::size_t w = 0; w < vertices; ++w) {
            // Exact comparison finds the copies, since they were taken from one corner of the
            // shared cube and carry identical coordinates.
            if (positions[3 * w] != p[0] || positions[3 * w + 1] != p[1] || positions[3 * w + 2] != p[2])
                continue;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(normals[3 * w + axis], n[axis]) << "vertices " << v << " and " << w;
        }
    }

    const Material& material = *g->materials.at(0);
    EXPECT_FLOAT_EQ(material.transparency, 1.0f);
}

TEST(UsdzConverter, RebuildsTrianglesWith32BitIndicesAndCarriesOtherElementsOver)
{
    // One mesh whose triangles and lines share their vertices, so they form one geometry.
    st::GltfFixture fixture;
    // The triangles start with 2-byte indices, so the 4 bytes found later come from prepareScene
    // and not from the loader.
    st::FixturePrimitive triangles = st::unitCube();
    triangles.indexBytes = 2;
    triangles.material = fixture.addMaterial({});
    st::FixturePrimitive lines = triangles;
    lines.mode = 1; // LINES
    lines.indices = {0, 6};
    const int mesh = fixture.addMesh({triangles, lines});
    // Points the lines at the vertex data of the triangles. addMesh was given two separate
    // primitives, and sharing the attributes is what brings both into one geometry.
    fixture.json()["meshes"][mesh]["primitives"][1]["attributes"] = fixture.json()["meshes"][mesh]["primitives"][0]["attributes"];
    // Two nodes use the same mesh, which lets the test see that prepareScene doesn't make a
    // separate geometry for each.
    fixture.addScene({fixture.addNode("a", mesh), fixture.addNode("b", mesh, {{"translation", {3, 0, 0}}})});
    st::TempDir dir;
    auto loaded = GltfReader::read(dir.writeFile(QStringLiteral("lines.glb"), fixture.glb()));
    ASSERT_TRUE(loaded.ok());
    Scene scene = std::move(loaded).value();
    // Keeps hold of the loaded geometry, so it can still be compared after the node has been given
    // a new one.
    const GeometryPtr before = scene.rootNode().children().at(0)->geometry;
    ASSERT_EQ(before->elements.size(), 2u);
    // Gives the materials a shader modifier that the loaded file didn't have. prepareScene must
    // leave none on the new geometry's materials.
    for (const MaterialPtr& m : before->materials)
        m->shaderModifiers[Material::ShaderEntryPoint::fragment] = QStringLiteral("_output.color.rgb = vec3(1.0);");

    USDZConverter::prepareScene(scene);
    const GeometryPtr after = scene.rootNode().children().at(0)->geometry;
    EXPECT_EQ(after, scene.rootNode().children().at(1)->geometry); // still shared
    ASSERT_EQ(after->elements.size(), 2u);
    EXPECT_EQ(after->elements[0].bytesPerIndex, 4);
    // The 36 indices of the cube make 12 triangles, so no face was lost or doubled when the
    // indices were rebuilt.
    EXPECT_EQ(after->elements[0].primitiveCount, 12);
    EXPECT_EQ(after->elements[1].primitiveType, GeometryElement::PrimitiveType::line);
    // Compares addresses, not contents: equal ones show that the bytes are shared with the old
    // element and weren't copied. constData is used because data() on a Qt container that isn't
    // const may detach and so change the address.
    EXPECT_EQ(after->elements[1].data.constData(), before->elements[1].data.constData()); // the same element
    EXPECT_EQ(after->firstSource(GeometrySource::Semantic::vertex)->data.constData(),
              before->firstSource(GeometrySource::Semantic::vertex)->data.constData());
    EXPECT_TRUE(after->materials.at(0)->shaderModifiers.empty());
}

// In each case the node must keep the very geometry it was loaded with. A new geometry with equal
// contents would fail, as the pointers are compared.
TEST(UsdzConverter, LeavesGeometriesItCannotSmoothAsLoaded)
{
    struct Case {
        const char* name;
        st::FixturePrimitive primitive;
        std::function<void(Geometry&)> adjust = nullptr;
    };
    // The readers never make a triangles element without a triangle; code may.
    const auto emptyElement = [](Geometry& geometry) {
        // Two indices under the triangles type are one short of a triangle, so the element exists
        // but holds no face.
        geometry.elements[0] = GeometryElement::make(GeometryElement::PrimitiveType::triangles, {0, 1});
    };
    st::FixturePrimitive byteIndices = st::unitCube();
    byteIndices.indexBytes = 1;
    st::FixturePrimitive points = st::unitCube();
    // Mode 0 is POINTS in glTF, so the geometry has vertices but no triangles to smooth.
    points.mode = 0;
    const Case cases[] = {{"triangles element without a triangle", st::unitCube(), emptyElement},
                          {"one-byte indices", byteIndices},
                          {"points only", points}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st::GltfFixture fixture;
        fixture.addScene({fixture.addNode("n", fixture.addMesh({c.primitive}))});
        st::TempDir dir;
        auto loaded = GltfReader::read(dir.writeFile(QStringLiteral("m.glb"), fixture.glb()));
        ASSERT_TRUE(loaded.ok());
        Scene scene = std::move(loaded).value();
        const GeometryPtr before = scene.rootNode().children().at(0)->geometry;
        // Changes the geometry in place. The node holds the same object, so the comparison below
        // still works with the pointer taken before.
        if (c.adjust)
            c.adjust(*before);
        USDZConverter::prepareScene(scene);
        EXPECT_EQ(scene.rootNode().children().at(0)->geometry, before);
    }
}

// Adds a thirteenth triangle that uses a vertex without a usable position; it must go, while the
// twelve of the cube stay.
TEST(UsdzConverter, DropsFacesOnNonFinitePositions)
{
    st::GltfFixture fixture;
    st::FixturePrimitive cube = st::unitCube();
    cube.positions.insert(cube.positions.end(), {std::nanf(""), 0, 0});
    // The cube's own corners are 0 to 7, so 8 is the vertex just added.
    cube.indices.insert(cube.indices.end(), {0, 1, 8});
    fixture.addScene({fixture.addNode("n", fixture.addMesh({cube}))});
    st::TempDir dir;
    const QString usdz = dir.filePath(QStringLiteral("out.usdz"));
    ASSERT_TRUE(USDZConverter::convert(dir.writeFile(QStringLiteral("nan.glb"), fixture.glb()), usdz).ok());
    const Scene written = readUsdz(usdz);
    const Geometry* g = onlyGeometry(written);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->elements.at(0).primitiveCount, 12);
    const auto positions = g->firstSource(GeometrySource::Semantic::vertex)->floatVectors(3).value();
    // Dropping the face isn't enough: the bad vertex itself mustn't be in the written positions
    // either.
    for (float value : positions)
        EXPECT_TRUE(std::isfinite(value));
}

// Covers both ends of the conversion: a source that can't be parsed, and a destination that can't
// be created.
TEST(UsdzConverter, ReportsUnreadableInputAndUnwritableDestination)
{
    st::TempDir dir;
    // The text begins with the four letters that open a real GLB, but no valid header follows
    // them.
    const QString broken = dir.writeFile(QStringLiteral("broken.glb"), "glTF garbage");
    const QString target = dir.filePath(QStringLiteral("out.usdz"));
    auto unreadable = USDZConverter::convert(broken, target);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_TRUE(unreadable.error().explanation().contains(QStringLiteral("can't be read")));
    EXPECT_FALSE(QFileInfo::exists(target));

    st::GltfFixture fixture;
    fixture.addScene({fixture.addNode("n", fixture.addMesh({st::unitCube()}))});
    const QString glb = dir.writeFile(QStringLiteral("model.glb"), fixture.glb());
    // A destination below a plain file: no folder can be made there, whatever the rights.
    auto unwritable = USDZConverter::convert(glb, glb + QStringLiteral("/out.usdz"));
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().title(), QStringLiteral("Export failed"));
    // The message gives the file name of the source without its folder. What follows the colon is
    // left open here, since it depends on the system.
    EXPECT_TRUE(unwritable.error().explanation().startsWith(QStringLiteral("USDZ conversion failed for model.glb: ")))
        << unwritable.error().explanation().toStdString();
    EXPECT_EQ(unwritable.error().suggestedFix(), QStringLiteral("Make sure the destination folder is writable, then export again."));
}

TEST(UsdzConverter, AFullDiskIsNamedAsTheCause)
{
    st::TempDir dir;
    QString whyNot;
    // A tiny file system of 256 KiB can be filled at once without touching the real disk. Mounting
    // may not be permitted where the tests run, and then the test is skipped with the reason.
    const auto disk = st::ScratchMount::mountTmpfs(dir.filePath(QStringLiteral("full")), 256 * 1024, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    st::GltfFixture fixture;
    fixture.addScene({fixture.addNode("n", fixture.addMesh({st::unitCube()}))});
    // The source goes into the ordinary temporary folder, outside the small file system, so
    // reading it works and just the writing runs out of space.
    const QString glb = dir.writeFile(QStringLiteral("model.glb"), fixture.glb());
    disk->fill();

    const QString target = disk->path() + QStringLiteral("/output.usdz");
    auto full = USDZConverter::convert(glb, target);
    ASSERT_FALSE(full.ok());
    const QString why = full.error().explanation();
    EXPECT_TRUE(why.startsWith(QStringLiteral("USDZ conversion failed for model.glb: "))) << why.toStdString();
    // This is the system's own text for ENOSPC, so the cause has to be passed on into the message
    // instead of being replaced by a general one.
    EXPECT_TRUE(why.contains(QStringLiteral("No space left on device"))) << why.toStdString();
    // A partly written or empty file at the destination would count as a failure too.
    EXPECT_FALSE(QFileInfo::exists(target));
}
