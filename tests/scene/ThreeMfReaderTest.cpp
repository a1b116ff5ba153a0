/*
 * Checks the 3MF reader against packages built in memory. Small helpers nest inside one another: a
 * wedge mesh goes into a model document, the document into a ZIP package, and the package into the
 * parser, so a test spells out only what it varies. The first tests cover placement, parts that
 * refer to each other, colours and bad triangles. The later ones cover refusals, with the wording
 * of their reasons, and random damage. The last goes through SceneReader to show that the file
 * extension leads here.
 */
#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "core/ZipWriter.h"
#include "scene/SceneReader.h"
#include "scene/ThreeMfReader.h"

#include <gtest/gtest.h>

#include <random>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;
namespace zip = sculptory::core::ZipWriter;

namespace {

// The target starts with a slash, while the ZIP entry is named without one. The reader has to
// treat "/3D/3dmodel.model" and "3D/3dmodel.model" as the same part.
const QByteArray kRelationships = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
 <Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>
</Relationships>)";

// Extra entries go after the three standard ones. The model is taken as raw bytes and not checked,
// so tests can pass in broken XML.
QByteArray package(const QByteArray& model, const QList<zip::Entry>& more = {})
{
    QList<zip::Entry> entries = {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                 {QStringLiteral("_rels/.rels"), kRelationships},
                                 {QStringLiteral("3D/3dmodel.model"), model}};
    entries += more;
    return zip::archive(entries);
}

QByteArray modelOf(const QByteArray& resources, const QByteArray& build)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<model unit=\"millimeter\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
           " <resources>\n" + resources + "\n </resources>\n <build>" + build + "</build>\n</model>\n";
}

// A right triangle in the bed's plane, 10 mm along X and 20 mm along Y, with a fourth
// vertex 5 mm up over the origin for a second triangle standing on the first's X edge.
const QByteArray kWedgeVertices = "<vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"10\" y=\"0\" z=\"0\"/>"
                                  "<vertex x=\"0\" y=\"20\" z=\"0\"/><vertex x=\"0\" y=\"0\" z=\"5\"/></vertices>";

// The mesh is written without a line break, so it stays on the line where it starts. The extra
// attributes go straight into the object's start tag, which is how tests give it a name or a
// default colour.
QByteArray wedge(int id, const QByteArray& triangles, const QByteArray& objectAttributes = {})
{
    return "<object id=\"" + QByteArray::number(id) + "\" type=\"model\" " + objectAttributes + "><mesh>" + kWedgeVertices
           + "<triangles>" + triangles + "</triangles></mesh></object>";
}

// Both triangles use the edge from vertex 0 to vertex 1. Vertex 2 completes the flat one and
// vertex 3 the upright one.
const QByteArray kTwoTriangles = "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/><triangle v1=\"0\" v2=\"1\" v3=\"3\"/>";

sculptory::core::Result<Scene> readPackage(const QByteArray& bytes)
{
    // The bytes come from memory and the path only gives them a name. The refusal test looks for
    // "part.3mf" in each message, so the two must change together.
    return ThreeMfReader::parse(bytes, QStringLiteral("/models/part.3mf"));
}

} // namespace

// A transform is twelve numbers: nine for rotation and scale, then the three of the translation.
TEST(ThreeMfReader, PlacesComponentsAndBuildItemsAndSharesTheirMesh)
{
    // Object 2 is made of object 1 twice, the second copy moved 100 mm along X; the build
    // places object 2 lifted 7 mm. The scene is Y up: the file's Z is the scene's Y and the
    // file's Y the scene's −Z.
    const QByteArray model = modelOf(
        wedge(1, kTwoTriangles, "name=\"Wedge &amp; co\"")
            + "<object id=\"2\" type=\"model\"><components><component objectid=\"1\"/>"
              "<component objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 100 0 0\"/></components></object>",
        "<item objectid=\"2\" transform=\"1 0 0 0 1 0 0 0 1 0 0 7\"/>");
    auto scene = readPackage(package(model));
    ASSERT_TRUE(scene.ok()) << scene.error().explanation().toStdString();

    const auto nodes = meshNodes(*scene);
    ASSERT_EQ(nodes.size(), 2u);
    // This compares pointers, not contents, so two equal copies of the mesh would fail here.
    EXPECT_EQ(nodes[0]->geometry, nodes[1]->geometry); // one mesh, placed twice
    EXPECT_EQ(nodes[0]->name, QStringLiteral("Wedge & co"));
    // Triangles are counted per node, so the shared mesh of two counts twice.
    EXPECT_EQ(triangleCount(*scene), 4);
    const auto bounds = scene->boundingBox();
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->min.x(), 0.0f, 1e-4);
    // The second copy's corner at X = 10 is moved by 100, which gives 110.
    EXPECT_NEAR(bounds->max.x(), 110.0f, 1e-4);
    EXPECT_NEAR(bounds->min.y(), 7.0f, 1e-4);  // lifted by the build item
    EXPECT_NEAR(bounds->max.y(), 12.0f, 1e-4); // the 5 mm vertex
    // The corner 20 mm along the file's Y ends up at −20 on the scene's Z.
    EXPECT_NEAR(bounds->min.z(), -20.0f, 1e-4);
    EXPECT_NEAR(bounds->max.z(), 0.0f, 1e-4);
}

TEST(ThreeMfReader, FollowsComponentsIntoOtherModelParts)
{
    // As slicers save multi-part plates: the root model's object is made of an object that
    // lives in a part of its own (named without regard to case, as package parts are).
    const QByteArray part = modelOf(wedge(5, kTwoTriangles), {});
    // Object 5 is defined only in the other part, whose own build is empty, so its triangles can
    // reach the scene only through this component. The prefix p is declared on the component
    // itself, not on the root element.
    const QByteArray root = modelOf("<object id=\"1\" type=\"model\"><components>"
                                    "<component xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\" "
                                    "p:path=\"/3D/Objects/Wedge.model\" objectid=\"5\"/></components></object>",
                                    "<item objectid=\"1\"/>");
    auto scene = readPackage(package(root, {{QStringLiteral("3D/Objects/wedge.model"), part}}));
    ASSERT_TRUE(scene.ok()) << scene.error().explanation().toStdString();
    EXPECT_EQ(triangleCount(*scene), 2);
}

// A geometry with a single colour carries it in its material and has no colour array. Once
// triangles differ, the colours move to the vertices, and vertices shared between colours must be
// duplicated.
TEST(ThreeMfReader, OneColourIsTheMaterialsAndSeveralAreVertexColoursInLinearLight)
{
    // Indices into the group start at 0, so red is 0 and grey is 1. Grey is written with an alpha
    // byte and red without, and both forms must be read.
    const QByteArray palette = "<basematerials id=\"9\"><base name=\"Red\" displaycolor=\"#FF0000\"/>"
                               "<base name=\"Grey\" displaycolor=\"#808080FF\"/></basematerials>";
    {
        SCOPED_TRACE("the object's colour for every triangle");
        // The triangles name no colour of their own, so both take the object's default, entry 1,
        // the grey one.
        auto scene = readPackage(package(modelOf(palette + wedge(1, kTwoTriangles, "pid=\"9\" pindex=\"1\""), "<item objectid=\"1\"/>")));
        ASSERT_TRUE(scene.ok()) << scene.error().explanation().toStdString();
        const Geometry* geometry = firstGeometry(*scene);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->firstSource(GeometrySource::Semantic::color), nullptr);
        ASSERT_EQ(geometry->materials.size(), 1u);
        const Color diffuse = std::get<Color>(geometry->materials.front()->diffuse.contents);
        EXPECT_NEAR(diffuse.r, 128.0f / 255.0f, 1e-5); // materials keep sRGB
    }
    {
        SCOPED_TRACE("a red triangle beside a grey one: the two shared vertices are split");
        // Only p1 is given, so that one colour has to cover all three corners of its triangle.
        const QByteArray triangles = "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"9\" p1=\"0\"/>"
                                     "<triangle v1=\"0\" v2=\"1\" v3=\"3\" pid=\"9\" p1=\"1\"/>";
        auto scene = readPackage(package(modelOf(palette + wedge(1, triangles), "<item objectid=\"1\"/>")));
        ASSERT_TRUE(scene.ok()) << scene.error().explanation().toStdString();
        const Geometry* geometry = firstGeometry(*scene);
        ASSERT_TRUE(geometry);
        const auto colours = floatsOf(*geometry, GeometrySource::Semantic::color, 4);
        const auto positions = floatsOf(*geometry, GeometrySource::Semantic::vertex, 3);
        const auto indices = trianglesOf(*geometry);
        ASSERT_EQ(positions.size(), 6u * 3); // 4 vertices and copies of the two shared ones
        ASSERT_EQ(colours.size(), 6u * 4);
        ASSERT_EQ(indices.size(), 6u);
        for (int corner = 0; corner < 6; ++corner) {
            // A corner leads to its vertex index, and the index to four floats of colour. Corners
            // 0 to 2 belong to the red triangle and 3 to 5 to the grey one.
            const float* c = colours.data() + 4 * indices[std::size_t(corner)];
            if (corner < 3) {
                EXPECT_FLOAT_EQ(c[0], 1.0f);
                EXPECT_FLOAT_EQ(c[1], 0.0f);
            } else {
                // Vertex colours are linear: the sRGB value 128/255, about 0.502, becomes about
                // 0.216.
                EXPECT_NEAR(c[0], Color::srgbToLinear(128.0f / 255.0f), 1e-5);
            }
        }
        // The copies sit where their originals do: the second triangle still closes the wedge.
        EXPECT_FLOAT_EQ(positions[3 * indices[3]], positions[3 * indices[0]]);
        // Corner 4 is the second triangle's v2, a copy of vertex 1 at X = 10.
        EXPECT_FLOAT_EQ(positions[3 * indices[4] + 0], 10.0f);
    }
}

TEST(ThreeMfReader, DropsTrianglesWithBadIndicesAndKeepsTheRest)
{
    // The mesh has four vertices, so valid indices run from 0 to 3. The second triangle's index is
    // far out of range though it fits in 32 unsigned bits, the third's is negative, and the fourth
    // has no v2 at all.
    const QByteArray triangles = "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/><triangle v1=\"0\" v2=\"1\" v3=\"4000000000\"/>"
                                 "<triangle v1=\"-1\" v2=\"1\" v3=\"3\"/><triangle v1=\"0\" v3=\"3\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"3\" pid=\"77\" p1=\"99999\"/>";
    auto scene = readPackage(package(modelOf(wedge(1, triangles), "<item objectid=\"1\"/>")));
    ASSERT_TRUE(scene.ok()) << scene.error().explanation().toStdString();
    EXPECT_EQ(triangleCount(*scene), 2); // the first and the last (an unknown colour group is no colour)
}

// Damaged and hostile packages: each is refused with a sentence that names the file and
// says what is wrong, never a crash, a hang or an allocation without bound.
TEST(ThreeMfReader, RefusesDamagedAndHostilePackagesWithAReason)
{
    const QByteArray item = "<item objectid=\"1\"/>";
    // Object 1 points to object 2, and the loop case adds an object 2 that points back.
    QByteArray nested = "<object id=\"1\"><components><component objectid=\"2\"/></components></object>";
    // Twenty levels of two components each would place the wedge a million times.
    QByteArray doubling;
    // Each level refers twice to the next, so the count doubles every time: 2^20 = 1048576 wedges
    // from about twenty short objects. The reader has to limit placements, because the file's size
    // gives no warning.
    for (int level = 1; level <= 20; ++level)
        doubling += "<object id=\"" + QByteArray::number(level) + "\"><components><component objectid=\""
                    + QByteArray::number(level + 1) + "\"/><component objectid=\"" + QByteArray::number(level + 1)
                    + "\"/></components></object>";
    doubling += wedge(21, kTwoTriangles);
    QByteArray deep = "<?xml version=\"1.0\"?><model>";
    // None of these tags is closed, so the depth only grows, to 301 with the model element.
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    QByteArray hugeEntry = package(modelOf(wedge(1, kTwoTriangles), item));
    {
        // Raise the model's unpacked size in the table of contents to 2 GiB.
        const qsizetype directory = hugeEntry.lastIndexOf("3D/3dmodel.model") - 46;
        // A directory entry has 46 fixed bytes before its name, and the last occurrence of the
        // name is the one in the directory, behind all the file data. The signature confirms that
        // the step back landed on the start of the entry.
        ASSERT_EQ(hugeEntry.mid(directory, 4), QByteArray("PK\x01\x02"));
        // The unpacked size is a little-endian 32-bit number at offset 24, so offset 27 holds its
        // highest byte. With 0x7F there the size is at least 2130706432 bytes, while the packed
        // data stays as small as before.
        hugeEntry[directory + 24 + 3] = char(0x7F);
    }
    // Fully expanded, the name would be only 40 characters. The expected reason is the document
    // type declaration itself, not the size of what it expands to.
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE model [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                              "<model><resources><object id=\"1\" name=\"&b;\"/></resources></model>";

    // The first field labels the case in a failure report, and the last is a piece of text the
    // explanation must contain. Rewording a message in the reader can therefore break a case here.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"not a package", "solid cube\nendsolid\n", "isn't a ZIP package"},
        {"no model part", zip::archive({{QStringLiteral("Metadata/thumbnail.png"), "png"}}), "holds no 3D model"},
        {"an entity declaration", package(laughs), "document type"},
        {"a tag cut short", package(modelOf(wedge(1, kTwoTriangles), item).left(200)), "damaged"},
        {"mismatched end tag", package(modelOf(wedge(1, kTwoTriangles) + "</object>", item)), "start tag (line 4)"},
        {"nesting without end", package(deep), "nested too deeply"},
        {"a coordinate that isn't a number",
         package(modelOf("<object id=\"1\"><mesh><vertices><vertex x=\"1\" y=\"nan-ish\" z=\"0\"/></vertices></mesh></object>", item)),
         "vertex on line 4"},
        {"a placement of eleven numbers",
         package(modelOf(wedge(1, kTwoTriangles), "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 0 0\"/>")),
         "isn't twelve numbers"},
        {"an object that isn't there", package(modelOf(wedge(1, kTwoTriangles), "<item objectid=\"8\"/>")), "doesn't define"},
        {"two objects with one number", package(modelOf(wedge(1, kTwoTriangles) + wedge(1, kTwoTriangles), item)),
         "share the number 1"},
        {"components in a loop",
         package(modelOf(nested + "<object id=\"2\"><components><component objectid=\"1\"/></components></object>", item)),
         "in a loop"},
        {"a part placed a million times", package(modelOf(doubling, item)), "more than 100000 times"},
        {"an entry too large to unpack", hugeEntry, "too large"},
        {"no triangles", package(modelOf("<object id=\"1\"><mesh>" + kWedgeVertices + "</mesh></object>", item)),
         "no mesh"},
        {"only triangles naming missing vertices",
         package(modelOf(wedge(1, "<triangle v1=\"5\" v2=\"6\" v3=\"7\"/>"), item)), "none of its 1 triangles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = readPackage(c.bytes);
        ASSERT_FALSE(result.ok());
        const QString why = result.error().explanation();
        EXPECT_TRUE(why.contains(QLatin1String("part.3mf"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
    }
}

// Every length the package can be cut to, and random damage to the XML inside an intact
// package (where the ZIP's checksums can't catch it): a scene or a reason, nothing else.
TEST(ThreeMfReader, TruncatedPackagesAndMutatedXmlFailCleanlyOrRead)
{
    // The model combines a colour group, a coloured and a plain triangle, a moved component and
    // two build items, so that random damage can strike many kinds of element.
    const QByteArray model = modelOf("<basematerials id=\"9\"><base name=\"A\" displaycolor=\"#FF0000\"/></basematerials>"
                                     + wedge(1, "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"9\" p1=\"0\"/>"
                                                "<triangle v1=\"0\" v2=\"1\" v3=\"3\"/>")
                                     + "<object id=\"2\"><components><component objectid=\"1\" "
                                       "transform=\"1 0 0 0 1 0 0 0 1 5 0 0\"/></components></object>",
                                     "<item objectid=\"2\"/><item objectid=\"1\"/>");
    const QByteArray whole = package(model);
    ASSERT_TRUE(readPackage(whole).ok());
    // No cut may succeed, not even one that loses a single byte, because a ZIP file ends with the
    // record that locates its table of contents.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        auto result = readPackage(whole.left(length));
        ASSERT_FALSE(result.ok()) << "cut to " << length;
        EXPECT_FALSE(result.error().explanation().isEmpty());
    }

    std::mt19937 random(29);
    std::uniform_int_distribution<qsizetype> at(0, model.size() - 1);
    // These are characters with a meaning in XML, a digit and a minus sign to upset numbers, a
    // zero byte, and 0xFF, which never occurs in UTF-8. It is an array and not a string, so sizeof
    // gives exactly the 11 entries with no terminator.
    const char kTroublemakers[] = {'<', '>', '"', '/', '=', '&', '-', '9', ' ', '\0', char(0xFF)};
    for (int round = 0; round < 400; ++round) {
        QByteArray damaged = model;
        // Every fourth round cuts the XML short, and the others overwrite one to three characters.
        if (round % 4 == 3) {
            damaged.truncate(at(random));
        } else {
            for (int flips = 1 + round % 3; flips-- > 0;)
                damaged[at(random)] = kTroublemakers[random() % sizeof(kTroublemakers)];
        }
        // Packing comes after the damage, so the checksums match and the bad XML gets as far as
        // the parser.
        auto result = readPackage(package(damaged));
        if (!result.ok()) {
            EXPECT_FALSE(result.error().explanation().isEmpty());
        }
    }
}

TEST(ThreeMfReader, SceneReaderReadsThreeMfWithItsOwnReader)
{
    // The extension is matched without regard to case.
    EXPECT_EQ(SceneReader::formatForPath(QStringLiteral("/a/Plate.3MF")), SceneReader::Format::threeMf);
    st::TempDir dir;
    auto scene = SceneReader::read(dir.writeFile(QStringLiteral("plate.3mf"),
                                                 package(modelOf(wedge(1, kTwoTriangles), "<item objectid=\"1\"/>"))));
    ASSERT_TRUE(scene.ok()) << scene.error().explanation().toStdString();
    EXPECT_EQ(triangleCount(*scene), 2);
}
