/*
 * Exercises the reader of binary USD layers, known as crates, from its integer decoding up to
 * whole prim trees. Fixtures are loaded into memory, parsed by Crate::read into the same
 * Usda::Layer structures that serve the text form, and then searched with find() and numbers().
 * Other tests patch bytes in a copy of a fixture and expect either a refusal with a message or a
 * layer equal to the untouched one. Crate::read reports failure through an empty result and an
 * error string, while the decoding functions called directly throw Crate::Damaged. The patching
 * relies on crate words being little-endian, like the host's own.
 */
#include "scene/detail/CrateCoding.h"
#include "scene/detail/CrateFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <numeric>
#include <random>

using namespace sculptory::scene::detail;

namespace {

// A file that cannot be opened yields an empty string. Tests that patch the bytes assert against
// that first, since they index into the result.
std::string fixture(const QString& name)
{
    QFile file(sculptory::testing::fixturePath(QStringLiteral("scene/usdc/")) + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The size is passed explicitly because crate data contain zero bytes, at which a plain C
    // string would end.
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A function that returns a value cannot use the ASSERT macros, so a failed read is recorded with
// EXPECT and an empty layer is returned; callers notice it when find() gives null. When summary is
// given, Crate::read fills it with the file's section counts.
Usda::Layer layerOf(const QString& name, Crate::Summary* summary = nullptr)
{
    std::string error;
    auto layer = Crate::read(fixture(name), &error, summary);
    EXPECT_TRUE(layer) << name.toStdString() << ": " << error;
    return layer ? std::move(*layer) : Usda::Layer{};
}

// Walks one path element per call. For "/Root/Cube" the slash at index 5 makes head "Root", and
// the search goes on in its children with "/Cube". The path has to start with a slash. The result
// points into the given prims, so the layer has to be kept in a variable while it is used.
const Usda::Prim* find(const std::vector<Usda::Prim>& prims, const std::string& path)
{
    const auto slash = path.find('/', 1);
    const std::string head = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    for (const Usda::Prim& prim : prims)
        if (prim.name == head)
            return slash == std::string::npos ? &prim : find(prim.children, path.substr(slash));
    return nullptr;
}

// Flattens vectors, matrices and arrays into one list of doubles, so that a single comparison
// serves them all. A missing property and one without a value both give an empty list.
std::vector<double> numbers(const Usda::Prim& prim, const std::string& property)
{
    const auto found = prim.properties.find(property);
    return found == prim.properties.end() || !found->second.value ? std::vector<double>{}
                                                                     : found->second.value->flatNumbers();
}

// Declared ahead because a test uses it before its definition further down. Both unnamed
// namespaces in a source file are the same one, so the two match.
void expectSameLayer(const Usda::Layer& a, const Usda::Layer& b);

} // namespace

TEST(UsdcCoding, DecodesBothIntegerVariantsOfTheWorkedExamples)
{
    // The lengths 13 and 20 are spelled out because the literals contain zero bytes, where
    // construction from a bare pointer would stop.
    const std::string encoded32("\x01\x00\x00\x00\xC1\x11\x7B\xA0\x86\x01\x00\x00\x00", 13);
    EXPECT_EQ(Crate::decodeInts32(encoded32, 7), (std::vector<std::int32_t>{123, 124, 125, 100125, 100125, 100126, 100126}));
    const std::string encoded64("\0\0\0\0\0\0\0\0\x81\x02\x05\x00\x6B\x11\x01\x00\x8D\xEE\xFE\xFF", 20);
    EXPECT_EQ(Crate::decodeInts64(encoded64, 5), (std::vector<std::int64_t>{5, 5, 5, 70000, -3}));
    // The first 8 of the 13 bytes cannot supply seven integers, and the full 13 cannot supply
    // 1000. Both have to end in an exception and not in a read past the buffer.
    EXPECT_THROW(Crate::decodeInts32(encoded32.substr(0, 8), 7), Crate::Damaged);
    EXPECT_THROW(Crate::decodeInts32(encoded32, 1000), Crate::Damaged);
    // A size no LZ4 block of this length can reach is refused before anything is allocated.
    EXPECT_THROW(Crate::decompress(std::string("\0\x10", 2), 1ull << 40), Crate::Damaged);
}

// Compares the number of entries in each structural section with known counts, so a section that
// is decoded too short or too long is caught even if the prims still look right.
TEST(UsdcCrate, StructuralSectionsOfEveryFixture)
{
    struct Row { const char* file; int minor, patch; std::uint64_t tokens, strings, fields, fieldSets, paths, specs; };
    // The rows under versions/ repeat the counts of the fixture they are named after: an older
    // file version stores the same content differently but holds the same number of entries.
    const Row rows[] = {
        {"01_cube_normals_st.usdc", 8, 0, 55, 1, 42, 74, 20, 20},
        {"02_subsets_indexed_st.usdc", 8, 0, 61, 1, 48, 99, 35, 35},
        {"03_xform_hierarchy.usdc", 8, 0, 44, 1, 47, 103, 49, 49},
        {"04_display_color.usdc", 8, 0, 40, 1, 37, 70, 23, 23},
        {"05_big_grid.usdc", 8, 0, 41, 1, 32, 54, 14, 14},
        {"06_zup_centimeters.usdc", 8, 0, 40, 4, 30, 57, 19, 19},
        {"07_textured_pbr.usdc", 8, 0, 87, 1, 67, 137, 44, 44},
        {"08_ngons_uvmap.usdc", 8, 0, 68, 1, 51, 104, 30, 30},
        {"09_value_types.usdc", 8, 0, 123, 14, 97, 164, 53, 53},
        {"10_timecode_v090.usdc", 9, 0, 21, 1, 15, 23, 7, 7},
        {"versions/01_cube_normals_st@0.9.0.usdc", 9, 0, 55, 1, 42, 74, 20, 20},
        {"versions/03_xform_hierarchy@0.0.1.usdc", 0, 1, 44, 1, 47, 103, 49, 49},
        {"versions/03_xform_hierarchy@0.1.0.usdc", 1, 0, 44, 1, 47, 103, 49, 49},
        {"versions/05_big_grid@0.4.0.usdc", 4, 0, 41, 1, 32, 54, 14, 14},
        {"versions/05_big_grid@0.5.0.usdc", 5, 0, 41, 1, 32, 54, 14, 14},
        {"versions/05_big_grid@0.6.0.usdc", 6, 0, 41, 1, 32, 54, 14, 14},
        {"versions/05_big_grid@0.7.0.usdc", 7, 0, 41, 1, 32, 54, 14, 14},
        {"versions/07_textured_pbr@0.4.0.usdc", 4, 0, 87, 1, 67, 137, 44, 44},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        Crate::Summary s;
        // The layer itself is dropped here; only the counts written to s matter. A failed read is
        // still reported inside layerOf().
        layerOf(QString::fromLatin1(row.file), &s);
        EXPECT_EQ(s.minor, row.minor);
        EXPECT_EQ(s.patch, row.patch);
        EXPECT_EQ(s.tokens, row.tokens);
        EXPECT_EQ(s.strings, row.strings);
        EXPECT_EQ(s.fields, row.fields);
        EXPECT_EQ(s.fieldSetEntries, row.fieldSets);
        EXPECT_EQ(s.paths, row.paths);
        EXPECT_EQ(s.specs, row.specs);
    }
}

TEST(UsdcCrate, MeshFactsOfTheFixtures)
{
    // points counts triples, while coordSum adds up all their coordinates. For the cube, each of
    // the points 0 to 7 is used by three faces, so its 24 indices add up to 28 * 3 = 84. The sums
    // catch errors in the middle of an array that the first and last point would not show.
    struct Row { const char* file; const char* mesh; std::size_t points; std::size_t indices; double indexSum; double coordSum;
                 std::vector<double> first, last; };
    const Row rows[] = {
        {"01_cube_normals_st.usdc", "/Root/Cube", 8, 24, 84, 0, {-0.5, -0.5, 0.5}, {0.5, -0.5, -0.5}},
        {"02_subsets_indexed_st.usdc", "/Plane", 9, 16, 64, 0, {-1, 0, 1}, {1, 0, -1}},
        {"03_xform_hierarchy.usdc", "/World/Pivot/Tri", 3, 3, 3, 2, {0, 0, 0}, {0, 1, 0}},
        {"04_display_color.usdc", "/Geom/Uniform", 4, 6, 8, 4, {0, 0, 0}, {0, 1, 0}},
        {"06_zup_centimeters.usdc", "/Model/Box", 8, 24, 84, 400, {-50, -50, 0}, {-50, 50, 100}},
        {"07_textured_pbr.usdc", "/Root/Quad", 4, 4, 6, 0, {-1, -1, 0}, {-1, 1, 0}},
        {"08_ngons_uvmap.usdc", "/Root/Ngons", 12, 12, 66, 41, {0, 0, 0}, {3.5, 0.5, 0}},
        {"10_timecode_v090.usdc", "/T", 3, 3, 3, 2, {0, 0, 0}, {0, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const Usda::Layer layer = layerOf(QString::fromLatin1(row.file));
        const Usda::Prim* mesh = find(layer.prims, row.mesh);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->typeName, "Mesh");
        EXPECT_EQ(mesh->specifier, "def");
        const auto points = numbers(*mesh, "points");
        // Stops the test on a wrong size, because the iterators three steps from either end are
        // only valid if the list has at least three values.
        ASSERT_EQ(points.size(), row.points * 3);
        EXPECT_EQ(std::vector<double>(points.begin(), points.begin() + 3), row.first);
        EXPECT_EQ(std::vector<double>(points.end() - 3, points.end()), row.last);
        EXPECT_DOUBLE_EQ(std::accumulate(points.begin(), points.end(), 0.0), row.coordSum);
        const auto indices = numbers(*mesh, "faceVertexIndices");
        EXPECT_EQ(indices.size(), row.indices);
        EXPECT_DOUBLE_EQ(std::accumulate(indices.begin(), indices.end(), 0.0), row.indexSum);
    }

    // Not part of the table above; here only the stage's up axis is read.
    const Usda::Layer big = layerOf(QStringLiteral("05_big_grid.usdc"));
    EXPECT_EQ(big.metadata.at("upAxis").text, "Y");
    const Usda::Layer cube = layerOf(QStringLiteral("01_cube_normals_st.usdc"));
    EXPECT_EQ(cube.metadata.at("defaultPrim").text, "Root");
    const Usda::Prim* root = find(cube.prims, "/Root");
    ASSERT_TRUE(root);
    // The children have to come in the order of the file, as the indexed checks that follow rely
    // on it.
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0].name, "Cube");
    EXPECT_EQ(root->children[1].name, "Looks");
    const Usda::Prim* box = find(cube.prims, "/Root/Cube");
    // Relationship targets are kept as absolute paths in targets, not in the property's value.
    EXPECT_EQ(box->properties.at("material:binding").targets, std::vector<std::string>{"/Root/Looks/Grey"});
    EXPECT_EQ(box->properties.at("normals").metadata.at("interpolation").text, "faceVarying");
    const Usda::Prim* grey = find(cube.prims, "/Root/Looks/Grey");
    // An attribute connection is stored in targets as well, with the property's name after the
    // dot.
    EXPECT_EQ(grey->properties.at("outputs:surface").targets,
              std::vector<std::string>{"/Root/Looks/Grey/PBR.outputs:surface"});
    const Usda::Prim* pbr = find(cube.prims, "/Root/Looks/Grey/PBR");
    // 0.5 and 0.375 have exact binary forms, so comparing for equality holds even if they were
    // stored with less precision than a double.
    EXPECT_EQ(numbers(*pbr, "inputs:diffuseColor"), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(numbers(*pbr, "inputs:roughness"), std::vector<double>{0.375});
}

// One prim carries a property for each value type, and comparing the flattened numbers shows both
// the decoding and the order of the components.
TEST(UsdcCrate, ValueTypesAndTransforms)
{
    const Usda::Layer zoo = layerOf(QStringLiteral("09_value_types.usdc"));
    const Usda::Prim* prim = find(zoo.prims, "/Zoo");
    ASSERT_TRUE(prim);
    struct Row { const char* property; std::vector<double> value; };
    // Booleans read as 1 and 0. Matrices come row by row, so the translation 5, 6, 7 of m4a stands
    // in the last row. 0.5 is exact as a float and 0.1 is not, which makes dInexact fail if it
    // loses double precision. i64big exceeds 32 bits, and u64 exceeds 2 to the 53rd, so it is
    // compared as the nearest double.
    const Row rows[] = {
        {"b", {1}}, {"ba", {1, 0, 1}}, {"i", {-7}}, {"ui", {4000000000.0}}, {"uc", {200}}, {"h", {1.5}},
        {"h2", {0.5, 1.5}}, {"h2int", {1, 2}}, {"h3", {0.5, 1, 2}}, {"h3int", {1, 2, 3}}, {"ha", {0.5, 1.5}},
        {"i3", {1, 2, 3}}, {"i3big", {100000, 2, 3}}, {"i64big", {9000000000.0}}, {"i64small", {-5}},
        {"f2", {1, -2}}, {"f2big", {1000, 2}}, {"d4", {1.25, 2, 3, 4}}, {"dExact", {0.5}}, {"dInexact", {0.1}},
        {"u64small", {7}}, {"u64", {12345678901234567890.0}}, {"m2", {1, 2, 3, 4}},
        {"m3", {2, 0, 0, 0, 2, 0, 0, 0, 2}}, {"m4a", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
        {"qf", {0.5, 0.5, 0.5, 0.5}}, {"qh", {0, 1, 0, 0}}, {"qfa", {1, 0, 0, 0, 0, 0, 0, 1}}, {"emptyInts", {}},
        {"dblInts", {-20, -17, -14, -11, -8, -5, -2, 1, 4, 7, 10, 13, 16, 19, 22, 25}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        EXPECT_EQ(numbers(*prim, row.property), row.value);
    }
    // Arrays with few distinct values; the size is asserted before single elements are picked.
    const auto lut = numbers(*prim, "dblLut");
    ASSERT_EQ(lut.size(), 20u);
    EXPECT_EQ(lut[0], 0.1);
    EXPECT_EQ(lut[19], 0.7);
    const auto halfLut = numbers(*prim, "halfLut");
    ASSERT_EQ(halfLut.size(), 24u);
    EXPECT_EQ((std::vector<double>(halfLut.begin(), halfLut.begin() + 3)), (std::vector<double>{0.25, -0.5, 0.75}));
    const auto uints = numbers(*prim, "uints");
    ASSERT_EQ(uints.size(), 16u);
    // Both ends lie above the signed 32-bit limit of 2147483647. Read as signed, 4000000000 would
    // come out as -294967296.
    EXPECT_EQ(uints.front(), 4000000000.0);
    EXPECT_EQ(uints.back(), 3999985000.0);
    const auto u64s = numbers(*prim, "u64s");
    ASSERT_EQ(u64s.size(), 17u);
    // Above the signed 64-bit limit of about 9.22e18, so this too has to stay unsigned until it
    // becomes a double.
    EXPECT_EQ(u64s.front(), 18000000000000000000.0);
    EXPECT_EQ(prim->properties.at("s").value->text, "hello");
    EXPECT_EQ(prim->properties.at("t").value->text, "world");
    EXPECT_EQ(prim->properties.at("a").value->text, "maps/a.png");
    ASSERT_EQ(prim->properties.at("aa").value->items.size(), 2u);
    EXPECT_EQ(prim->properties.at("aa").value->items[1].text, "two.png");
    ASSERT_EQ(prim->properties.at("ta").value->items.size(), 3u);
    EXPECT_EQ(prim->properties.at("sa").value->items[0].text, "x");
    // A target may name a property as well as a prim: /Zoo.i is the attribute i on /Zoo.
    EXPECT_EQ(prim->properties.at("two").targets, (std::vector<std::string>{"/Zoo", "/Zoo.i"}));
    EXPECT_EQ(prim->properties.at("connected").targets, (std::vector<std::string>{"/Zoo.f", "/Zoo.h"}));
    // at() throws for a name that is not there, so this shows that the property exists and merely
    // has no value.
    EXPECT_FALSE(prim->properties.at("blocked").value);

    const Usda::Layer timed = layerOf(QStringLiteral("10_timecode_v090.usdc"));
    // Time codes flatten to plain doubles like other numbers.
    EXPECT_EQ(numbers(*find(timed.prims, "/T"), "tc"), std::vector<double>{12.5});
    EXPECT_EQ(numbers(*find(timed.prims, "/T"), "tca"), (std::vector<double>{1, 2.5}));

    const Usda::Layer world = layerOf(QStringLiteral("03_xform_hierarchy.usdc"));
    const Usda::Prim* top = find(world.prims, "/World");
    EXPECT_EQ(numbers(*top, "xformOp:translate"), (std::vector<double>{10, 0, 0}));
    EXPECT_EQ(numbers(*top, "xformOp:rotateXYZ"), (std::vector<double>{0, 0, 90}));
    const Usda::Prim* orient = find(world.prims, "/World/Orient");
    const auto q = numbers(*orient, "xformOp:orient");
    ASSERT_EQ(q.size(), 4u);
    EXPECT_NEAR(q[0], 0.806226, 1e-6); // real part first, as in the text form
    EXPECT_NEAR(q[3], 0.5, 1e-6);
    EXPECT_EQ(numbers(*find(world.prims, "/World/Diag"), "xformOp:transform"),
              (std::vector<double>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
    // As in m4a, the translation (0.5, 1.5, -2.25) fills the first three places of the last row.
    EXPECT_EQ(numbers(*find(world.prims, "/World/Matrix"), "xformOp:transform"),
              (std::vector<double>{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0.5, 1.5, -2.25, 1}));
    const auto order = find(world.prims, "/World/Pivot")->properties.at("xformOpOrder").value;
    ASSERT_TRUE(order);
    ASSERT_EQ(order->items.size(), 5u);
    // The !invert! prefix stays part of the token, so whoever applies the order can still tell the
    // inverse pivot step from the plain one.
    EXPECT_EQ(order->items[4].text, "!invert!xformOp:translate:pivot");
}

TEST(UsdcCrate, DictionariesAndTokenListOps)
{
    // customData = {answer: 42, ds: [1.5, 2.5], inner: {t: "tok"}, note: "dict"} on /Zoo.
    const Usda::Layer zoo = layerOf(QStringLiteral("09_value_types.usdc"));
    const Usda::Prim* prim = find(zoo.prims, "/Zoo");
    ASSERT_TRUE(prim);
    ASSERT_TRUE(prim->metadata.count("customData"));
    const Usda::Value& data = prim->metadata.at("customData");
    ASSERT_EQ(data.kind, Usda::Value::Kind::dictionary);
    // keys and items run in parallel: items[i] is the value of keys[i]. Comparing the full key
    // list first makes the indexed checks below meaningful.
    ASSERT_EQ(data.keys, (std::vector<std::string>{"answer", "ds", "inner", "note"}));
    EXPECT_EQ(data.items[0].flatNumbers(), std::vector<double>{42});
    EXPECT_EQ(data.items[1].flatNumbers(), (std::vector<double>{1.5, 2.5}));
    // A nested dictionary has the same shape as the outer one, with its own keys and items.
    ASSERT_EQ(data.items[2].kind, Usda::Value::Kind::dictionary);
    EXPECT_EQ(data.items[2].keys, std::vector<std::string>{"t"});
    EXPECT_EQ(data.items[2].items.at(0).text, "tok");
    EXPECT_EQ(data.items[3].text, "dict");

    // Layer metadata: customLayerData = {creator: "crate fixture generator", revision: 6}.
    const Usda::Layer zUp = layerOf(QStringLiteral("06_zup_centimeters.usdc"));
    ASSERT_TRUE(zUp.metadata.count("customLayerData"));
    const Usda::Value& layerData = zUp.metadata.at("customLayerData");
    ASSERT_EQ(layerData.keys, (std::vector<std::string>{"creator", "revision"}));
    EXPECT_EQ(layerData.items[0].text, "crate fixture generator");
    EXPECT_EQ(layerData.items[1].flatNumbers(), std::vector<double>{6});

    // apiSchemas is a token list op.
    const Usda::Layer cube = layerOf(QStringLiteral("01_cube_normals_st.usdc"));
    // The list op is expected as a plain list of items, each of kind token, with the schema's name
    // as its text.
    const Usda::Prim* mesh = find(cube.prims, "/Root/Cube");
    ASSERT_TRUE(mesh && mesh->metadata.count("apiSchemas"));
    const Usda::Value& schemas = mesh->metadata.at("apiSchemas");
    ASSERT_EQ(schemas.items.size(), 1u);
    EXPECT_EQ(schemas.items[0].kind, Usda::Value::Kind::token);
    EXPECT_EQ(schemas.items[0].text, "MaterialBindingAPI");
}

TEST(UsdcCrate, DictionariesThatReferToThemselvesAreRefused)
{
    // Fixture 09's customData holds the dictionary {t: "tok"}; its ValueRep lies raw in the
    // value data (type 31 in bits 48..55, an offset payload pointing at a one-entry table).
    const std::string original = fixture(QStringLiteral("09_value_types.usdc"));
    ASSERT_FALSE(original.empty());
    std::size_t repAt = std::string::npos;
    std::uint64_t payload = 0;
    // Searches byte by byte, since the word need not be aligned; memcpy avoids a misaligned read.
    // Requiring the top 16 bits to be exactly 31 means that the flag bits above the type are
    // clear. The count of one entry then singles out the inner dictionary, because customData
    // itself has four.
    for (std::size_t at = 0; at + 8 <= original.size() && repAt == std::string::npos; ++at) {
        std::uint64_t rep;
        std::memcpy(&rep, original.data() + at, 8);
        const std::uint64_t offset = rep & 0xFFFFFFFFFFFFull;
        std::uint64_t entries = 0;
        // The bounds check comes before the copy, as most words met in the scan are no offsets at
        // all and could point outside the file.
        if ((rep >> 48) == 31 && offset > 0 && offset + 8 < original.size())
            std::memcpy(&entries, original.data() + offset, 8);
        if (entries == 1) {
            repAt = at;
            payload = offset;
        }
    }
    ASSERT_NE(repAt, std::string::npos);
    // The table starts with an 8-byte count and a 4-byte key, followed by a jump measured from its
    // own position to the value's ValueRep. With a table at 1000, the jump lies at 1012, and a
    // jump of 8 leads to 1020.
    const std::size_t jumpAt = std::size_t(payload) + 8 + 4;
    std::int64_t jump;
    std::memcpy(&jump, original.data() + jumpAt, 8);
    const std::size_t nestedRep = jumpAt + std::size_t(jump);

    std::string looping = original; // the entry's value is its own dictionary again
    // The inner value now leads back to the table that holds it, so a reader following it without
    // a limit would never finish.
    std::memcpy(looping.data() + nestedRep, original.data() + repAt, 8);
    std::string outside = original; // the entry's value lies past the end of the file
    // Twice the file size, counted from a position inside the file, is sure to end beyond it.
    const std::int64_t far = std::int64_t(original.size()) * 2;
    std::memcpy(outside.data() + jumpAt, &far, 8);
    for (const std::string* bytes : {&looping, &outside}) {
        std::string error;
        EXPECT_FALSE(Crate::read(*bytes, &error));
        EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    }
}

TEST(UsdcCrate, ASpecifierOutsideItsThreeValuesIsRefused)
{
    // In a 0.1.0 file the field values lie uncompressed; every prim of the fixture shares one
    // "specifier" field: an inlined Specifier (type 42) of value 0, def.
    const std::string original = fixture(QStringLiteral("versions/03_xform_hierarchy@0.1.0.usdc"));
    ASSERT_FALSE(original.empty());
    // Builds a ValueRep that carries its value in itself: bit 62 marks it as inlined, the type
    // starts at bit 48 and the payload fills the bits below. inlined(42, 1) gives
    // 0x402A000000000001. The payload has to stay under 48 bits or it would spill into the type.
    const auto inlined = [](std::uint64_t type, std::uint64_t payload) {
        return (std::uint64_t(1) << 62) | (type << 48) | payload;
    };
    const std::uint64_t def = inlined(42, 0);
    const auto at = original.find(std::string(reinterpret_cast<const char*>(&def), 8));
    ASSERT_NE(at, std::string::npos);
    // Makes sure that the unpatched file reads, so the refusals below come from the patched word
    // alone. It also shows that the error pointer may be null.
    ASSERT_TRUE(Crate::read(original, nullptr));

    struct Case {
        const char* name;
        std::uint64_t rep;
    };
    // The first two have the right type with a number that names no specifier; the others have a
    // different type. The NaN and 1e30 cases matter because turning them into an int without a
    // check is undefined behaviour.
    const Case cases[] = {
        {"4.19e9, far outside an int", inlined(42, 4'190'000'000u)},
        {"3, no specifier", inlined(42, 3)},
        {"a float NaN", inlined(8, 0x7FC00000u)},
        {"a float of 1e30", inlined(8, 0x7149F2CAu)},
        {"a token", inlined(11, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = original;
        std::memcpy(bytes.data() + at, &c.rep, 8);
        std::string error;
        EXPECT_FALSE(Crate::read(bytes, &error));
        // The whole message is compared, so a refusal for some unrelated reason does not pass.
        EXPECT_EQ(error, "is damaged (a prim's specifier is none of def, over and class)");
    }
    // The other two values read as what they are.
    for (const auto& [value, word] : {std::pair<std::uint64_t, const char*>{1, "over"}, {2, "class"}}) {
        // Since the prims share this one field, a single patched word changes the specifier of
        // them all, and looking at the first prim is enough.
        std::string bytes = original;
        const std::uint64_t rep = inlined(42, value);
        std::memcpy(bytes.data() + at, &rep, 8);
        const auto layer = Crate::read(bytes, nullptr);
        ASSERT_TRUE(layer);
        ASSERT_FALSE(layer->prims.empty());
        EXPECT_EQ(layer->prims.front().specifier, word);
    }
}

TEST(UsdcCrate, UnknownSectionsAndValueTypesAreSkipped)
{
    // A section of a name we do not know, listed first in a new table of contents.
    const std::string cube = fixture(QStringLiteral("01_cube_normals_st.usdc"));
    ASSERT_FALSE(cube.empty());
    // Byte 16 of the header holds the offset of the table of contents, which is an 8-byte section
    // count followed by 32-byte records.
    std::uint64_t toc, sections;
    std::memcpy(&toc, cube.data() + 16, 8);
    std::memcpy(&sections, cube.data() + toc, 8);
    std::string extended = cube;
    // Everything new goes after the old end of the file, and each start is taken from the size
    // just before appending. Nothing already there moves, so the offsets stored in the old
    // sections stay right.
    const std::uint64_t futureStart = extended.size();
    extended += std::string(40, '\x7F');
    const std::uint64_t newToc = extended.size();
    const std::uint64_t newCount = sections + 1;
    extended.append(reinterpret_cast<const char*>(&newCount), 8);
    // A record is a zero-padded name of 16 bytes, then the section's start at byte 16 and its size
    // at byte 24. The initialiser zeroes the rest of the array, which provides the padding.
    char record[32] = "FUTURESECTION";
    const std::uint64_t futureSize = 40;
    std::memcpy(record + 16, &futureStart, 8);
    std::memcpy(record + 24, &futureSize, 8);
    extended.append(record, 32);
    // The old records are copied unchanged behind the new one, skipping the old count of 8 bytes.
    extended += cube.substr(std::size_t(toc + 8), std::size_t(sections * 32));
    // With the header pointing at the new table, the old one stays in the file but is no longer
    // used.
    std::memcpy(extended.data() + 16, &newToc, 8);
    std::string error;
    const auto withSection = Crate::read(extended, &error);
    ASSERT_TRUE(withSection) << error;
    const Usda::Layer plain = layerOf(QStringLiteral("01_cube_normals_st.usdc"));
    ASSERT_EQ(withSection->prims.size(), plain.prims.size());
    expectSameLayer(*withSection, plain);

    // customData's "answer" (an inlined Int 42) relabelled as a value type from the future.
    std::string zoo = fixture(QStringLiteral("09_value_types.usdc"));
    // Bit 62 for inlined, type 3 from bit 48 and the value 42 below, the same layout as in the
    // specifier test.
    const std::uint64_t answer = (std::uint64_t(1) << 62) | (std::uint64_t(3) << 48) | 42;
    const auto at = zoo.find(std::string(reinterpret_cast<const char*>(&answer), 8));
    ASSERT_NE(at, std::string::npos);
    // In little-endian order byte 6 holds bits 48 to 55, which is the type. The inlined flag lies
    // in byte 7 and stays as it was.
    zoo[at + 6] = char(60);
    const auto unknown = Crate::read(zoo, &error);
    ASSERT_TRUE(unknown) << error;
    const Usda::Value& data = find(unknown->prims, "/Zoo")->metadata.at("customData");
    ASSERT_EQ(data.keys.size(), 4u);
    // The unknown value keeps its key and its place with kind none, so the entries after it do not
    // shift.
    EXPECT_EQ(data.items[0].kind, Usda::Value::Kind::none);
    EXPECT_EQ(data.items[3].text, "dict");
}

namespace {

// Compares two values in full and descends into their items. where is the path printed with a
// mismatch; nested items share it. The size check has to be an ASSERT because the loop indexes
// both lists by the first one's length.
void expectSame(const Usda::Value& a, const Usda::Value& b, const std::string& where)
{
    EXPECT_EQ(a.kind, b.kind) << where;
    EXPECT_EQ(a.text, b.text) << where;
    EXPECT_EQ(a.number, b.number) << where;
    EXPECT_EQ(a.numbers, b.numbers) << where;
    EXPECT_EQ(a.keys, b.keys) << where;
    ASSERT_EQ(a.items.size(), b.items.size()) << where;
    for (std::size_t i = 0; i < a.items.size(); ++i)
        expectSame(a.items[i], b.items[i], where);
}

// Compares two prims and everything below them, extending the path by one name per level. Children
// have to match in order as well as in content. The metadata of prims and properties is not part
// of the comparison.
void expectSame(const Usda::Prim& a, const Usda::Prim& b, const std::string& where)
{
    const std::string here = where + "/" + a.name;
    EXPECT_EQ(a.name, b.name) << here;
    EXPECT_EQ(a.typeName, b.typeName) << here;
    EXPECT_EQ(a.specifier, b.specifier) << here;
    ASSERT_EQ(a.properties.size(), b.properties.size()) << here;
    for (const auto& [name, property] : a.properties) {
        // at() throws if b lacks the name, which fails the test. Together with the equal sizes
        // checked above, this shows that both prims have the same set of properties.
        const Usda::Property& other = b.properties.at(name);
        EXPECT_EQ(property.typeName, other.typeName) << here << "." << name;
        EXPECT_EQ(property.targets, other.targets) << here << "." << name;
        // Both sides have to agree on having a value before either is dereferenced.
        ASSERT_EQ(bool(property.value), bool(other.value)) << here << "." << name;
        if (property.value)
            expectSame(*property.value, *other.value, here + "." + name);
    }
    ASSERT_EQ(a.children.size(), b.children.size()) << here;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        expectSame(a.children[i], b.children[i], here);
}

// The empty starting path makes the reported places read like prim paths, such as /Root/Cube.
// Layer metadata are not compared.
void expectSameLayer(const Usda::Layer& a, const Usda::Layer& b)
{
    ASSERT_EQ(a.prims.size(), b.prims.size());
    for (std::size_t i = 0; i < a.prims.size(); ++i)
        expectSame(a.prims[i], b.prims[i], "");
}

} // namespace

// The same stage stored by different file versions has to give the same prims, whatever encoding
// each version uses for its sections and arrays.
TEST(UsdcCrate, EveryVersionReadsLikeItsCurrentTwin)
{
    const std::pair<const char*, const char*> twins[] = {
        {"versions/01_cube_normals_st@0.9.0.usdc", "01_cube_normals_st.usdc"},
        {"versions/03_xform_hierarchy@0.0.1.usdc", "03_xform_hierarchy.usdc"},
        {"versions/03_xform_hierarchy@0.1.0.usdc", "03_xform_hierarchy.usdc"},
        {"versions/05_big_grid@0.4.0.usdc", "05_big_grid.usdc"},
        {"versions/05_big_grid@0.5.0.usdc", "05_big_grid.usdc"},
        {"versions/05_big_grid@0.6.0.usdc", "05_big_grid.usdc"},
        {"versions/05_big_grid@0.7.0.usdc", "05_big_grid.usdc"},
        {"versions/07_textured_pbr@0.4.0.usdc", "07_textured_pbr.usdc"},
    };
    for (const auto& [old, current] : twins) {
        SCOPED_TRACE(old);
        const Usda::Layer a = layerOf(QString::fromLatin1(old));
        const Usda::Layer b = layerOf(QString::fromLatin1(current));
        ASSERT_EQ(a.prims.size(), b.prims.size());
        // Two failed reads would give two empty layers that match each other, so an empty one has
        // to stop the test.
        ASSERT_FALSE(a.prims.empty());
        for (std::size_t i = 0; i < a.prims.size(); ++i)
            expectSame(a.prims[i], b.prims[i], "");
    }
}

TEST(UsdcCrate, DamagedFilesFailCleanly)
{
    // Fixed seed: truncations, byte flips and inflated words across every fixture.
    std::mt19937 random(25);
    // The list mixes current files with two older versions, so that the damage also reaches the
    // reading paths for earlier layouts.
    const char* files[] = {"01_cube_normals_st.usdc", "02_subsets_indexed_st.usdc", "03_xform_hierarchy.usdc",
                           "04_display_color.usdc", "05_big_grid.usdc", "06_zup_centimeters.usdc",
                           "07_textured_pbr.usdc", "08_ngons_uvmap.usdc", "09_value_types.usdc",
                           "10_timecode_v090.usdc", "versions/03_xform_hierarchy@0.0.1.usdc",
                           "versions/05_big_grid@0.4.0.usdc"};
    // Counted over all files and all kinds of damage, for the check at the end.
    int refused = 0;
    for (const char* name : files) {
        const std::string original = fixture(QString::fromLatin1(name));
        ASSERT_FALSE(original.empty()) << name;
        // Either outcome is accepted, because damage may hit bytes that do not matter or leave a
        // readable value. What must not happen is a crash, an escaping exception or a refusal
        // without a message.
        auto attempt = [&](const std::string& bytes) {
            std::string error;
            const auto layer = Crate::read(bytes, &error);
            if (!layer) {
                EXPECT_FALSE(error.empty());
                ++refused;
            }
        };
        // Takes about 97 evenly spaced lengths per file, starting with an empty one. A file of
        // 9700 bytes is cut at 0, 100, 200 and so on up to 9600; the minimum step of 1 keeps the
        // loop moving for files under 97 bytes.
        for (std::size_t cut = 0; cut < original.size(); cut += std::max<std::size_t>(1, original.size() / 97))
            attempt(original.substr(0, cut));
        for (int i = 0; i < 300; ++i) {
            std::string bytes = original;
            const std::size_t at = random() % bytes.size();
            // The exclusive or with a single set bit changes exactly one bit, so the byte always
            // differs from the original.
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            attempt(bytes);
        }
        // Inflate aligned 8-byte words (counts, offsets, sizes) to huge or slightly-too-large values.
        const std::size_t step = original.size() > 10000 ? 8 * 61 : 8;
        // Files above 10000 bytes are sampled every 488 bytes to bound the number of reads,
        // smaller ones at each word. Both steps are multiples of 8, so the patched words stay
        // aligned.
        for (std::size_t at = 0; at + 8 <= original.size(); at += step) {
            // The largest 32-bit number, the largest signed 64-bit number, and the file's own
            // size, which as an offset is the first position past the end.
            for (std::uint64_t big : std::initializer_list<std::uint64_t>{0xFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull, std::uint64_t(original.size())}) {
                std::string bytes = original;
                std::memcpy(bytes.data() + at, &big, 8);
                attempt(bytes);
            }
        }
    }
    // Since single attempts may succeed, this makes sure that the damage did reach the checks
    // often enough for the test to mean something.
    EXPECT_GT(refused, 100);
}
