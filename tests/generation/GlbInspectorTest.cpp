/*
 * Builds small binary glTF files in a temporary folder and checks what GlbInspector reads back:
 * the triangle count, whether there is a texture, its largest side and the combined stats. Some
 * files hold a JSON chunk assembled here byte by byte, so a test can choose odd metadata freely;
 * the others come from makeGlb and are then cut or overwritten in place. A count that cannot be
 * worked out is expected as an empty optional, not as zero.
 */
#include "generation/GlbInspector.h"

#include "generation/GenerationTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QImage>
#include <QtEndian>

namespace sculptory::generation {
namespace {

using gentest::makeGlb;
using testing::TempDir;

// GLB stores its integers in little-endian order, so the bytes are written in that order whatever
// the host uses.
QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A GLB holding only a JSON chunk.
QByteArray jsonOnlyGlb(const nlohmann::json& document)
{
    QByteArray text = QByteArray::fromStdString(document.dump());
    // Chunks must end on a 4-byte boundary, and JSON is padded with spaces because a parser skips
    // them. Both lengths below count the padding, so it has to be added first: 41 bytes of text
    // become 44, and the total becomes 64.
    while (text.size() % 4)
        text.append(' ');
    // The 20 bytes are the 12-byte file header (magic, version, total length) and the 8-byte chunk
    // header (length, type).
    return "glTF" + u32(2) + u32(quint32(20 + text.size())) + u32(quint32(text.size())) + u32(0x4E4F534A) + text;
}

TEST(GlbInspectorTest, CountsTrianglesFromIndicesOrPositions)
{
    TempDir dir;
    struct Case {
        const char* name;
        nlohmann::json document;
        std::optional<std::int64_t> triangles;
    };
    // Accessor 0 gives 3000 / 3 = 1000 triangles. Accessor 1 gives 5 / 3 = 1, the two left-over
    // vertices being dropped. Index 7, used below, names no accessor.
    const nlohmann::json accessors = {{{"count", 3000}}, {{"count", 5}}};
    const Case cases[] = {
        {"indexed", {{"accessors", accessors}, {"meshes", {{{"primitives", {{{"indices", 0}}}}}}}}, 1000},
        {"positions only",
         {{"accessors", accessors}, {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 1}}}}}}}}}},
         1},
        {"missing index accessor falls back to positions",
         {{"accessors", accessors},
          {"meshes", {{{"primitives", {{{"indices", 7}, {"attributes", {{"POSITION", 1}}}}}}}}}},
         1},
        {"lines only", {{"accessors", accessors}, {"meshes", {{{"primitives", {{{"indices", 0}, {"mode", 1}}}}}}}},
         std::nullopt},
        {"explicit triangles and two meshes",
         {{"accessors", accessors},
          {"meshes", {{{"primitives", {{{"indices", 0}, {"mode", 4}}}}}, {{"primitives", {{{"indices", 0}}}}}}}},
         2000},
        {"no meshes", {{"accessors", accessors}}, std::nullopt},
        {"accessors not objects", {{"accessors", {1, 2}}, {"meshes", {{{"primitives", {{{"indices", 0}}}}}}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These files have no binary chunk, so the counts can come from the accessors' metadata
        // alone.
        const QString path = dir.writeFile(QString::fromLatin1(c.name) + ".glb", jsonOnlyGlb(c.document));
        EXPECT_EQ(GlbInspector::triangleCount(path), c.triangles);
    }
}

TEST(GlbInspectorTest, RejectsWhatIsNoGlbWithoutReadingOn)
{
    TempDir dir;
    const QByteArray good = makeGlb(4);
    // The undamaged file is counted first, so that the empty results below are down to the damage.
    EXPECT_EQ(GlbInspector::triangleCount(dir.writeFile("good.glb", good)), 4);
    EXPECT_EQ(GlbInspector::triangleCount(dir.writeFile("text.gltf", "{\"asset\":{}}")), std::nullopt);
    EXPECT_EQ(GlbInspector::triangleCount(dir.filePath("missing.glb")), std::nullopt);
    QByteArray zeroLength = good;
    // Offset 12 is the JSON chunk's length field, straight after the file header.
    qToLittleEndian<quint32>(0, zeroLength.data() + 12);
    EXPECT_EQ(GlbInspector::triangleCount(dir.writeFile("zero.glb", zeroLength)), std::nullopt);
    QByteArray tooLong = good;
    // The largest signed 32-bit value claims far more bytes than the file holds; the length must
    // be checked against the file before it is used.
    qToLittleEndian<quint32>(0x7FFFFFFF, tooLong.data() + 12);
    EXPECT_EQ(GlbInspector::triangleCount(dir.writeFile("long.glb", tooLong)), std::nullopt);
    // Every cut inside the header or the JSON chunk gives no count and never a crash.
    const int jsonEnd = 20 + int(qFromLittleEndian<quint32>(good.constData() + 12));
    // Length 0 is an empty file. The loop stops before jsonEnd, because from there on the whole
    // JSON chunk is present and a count is possible.
    for (int length = 0; length < jsonEnd; ++length) {
        const QString path = dir.writeFile("cut.glb", good.left(length));
        EXPECT_EQ(GlbInspector::triangleCount(path), std::nullopt) << length;
        EXPECT_FALSE(GlbInspector::hasTexture(path)) << length;
    }
}

TEST(GlbInspectorTest, ReportsTheRealLargestTextureSide)
{
    TempDir dir;
    const QString textured = dir.writeFile("textured.glb", makeGlb(10, 300));
    EXPECT_TRUE(GlbInspector::hasTexture(textured));
    EXPECT_EQ(GlbInspector::largestTextureSide(textured), 300);
    const auto stats = GlbInspector::stats(textured, core::GenerationPreset::quality);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->triangles, 10);
    EXPECT_EQ(stats->textureSize, 300); // not the preset's 2048
    EXPECT_EQ(stats->fileSizeBytes, QFileInfo(textured).size());

    const QString plain = dir.writeFile("plain.glb", makeGlb(10));
    EXPECT_FALSE(GlbInspector::hasTexture(plain));
    // Without a texture the side is 0; the preset's side stands in only where a texture exists but
    // cannot be measured.
    EXPECT_EQ(GlbInspector::stats(plain, core::GenerationPreset::quality)->textureSize, 0);

    // A texture whose picture cannot be read falls back to the preset's side.
    const nlohmann::json textureOnly = {{"accessors", {{{"count", 3}}}},
                                        {"meshes", {{{"primitives", {{{"indices", 0}}}}}}},
                                        {"images", nlohmann::json::array()},
                                        {"textures", {{{"source", 0}}}}};
    const QString unknown = dir.writeFile("unknown.glb", jsonOnlyGlb(textureOnly));
    // The texture's source 0 points into an empty images list, so the answer here rests on the
    // textures entry and not on a readable picture.
    EXPECT_TRUE(GlbInspector::hasTexture(unknown));
    EXPECT_EQ(GlbInspector::stats(unknown, core::GenerationPreset::fast)->textureSize, 1024);
    EXPECT_EQ(GlbInspector::stats(unknown, core::GenerationPreset::balanced)->textureSize, 2048);

    // An image beside the model is read by its file name only, never by a path that leaves
    // the model's folder.
    QImage side(640, 200, QImage::Format_RGB32);
    side.fill(Qt::blue);
    side.save(dir.filePath("albedo.png"));
    nlohmann::json external = textureOnly;
    external["images"] = {{{"uri", "../../elsewhere/albedo.png"}}};
    // The larger of 640 and 200 is expected. It can only come from the picture saved beside the
    // model, since the test creates nothing at the path the uri spells out.
    EXPECT_EQ(GlbInspector::largestTextureSide(dir.writeFile("external.glb", jsonOnlyGlb(external))), 640);
}

} // namespace
} // namespace sculptory::generation
