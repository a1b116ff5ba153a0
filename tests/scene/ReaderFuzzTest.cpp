/*
 * Feeds damaged models to the scene reader. One helper builds a small valid file for each of seven
 * format variants. The test writes each to a temporary folder, proves that it reads intact, then
 * overwrites it 150 times with a damaged copy and reads it again through SceneReader. A failed
 * read must carry an explanation that doesn't reveal the temporary folder's path.
 */
#include "GltfFixture.h"
#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "core/ZipWriter.h"
#include "scene/SceneReader.h"

#include <QImage>

#include <gtest/gtest.h>

#include <random>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;

namespace {

// One small well-formed file per format our own code parses.
std::vector<std::pair<QString, QByteArray>> seeds()
{
    // Two facets of 50 bytes follow the 80-byte header and the 4-byte count, so the file is 184
    // bytes long.
    QByteArray stl(80, ' ');
    append(stl, std::uint32_t(2));
    for (int t = 0; t < 2; ++t) {
        // The normal comes first, then the corners (0,0,0), (1,0,0) and (0,1,t). The last height
        // is 0 for one facet and 1 for the other.
        for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, float(t)})
            append(stl, v);
        append(stl, std::uint16_t(0));
    }
    const QByteArray asciiStl = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                                "endloop\nendfacet\nendsolid s\n";
    QByteArray ply = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                     "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                     "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // The comparisons serve as coordinates: vertex 0 is (0,0,0), vertex 1 is (1,0,0) and vertex 2
    // is (0,1,0).
    for (int v = 0; v < 3; ++v) {
        for (float c : {float(v == 1), float(v == 2), 0.0f})
            append(ply, c);
        for (int k = 0; k < 3; ++k)
            append(ply, std::uint8_t(100 + 40 * k));
    }
    // The header declares the list as "uchar int", so the corner count takes one byte and each
    // index four.
    append(ply, std::uint8_t(3));
    for (int i = 0; i < 3; ++i)
        append(ply, std::int32_t(i));
    const QByteArray asciiPly = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                                "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

    // Nothing writes m.mtl, so this seed must read without its material library. Negative indices
    // count back from the latest entry: with four vertices, -3, -1 and -2 mean vertices 2, 4 and
    // 3.
    const QByteArray obj = "mtllib m.mtl\nv 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nv 1 1 0 1 1 1\nvt 0 0\nvt 1 0\nvt 0 1\n"
                           "vn 0 0 1\ng sheet\nusemtl m\nf 1/1/1 2/2/1 3/3/1\nf -3//-1 -1//-1 -2//-1\n";

    st::GltfFixture gltf;
    st::FixturePrimitive triangle;
    triangle.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    triangle.uv0 = {0, 0, 1, 0, 0, 1};
    triangle.indices = {0, 1, 2};
    st::FixtureMaterial material;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::gray);
    material.baseColorTexture = gltf.addImage(image);
    triangle.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("t", gltf.addMesh({triangle}))});

    const QByteArray root = "#usda 1.0\n(\n    upAxis = \"Z\"\n)\ndef Xform \"Root\" (\n    prepend references = @parts/p.usda@</P>\n)\n{\n}\n";
    const QByteArray part = "#usda 1.0\ndef \"P\"\n{\n    def Mesh \"M\"\n    {\n        int[] faceVertexCounts = [3]\n"
                            "        int[] faceVertexIndices = [0, 1, 2]\n        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n    }\n}\n";
    namespace zip = sculptory::core::ZipWriter;
    // USDZ takes the archive's first file as its root layer, so root.usda must stay ahead of the
    // part it refers to.
    const QByteArray usdz = zip::archive({{QStringLiteral("root.usda"), root}, {QStringLiteral("parts/p.usda"), part}},
                                         zip::Packing::storedAligned64);
    return {{QStringLiteral("binary.stl"), stl}, {QStringLiteral("text.stl"), asciiStl}, {QStringLiteral("binary.ply"), ply},
            {QStringLiteral("text.ply"), asciiPly}, {QStringLiteral("model.obj"), obj}, {QStringLiteral("model.glb"), gltf.glb()}, {QStringLiteral("model.usdz"), usdz}};
}

} // namespace

// Byte flips, runs of 0xFF (inflated counts and offsets) and truncations of every seed, with
// a fixed seed: every result is a scene or an error with a sentence, never a crash or a
// read out of bounds (the sanitizer build checks the latter).
TEST(ReaderFuzz, MutatedFilesFailCleanlyOrRead)
{
    st::TempDir dir;
    // All seeds draw from this one generator, so adding a seed or an extra draw changes every
    // mutation that follows.
    std::mt19937 random(17);
    for (const auto& [name, original] : seeds()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        // A seed that failed even when intact would make its mutations prove nothing.
        ASSERT_TRUE(SceneReader::read(dir.writeFile(name, original)).ok());
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes = original;
            const int kind = round % 3;
            std::uniform_int_distribution<qsizetype> at(0, bytes.size() - 1);
            if (kind == 0) {
                for (int flips = 1 + round % 4; flips-- > 0;)
                    bytes[at(random)] = char(random() & 0xFF);
            } else if (kind == 1) {
                const qsizetype first = at(random);
                // The run stops at the end of the file: in 100 bytes, a start at 98 changes only
                // bytes 98 and 99.
                for (qsizetype i = first; i < std::min(bytes.size(), first + 4); ++i)
                    bytes[i] = char(0xFF);
            } else {
                // The new length is at most one less than the old and may be 0, so empty files are
                // tried too.
                bytes.truncate(at(random));
            }
            dir.writeFile(name, bytes);
            auto result = SceneReader::read(path);
            if (!result.ok()) {
                EXPECT_FALSE(result.error().explanation().isEmpty());
                EXPECT_FALSE(result.error().explanation().contains(dir.path()));
            }
        }
    }
}
