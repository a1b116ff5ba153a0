/*
 * Checks the 3MF packages that ThreeMFWriter makes by opening them with other tools. The tests on
 * hand-made meshes pass them to encode, and modelText writes the resulting bytes to a temporary
 * file and has Python's zipfile unpack the model XML, which is then compared as text. The locale
 * test keeps a CommaLocale alive around the encoding, so the number formatting runs under a
 * decimal comma. The last test goes from file to file with convert and compares what lib3mf counts
 * with what loadPrintReady yields for the same model. Python, unzip and localedef run as external
 * programs.
 */
#include "export/ThreeMFWriter.h"

#include "export/PrintPlacement.h"
#include "mesh/MeshBuilders.h"
#include "ExternalTools.h"
#include "PrintFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <Model/COM/NMR_DLLInterfaces.h>

#include <clocale>
#include <cstdlib>

using namespace sculptory;
using namespace sculptory::testing;

namespace {

// Lists the package's files in order, each as "name<TAB>size", then prints the model part.
ToolRun packageContents(const QString& path)
{
    // testzip reads each entry and checks its CRC, returning None when all match. A damaged
    // package therefore fails the assert, Python exits with a non-zero code and modelText reports
    // it.
    return runPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    print(i.filename + '\t' + str(i.file_size))
sys.stdout.write(z.read('3D/3dmodel.model').decode('utf-8'))
)",
                     {path});
}

// Returns the model XML alone. The listing printed before it holds names and sizes, so the first
// "<?xml" in the output marks where the model part begins.
QString modelText(const QByteArray& package)
{
    TempDir dir;
    const ToolRun run = packageContents(dir.writeFile("model.3mf", package));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return run.output.mid(run.output.indexOf("<?xml"));
}

// One triangle in the plane Z = 0 with legs of length 1 along X and Y, and a colour of its own at
// each corner. The writer gives a triangle a single colour, so differing corners show how it
// combines them.
BakedMesh triangle(std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b, std::array<std::uint8_t, 3> c)
{
    BakedMesh mesh;
    mesh.vertices = {vertex(0, 0, 0, a[0], a[1], a[2]), vertex(1, 0, 0, b[0], b[1], b[2]), vertex(0, 1, 0, c[0], c[1], c[2])};
    mesh.indices = {0, 1, 2};
    return mesh;
}

// A locale whose decimal separator is a comma, built with localedef into a temporary folder
// and set for LC_NUMERIC while the object lives.
class CommaLocale {
public:
    // The locale is compiled, then loaded through LOCPATH, the folder where glibc looks for
    // locales. LOCPATH is needed just for the setlocale call and is put back right after it, so
    // tools started later don't inherit it.
    CommaLocale()
    {
        // U+002C is the comma and U+002E the full stop, so 1234.5 would be written 1.234,5 with
        // grouping. The LC_CTYPE part is copied from POSIX, as the test has no interest in it.
        const QString source = m_dir.writeFile("comma.def", "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                                             "LC_NUMERIC\ndecimal_point \"<U002C>\"\n"
                                                             "thousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        runTool("localedef", {"-c", "-i", source, "-f", "ANSI_X3.4-1968", m_dir.filePath("comma")});
        // With a null pointer setlocale changes nothing and returns the current name. The name is
        // copied into a std::string because a later setlocale call may overwrite the buffer it
        // returned.
        m_previous = std::setlocale(LC_NUMERIC, nullptr);
        const QByteArray previousPath = qgetenv("LOCPATH");
        qputenv("LOCPATH", m_dir.path().toLocal8Bit());
        // A null result means the locale couldn't be loaded, for example because localedef isn't
        // installed. The previous locale then stays in force, and active() lets the test skip
        // instead of passing without having tested anything.
        m_active = std::setlocale(LC_NUMERIC, "comma") != nullptr;
        if (previousPath.isEmpty())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", previousPath);
    }
    // Runs before m_dir is destroyed, so the old locale is back before the folder with the
    // compiled one goes.
    ~CommaLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    bool active() const { return m_active; }

private:
    TempDir m_dir;
    std::string m_previous;
    bool m_active = false;
};

// Pins the order of the parts and the whole text of the model, so any change to the format shows
// up here, down to spaces and the number of decimals.
TEST(ThreeMFWriter, PackagesThreePartsInOrderWithTheExactModelText)
{
    // All corners are 128, so the mean is 128 as well. The nearest palette level is 139, which is
    // 8B in the expected displaycolor.
    const auto package = exporting::ThreeMFWriter::encode(triangle({128, 128, 128}, {128, 128, 128}, {128, 128, 128}));
    ASSERT_TRUE(package);
    TempDir dir;
    const QString path = dir.writeFile("model.3mf", package.value());
    const ToolRun contents = packageContents(path);
    const QString listing = contents.output.left(contents.output.indexOf("<?xml"));
    EXPECT_TRUE(QRegularExpression("^\\[Content_Types\\]\\.xml\\t\\d+\\n_rels/\\.rels\\t\\d+\\n3D/3dmodel\\.model\\t\\d+\\n$")
                    .match(listing)
                    .hasMatch())
        << listing.toStdString();
    // A second zip reader besides Python's has to accept the package too; -t tests the entries
    // without unpacking them.
    EXPECT_EQ(runTool("unzip", {"-tq", path}).exitCode, 0);

    // Placed: 100 mm across, centred in X, the Z = 0 plane of the model lying at Y = -0.
    EXPECT_EQ(modelText(package.value()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<model unit=\"millimeter\" xml:lang=\"en-US\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
              " <metadata name=\"Application\">Sculptory (sculptory.app)</metadata>\n"
              " <resources>\n"
              "  <basematerials id=\"1\">\n"
              "   <base name=\"Colour 1\" displaycolor=\"#8B8B8BFF\"/>\n"
              "  </basematerials>\n"
              "  <object id=\"2\" type=\"model\" pid=\"1\" pindex=\"0\">\n"
              "   <mesh>\n"
              "    <vertices>\n"
              "     <vertex x=\"-50.0000\" y=\"-0.0000\" z=\"0.0000\"/>\n"
              "     <vertex x=\"50.0000\" y=\"-0.0000\" z=\"0.0000\"/>\n"
              "     <vertex x=\"-50.0000\" y=\"-0.0000\" z=\"100.0000\"/>\n"
              "    </vertices>\n"
              "    <triangles>\n"
              "     <triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"1\" p1=\"0\"/>\n"
              "    </triangles>\n"
              "   </mesh>\n"
              "  </object>\n"
              " </resources>\n"
              " <build>\n"
              "  <item objectid=\"2\"/>\n"
              " </build>\n"
              "</model>\n");
}

// Covers the palette, the colour a triangle gets from its corners, and the order in which
// materials are listed.
TEST(ThreeMFWriter, ColoursTrianglesFromATwelveLevelPalette)
{
    // The levels are 255 * i / 11 rounded, for i from 0 to 11: i = 3 gives 69.5, so 70. A value
    // that is already a level must come back unchanged.
    for (const int level : {0, 23, 46, 70, 93, 116, 139, 162, 185, 209, 232, 255})
        EXPECT_EQ(exporting::ThreeMFWriter::quantise(std::uint8_t(level)), level);
    // The step is about 23.18. 128 is 5.52 steps and goes up to level 6, 139; 11 is 0.47 steps and
    // goes down to 0; 12 is 0.52 steps and goes up to 23.
    EXPECT_EQ(exporting::ThreeMFWriter::quantise(128), 139);
    EXPECT_EQ(exporting::ThreeMFWriter::quantise(11), 0);
    EXPECT_EQ(exporting::ThreeMFWriter::quantise(12), 23);

    struct Case {
        const char* name;
        BakedMesh mesh;
        const char* displayColour;
    };
    // The mean is taken first and quantised after. 255, 255 and 254 average to 254.67, cut to 254,
    // whose nearest level is 255. Pure red, green and blue average to 85 in each channel, 3.67
    // steps, so level 4: 93, or 5D.
    const Case cases[] = {
        {"white", triangle({255, 255, 255}, {255, 255, 255}, {255, 255, 255}), "#FFFFFFFF"},
        {"black", triangle({0, 0, 0}, {0, 0, 0}, {0, 0, 0}), "#000000FF"},
        {"254 after rounding the mean down", triangle({255, 0, 0}, {255, 0, 0}, {254, 0, 0}), "#FF0000FF"},
        {"the mean of three corners", triangle({255, 0, 0}, {0, 255, 0}, {0, 0, 255}), "#5D5D5DFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto package = exporting::ThreeMFWriter::encode(c.mesh);
        ASSERT_TRUE(package);
        const QString text = modelText(package.value());
        EXPECT_TRUE(text.contains(QString("<base name=\"Colour 1\" displaycolor=\"%1\"/>").arg(c.displayColour)))
            << text.toStdString();
        // The space after "<base" keeps the enclosing basematerials element out of the count.
        EXPECT_EQ(text.count("<base "), 1);
    }

    // Materials in order of first use; a triangle with a broken index is left out.
    BakedMesh mixed = triangle({255, 0, 0}, {255, 0, 0}, {255, 0, 0});
    // Vertices 3 and 4 are blue and vertex 2 is red, so triangle (3, 4, 2) averages to red 85 and
    // blue 170. These quantise to 93 and 162, giving #5D00A2.
    mixed.vertices.push_back(vertex(1, 1, 0, 0, 0, 255));
    mixed.vertices.push_back(vertex(1, 1, 1, 0, 0, 255));
    // Adds three triangles to the red one. Vertex 9 doesn't exist, as the mesh has five vertices,
    // so (1, 2, 9) is dropped. The repeated (0, 1, 2) is kept and reuses the first material.
    mixed.indices.insert(mixed.indices.end(), {3, 4, 2, 1, 2, 9, 0, 1, 2});
    const QString text = modelText(exporting::ThreeMFWriter::encode(mixed).value());
    EXPECT_EQ(text.count("<base "), 2);
    EXPECT_TRUE(text.contains("<base name=\"Colour 2\" displaycolor=\"#5D00A2FF\"/>")) << text.toStdString();
    EXPECT_EQ(text.count("<triangle "), 3);
    // The two lines must be adjacent: the dropped triangle leaves nothing between them. p1 counts
    // materials from zero, so 1 is "Colour 2".
    EXPECT_TRUE(text.contains("<triangle v1=\"3\" v2=\"4\" v3=\"2\" pid=\"1\" p1=\"1\"/>\n"
                              "     <triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"1\" p1=\"0\"/>"));
}

// Two ways to have nothing to export: the one triangle points at a third vertex that isn't there,
// or the mesh is empty. Both must give an error rather than a package without triangles.
TEST(ThreeMFWriter, AMeshWithoutAValidTriangleIsRefusedClearly)
{
    BakedMesh broken;
    broken.vertices = {vertex(0, 0, 0), vertex(1, 0, 0)};
    broken.indices = {0, 1, 2};
    for (const BakedMesh& mesh : {broken, BakedMesh{}}) {
        const auto package = exporting::ThreeMFWriter::encode(mesh);
        ASSERT_FALSE(package);
        EXPECT_EQ(package.error().title(), "Export failed");
        EXPECT_EQ(package.error().explanation(), "The model has no mesh to export.");
    }
}

TEST(ThreeMFWriter, DecimalPointsDoNotFollowTheUsersLocale)
{
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "localedef could not build a comma locale here";
    // Proves that printf-style formatting really uses the comma now. Without this check the test
    // could pass under a locale that has no effect.
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%.1f", 1.5);
    ASSERT_STREQ(formatted, "1,5") << "the locale is in force";
    BakedMesh mesh = triangle({1, 2, 3}, {1, 2, 3}, {1, 2, 3});
    // Makes the triangle 3 wide and 1 high. Scaling the width to 100 mm multiplies by 33.3333, so
    // the corner at height 1 gets a coordinate with digits after the point.
    mesh.vertices[1].x = 3.0f;
    const QString text = modelText(exporting::ThreeMFWriter::encode(mesh).value());
    EXPECT_TRUE(text.contains("<vertex x=\"-50.0000\" y=\"-0.0000\" z=\"0.0000\"/>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<vertex x=\"-50.0000\" y=\"-0.0000\" z=\"33.3333\"/>")) << text.toStdString();
    EXPECT_FALSE(text.contains(','));
}

// lib3mf, the 3MF consortium's reference library, reads the package of the print fixture.
TEST(ThreeMFWriter, Lib3mfReadsThePackageWithTheRightCounts)
{
    TempDir dir;
    const QString model = writePrintFixture(dir, "model.glb", PrintFixture::repairable);
    const QString target = dir.filePath("model.3mf");
    ASSERT_TRUE(exporting::ThreeMFWriter::convert(model, target, 64));
    // Loads the same file with the same 64 as the conversion, to have the vertex and triangle
    // counts that the package should hold.
    const auto loaded = exporting::loadPrintReady(model, 64, mesh::MeshSolidify::LoosePieces::keepAll);
    ASSERT_TRUE(loaded);
    const mesh::BakedMesh* ready = &loaded->mesh;

    using namespace NMR;
    PLib3MFModel* document = nullptr;
    ASSERT_EQ(lib3mf_createmodel(&document), LIB3MF_OK);
    PLib3MFModelReader* reader = nullptr;
    ASSERT_EQ(lib3mf_model_queryreader(document, "3mf", &reader), LIB3MF_OK);
    ASSERT_EQ(lib3mf_reader_readfromfileutf8(reader, target.toUtf8().constData()), LIB3MF_OK);
    // Starts at 1 so that a call which leaves it untouched can't pass for a file without warnings.
    DWORD warnings = 1;
    lib3mf_reader_getwarningcount(reader, &warnings);
    EXPECT_EQ(warnings, 0u);

    PLib3MFModelResourceIterator* meshes = nullptr;
    ASSERT_EQ(lib3mf_model_getmeshobjects(document, &meshes), LIB3MF_OK);
    BOOL hasMesh = false;
    // The iterator starts before the first object, so movenext has to come before getcurrent.
    ASSERT_EQ(lib3mf_resourceiterator_movenext(meshes, &hasMesh), LIB3MF_OK);
    ASSERT_TRUE(hasMesh);
    PLib3MFModelResource* meshObject = nullptr;
    ASSERT_EQ(lib3mf_resourceiterator_getcurrent(meshes, &meshObject), LIB3MF_OK);
    DWORD vertexCount = 0, triangleCount = 0;
    lib3mf_meshobject_getvertexcount(meshObject, &vertexCount);
    lib3mf_meshobject_gettrianglecount(meshObject, &triangleCount);
    EXPECT_EQ(vertexCount, ready->vertices.size());
    EXPECT_EQ(triangleCount, ready->triangleCount());

    PLib3MFPropertyHandler* properties = nullptr;
    ASSERT_EQ(lib3mf_meshobject_createpropertyhandler(meshObject, &properties), LIB3MF_OK);
    // The starting values differ from the expected 1 and 0, so both must really be filled in by
    // the call. Group 1 is the id of the basematerials resource, and the last triangle is asked
    // for.
    DWORD group = 0, index = 7;
    EXPECT_EQ(lib3mf_propertyhandler_getbasematerial(properties, triangleCount - 1, &group, &index), LIB3MF_OK);
    EXPECT_EQ(group, 1u);
    EXPECT_EQ(index, 0u);

    PLib3MFModelResourceIterator* materials = nullptr;
    ASSERT_EQ(lib3mf_model_getbasematerials(document, &materials), LIB3MF_OK);
    BOOL hasMaterials = false;
    lib3mf_resourceiterator_movenext(materials, &hasMaterials);
    ASSERT_TRUE(hasMaterials);
    PLib3MFModelResource* group1 = nullptr;
    lib3mf_resourceiterator_getcurrent(materials, &group1);
    DWORD materialCount = 0;
    lib3mf_basematerial_getcount(group1, &materialCount);
    EXPECT_EQ(materialCount, 1u) << "an untextured model has one colour";
    BYTE r = 0, g = 0, b = 0, a = 0;
    lib3mf_basematerial_getdisplaycolor(group1, 0, &r, &g, &b, &a);
    // With a single material all triangles share one colour, so any corner would do for the
    // comparison.
    const auto& corner = ready->vertices[0];
    // The extra parentheses keep the preprocessor from splitting the arrays at their commas into
    // more macro arguments.
    EXPECT_EQ((std::array<int, 4>{r, g, b, a}),
              (std::array<int, 4>{exporting::ThreeMFWriter::quantise(corner.r), exporting::ThreeMFWriter::quantise(corner.g),
                                  exporting::ThreeMFWriter::quantise(corner.b), 255}));

    // The handles are released by hand, with the document last because the others were obtained
    // from it.
    for (PLib3MFBase* object : {group1, materials, properties, meshObject, meshes, reader, document})
        lib3mf_release(object);
}

} // namespace
