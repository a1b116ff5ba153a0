/*
 * Checks the texture stripper on GLB files that are put together in memory, some byte by byte and
 * some through the glTF fixture. Malformed containers must give a particular message, while valid
 * ones are stripped and then read back as raw chunks, as JSON, as a mesh or by the Khronos
 * validator. The helpers depend on the GLB layout: a 12-byte header, then chunks that each have an
 * 8-byte header, with the JSON chunk first when it is read back. strip() works on bytes in memory;
 * stripped() takes a path and leaves a new file, which the test has to remove.
 */
#include "export/GlbTextureStripper.h"

#include "mesh/BakedMesh.h"
#include "ExternalTools.h"
#include "scene/GltfFixture.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <nlohmann/json.hpp>

#include <cstring>

using namespace sculptory;
using namespace sculptory::testing;
using nlohmann::json;

namespace {

// Copies the bytes because a position inside a byte array need not be aligned for a 32-bit read.
// The value is taken in the host's byte order, which matches GLB on little-endian machines. The
// caller must make sure that four bytes exist at that position.
std::uint32_t u32At(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.constData() + at, 4);
    return value;
}

// A GLB from its parts: the header with `version`, then each chunk as given.
QByteArray glbOf(const std::vector<std::pair<std::uint32_t, QByteArray>>& chunks, std::uint32_t version = 2)
{
    QByteArray out;
    const auto u32 = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(0x46546C67);
    u32(version);
    u32(0); // the stored total is not examined
    // The length counts the data alone, without the 8 bytes of length and type. No padding is
    // added, so a caller that wants chunks aligned to 4 bytes must pad the data itself.
    for (const auto& [type, data] : chunks) {
        u32(std::uint32_t(data.size()));
        u32(type);
        out.append(data);
    }
    return out;
}

// Stored little-endian, these are the letters JSON, and the next constant is BIN followed by a
// zero byte.
constexpr std::uint32_t kJson = 0x4E4F534A;
constexpr std::uint32_t kBin = 0x004E4942;

// The JSON length is at byte 12 and its text at byte 20, after the 12-byte file header and the
// 8-byte chunk header. This holds only when the JSON chunk comes first. Padding spaces do no harm,
// as the parser skips whitespace.
json jsonOf(const QByteArray& glb)
{
    return json::parse(glb.mid(20, u32At(glb, 12)).toStdString());
}

// Success gives an empty string, which matches none of the expected messages, so input that is
// wrongly accepted fails the comparison.
QString stripError(const QByteArray& glb)
{
    const auto result = exporting::GlbTextureStripper::strip(glb);
    return result ? QString() : result.error().explanation();
}

// A textured quad: a base colour texture with a sampler and a texture transform, a normal
// map, an emissive strength, blending, and a second material without any PBR block.
QByteArray texturedGlb()
{
    GltfFixture gltf;
    QImage colour(16, 16, QImage::Format_RGBA8888);
    colour.fill(QColor(200, 30, 40));
    QImage normals(8, 8, QImage::Format_RGBA8888);
    normals.fill(QColor(128, 128, 255));
    FixtureMaterial material;
    material.name = "painted";
    material.doubleSided = true;
    material.baseColorFactor = {1.0, 1.0, 1.0, 0.5};
    material.baseColorTexture = gltf.addImage(colour, "colour");
    material.normalTexture = gltf.addImage(normals, "normals");
    material.emissiveFactor = {1.0, 0.5, 0.0};
    material.alphaMode = "BLEND";
    const int painted = gltf.addMaterial(material);
    const int plain = gltf.addMaterial(FixtureMaterial{});

    FixturePrimitive quad;
    quad.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    quad.uv0 = {0, 1, 1, 1, 1, 0, 0, 0};
    quad.indices = {0, 1, 2, 0, 2, 3};
    quad.material = painted;
    // Same geometry with the other material, so both materials are in use.
    FixturePrimitive other = quad;
    other.material = plain;
    gltf.addScene({gltf.addNode("quad", gltf.addMesh({quad, other}))});
    gltf.setDefaultScene(0);

    // The rest is patched straight into the JSON, after the materials and textures exist; index 0
    // is the painted material and the colour texture, which were added first.
    json& document = gltf.json();
    document["samplers"] = {{{"magFilter", 9728}}};
    document["textures"][0]["sampler"] = 0;
    document["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["extensions"] = {
        {"KHR_texture_transform", {{"scale", {2.0, 2.0}}}}};
    document["materials"][0]["extensions"] = {{"KHR_materials_emissive_strength", {{"emissiveStrength", 2.0}}}};
    // Without this block the stripper has to create the neutral values instead of overwriting old
    // ones.
    document["materials"][1].erase("pbrMetallicRoughness");
    document["extensionsUsed"] = {"KHR_texture_transform", "KHR_materials_emissive_strength"};
    return gltf.glb();
}

TEST(GlbTextureStripper, RejectsWhatIsNoBinaryGltf)
{
    struct Case {
        const char* name;
        QByteArray glb;
        const char* message;
    };
    const QByteArray objectJson = "{\"asset\":{\"version\":\"2.0\"}}";
    QByteArray runsPast = glbOf({{kJson, objectJson}});
    // Byte 12 is the low byte of the chunk length. The text has 27 bytes, so the chunk now claims
    // 28, one more than the file holds.
    runsPast[12] = char(objectJson.size() + 1);
    // An empty chunk list gives just the 12-byte header, so cutting it to 11 falls one byte short.
    // The bad magic differs from the right one only in its lower-case f.
    const Case cases[] = {
        {"11 bytes", glbOf({}).left(11), "GLB too small to be valid."},
        {"bad magic", QByteArray("glTf") + glbOf({{kJson, objectJson}}).mid(4), "Not a binary glTF (bad magic)."},
        {"no chunk", glbOf({}), "Could not read the glTF JSON chunk."},
        {"only a binary chunk", glbOf({{kBin, QByteArray(8, '\0')}}), "Could not read the glTF JSON chunk."},
        {"a chunk running past the end", runsPast, "Could not read the glTF JSON chunk."},
        {"JSON that is an array", glbOf({{kJson, "[1, 2]   "}}), "Could not read the glTF JSON chunk."},
        {"JSON that does not parse", glbOf({{kJson, "{\"asset\": "}}), "Could not read the glTF JSON chunk."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripError(c.glb), c.message);
    }
}

TEST(GlbTextureStripper, RewritesTheContainerWithSortedPaddedJson)
{
    // Version 1, an unknown chunk before the JSON (not copied), padding after it, and a
    // binary chunk after it (copied as it is).
    const QByteArray bin("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const QByteArray input = glbOf({{0x12345678, "skip"}, {kJson, "{\"b\":1,\"a\":{\"d\":[1],\"c\":true}}   "}, {kBin, bin}}, 1);
    const auto output = exporting::GlbTextureStripper::strip(input);
    ASSERT_TRUE(output);
    const QByteArray& glb = output.value();
    EXPECT_EQ(u32At(glb, 0), 0x46546C67u);
    EXPECT_EQ(u32At(glb, 4), 2u);
    // The input stored a total of 0, so this value must have been worked out anew.
    EXPECT_EQ(u32At(glb, 8), std::uint32_t(glb.size()));
    EXPECT_EQ(u32At(glb, 12) % 4, 0u);
    EXPECT_EQ(u32At(glb, 16), kJson);
    // Keys are sorted at both levels. The text is 30 bytes long, so two spaces bring it to 32, in
    // place of the three the input had.
    EXPECT_EQ(glb.mid(20, u32At(glb, 12)), "{\"a\":{\"c\":true,\"d\":[1]},\"b\":1}  ");
    // mid(12) cuts the file header off the expected bytes, leaving the binary chunk's own header
    // and data.
    EXPECT_EQ(glb.mid(20 + u32At(glb, 12)), glbOf({{kBin, bin}}).mid(12));
}

TEST(GlbTextureStripper, TurnsEveryMaterialIntoPlainGreyAndDropsTheImages)
{
    const QByteArray input = texturedGlb();
    const auto output = exporting::GlbTextureStripper::strip(input);
    ASSERT_TRUE(output);
    const json document = jsonOf(output.value());

    EXPECT_FALSE(document.contains("images"));
    EXPECT_FALSE(document.contains("textures"));
    EXPECT_FALSE(document.contains("samplers"));
    EXPECT_FALSE(document.contains("extensionsUsed")) << "the texture and material extensions went with them";
    ASSERT_EQ(document["materials"].size(), 2u);
    // Whole blocks are compared, so a leftover key such as baseColorTexture fails as well as a
    // wrong number.
    const json neutralPbr = {{"baseColorFactor", {0.82, 0.82, 0.85, 1.0}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.75}};
    for (const json& material : document["materials"]) {
        EXPECT_EQ(material["pbrMetallicRoughness"], neutralPbr);
        EXPECT_EQ(material["emissiveFactor"], json({0.0, 0.0, 0.0}));
        EXPECT_EQ(material["alphaMode"], "OPAQUE");
        EXPECT_FALSE(material.contains("normalTexture"));
        EXPECT_FALSE(material.contains("extensions"));
    }
    EXPECT_EQ(document["materials"][0]["name"], "painted");
    EXPECT_EQ(document["materials"][0]["doubleSided"], true);

    // The image bytes are gone from the binary chunk; the geometry reads back the same.
    const json original = jsonOf(input);
    // The two views that go are those of the colour picture and the normal map.
    EXPECT_EQ(document["bufferViews"].size(), original["bufferViews"].size() - 2);
    EXPECT_LT(output->size(), input.size() - 100);
    TempDir dir;
    const auto before = mesh::BakedMesh::load(dir.writeFile("in.glb", input));
    const auto after = mesh::BakedMesh::load(dir.writeFile("out.glb", output.value()));
    ASSERT_TRUE(before);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->indices, before->indices);
    // Must stop the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(after->vertices.size(), before->vertices.size());
    for (std::size_t i = 0; i < before->vertices.size(); ++i)
        EXPECT_EQ(std::tie(after->vertices[i].x, after->vertices[i].y, after->vertices[i].z),
                  std::tie(before->vertices[i].x, before->vertices[i].y, before->vertices[i].z));
}

TEST(GlbTextureStripper, TheKhronosValidatorFindsNoErrorInTheCopy)
{
    TempDir dir;
    const QString input = dir.writeFile("textured.glb", texturedGlb());
    // Establishes that the input has no errors, so that any found in the copy come from the
    // stripping.
    ASSERT_EQ(gltfValidatorErrors(input), "errors 0") << "the fixture itself is valid";

    const auto copy = exporting::GlbTextureStripper::stripped(input);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(copy.value()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // The copy lies in the system's temporary folder, outside dir, so it is removed by hand below.
    // The checks up to there are EXPECTs, which let the removal run even when one fails.
    EXPECT_TRUE(QRegularExpression("^geom-[0-9a-f]{8}\\.glb$").match(QFileInfo(copy.value()).fileName()).hasMatch());
    EXPECT_EQ(gltfValidatorErrors(copy.value()), "errors 0");
    QFile::remove(copy.value());

    const auto missing = exporting::GlbTextureStripper::stripped(dir.filePath("missing.glb"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().title(), "Export failed");
}

TEST(GlbTextureStripper, KeepsTheBinaryLayoutWhenAnExtensionMightAddressItByOffset)
{
    json document = jsonOf(texturedGlb());
    // Replaces the list with a name the stripper cannot know, which must make it keep each byte
    // offset as it was.
    document["extensionsUsed"] = {"EXT_example_offsets"};
    const QByteArray input = texturedGlb();
    // From here on `json` names these bytes and hides the JSON type, which is why the later
    // declarations use auto.
    const QByteArray json = QByteArray::fromStdString(document.dump());
    const qsizetype binStart = 20 + u32At(input, 12);
    // The outer % 4 turns a padding of 4 into 0: a length of 30 gets 2 spaces, one of 32 gets
    // none. The binary chunk is appended with its own header, and comes from a second build of the
    // fixture, so both builds must have the same layout.
    const QByteArray modified = glbOf({{kJson, json + QByteArray((4 - json.size() % 4) % 4, ' ')}}) + input.mid(binStart);
    const auto output = exporting::GlbTextureStripper::strip(modified);
    ASSERT_TRUE(output);
    const auto stripped = jsonOf(output.value());
    EXPECT_EQ(stripped["bufferViews"], document["bufferViews"]);
    // The extra 8 skips the binary chunk's header, so that view offsets count from the start of
    // the data.
    const QByteArray bin = output->mid(20 + u32At(output.value(), 12) + 8);
    EXPECT_EQ(bin.size(), input.size() - binStart - 8);
    // Every image view now holds zeros.
    for (const auto& image : document["images"]) {
        const auto& view = document["bufferViews"][image["bufferView"].get<int>()];
        const QByteArray bytes = bin.mid(view["byteOffset"].get<qsizetype>(), view["byteLength"].get<qsizetype>());
        EXPECT_EQ(bytes, QByteArray(bytes.size(), '\0'));
    }
}

} // namespace
