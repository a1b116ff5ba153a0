// One model with a triangle strip, a triangle fan and a triangle on a corner at infinity,
// exported through every model writer: strips and fans arrive as triangles, and no writer
// lets a number that is not finite into its file.

#include "ExternalTools.h"
#include "scene/GltfFixture.h"
#include "support/TempDir.h"

#include "export/ExportFormat.h"
#include "export/ModelExport.h"
#include "export/ObjWriter.h"
#include "export/PlyWriter.h"
#include "export/StlWriter.h"
#include "export/ThreeMFWriter.h"
#include "scene/UsdzReader.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace sculptory::exporting {
namespace {

namespace st = sculptory::testing;

// A closed cube (12 triangles, so the print writers have a volume to keep), plus a strip of
// 4 corners (2 triangles) and a fan of 5 corners (3 triangles) beside it; one more cube
// triangle uses a corner at infinity and must be dropped.
constexpr int kTriangles = 12 + 2 + 3;

QByteArray modelWithStripFanAndInfinity()
{
    st::GltfFixture fixture;
    st::FixturePrimitive cube = st::unitCube();
    cube.positions.insert(cube.positions.end(), {std::numeric_limits<float>::infinity(), 0, 0});
    cube.indices.insert(cube.indices.end(), {0, 1, 8});
    st::FixturePrimitive strip;
    strip.positions = {2, 0, 0, 3, 0, 0, 2, 1, 0, 3, 1, 0};
    strip.indices = {0, 1, 2, 3};
    strip.mode = 5; // TRIANGLE_STRIP
    st::FixturePrimitive fan;
    fan.positions = {5, 0, 0, 6, 0, 0, 6, 1, 0, 5.5f, 1.5f, 0, 5, 1, 0};
    fan.indices = {0, 1, 2, 3, 4};
    fan.mode = 6; // TRIANGLE_FAN
    fixture.addScene({fixture.addNode("parts", fixture.addMesh({cube, strip, fan}))});
    return fixture.glb();
}

bool allFinite(const char* data, std::size_t floats)
{
    for (std::size_t i = 0; i < floats; ++i) {
        float v;
        std::memcpy(&v, data + 4 * i, 4);
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

const QRegularExpression& notANumberText()
{
    static const QRegularExpression pattern(QStringLiteral("\\b(inf|infinity|nan)\\b"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

TEST(ModelWriters, StripsAndFansArriveAsTrianglesAndNoWriterWritesANumberThatIsNotFinite)
{
    st::TempDir dir;
    const QString model = dir.writeFile(QStringLiteral("parts.glb"), modelWithStripFanAndInfinity());

    // PLY: binary, 16 bytes per vertex (three floats first), one face record per triangle.
    const QString ply = dir.filePath(QStringLiteral("parts.ply"));
    ASSERT_TRUE(PlyWriter::convert(model, ply).ok());
    const QByteArray plyBytes = st::readFile(ply);
    const qsizetype bodyAt = plyBytes.indexOf("end_header\n") + 11;
    const QString header = QString::fromLatin1(plyBytes.left(bodyAt));
    EXPECT_TRUE(header.contains(QStringLiteral("element face %1\n").arg(kTriangles))) << header.toStdString();
    const auto vertices = QRegularExpression(QStringLiteral("element vertex (\\d+)")).match(header).captured(1).toInt();
    ASSERT_GT(vertices, 0);
    for (int v = 0; v < vertices; ++v)
        ASSERT_TRUE(allFinite(plyBytes.constData() + bodyAt + 16 * v, 3)) << "vertex " << v;

    // OBJ: a face line per triangle, no "inf" or "nan" anywhere.
    const QString obj = dir.filePath(QStringLiteral("parts.obj"));
    ASSERT_TRUE(ObjWriter::convert(model, obj).ok());
    const QString objText = QString::fromUtf8(st::readFile(obj));
    EXPECT_EQ(objText.count(QRegularExpression(QStringLiteral("(^|\\n)f "))), kTriangles);
    EXPECT_FALSE(objText.contains(notANumberText()));

    // USDZ: read back, the same triangles and only finite positions.
    const QString usdz = dir.filePath(QStringLiteral("parts.usdz"));
    ASSERT_TRUE(ModelExport::writeUSDZ(model, usdz).ok());
    auto written = scene::UsdzReader::read(usdz);
    ASSERT_TRUE(written.ok()) << written.error().explanation().toStdString();
    std::int64_t triangles = 0;
    bool finite = true;
    written->rootNode().forEach([&](const scene::Node& node) {
        if (!node.geometry)
            return;
        for (const auto& element : node.geometry->elements)
            triangles += element.triangleIndices().value_or(std::vector<std::uint32_t>{}).size() / 3;
        const auto positions = node.geometry->firstSource(scene::GeometrySource::Semantic::vertex)->floatVectors(3);
        for (float value : positions.value_or(std::vector<float>{}))
            finite = finite && std::isfinite(value);
    });
    EXPECT_EQ(triangles, kTriangles);
    EXPECT_TRUE(finite);

    // STL: every float of every facet (normal and corners) is finite.
    const QString stl = dir.filePath(QStringLiteral("parts.stl"));
    ASSERT_TRUE(StlWriter::convert(model, stl, 64).ok());
    const QByteArray stlBytes = st::readFile(stl);
    std::uint32_t facets = 0;
    std::memcpy(&facets, stlBytes.constData() + 80, 4);
    ASSERT_GT(facets, 0u);
    ASSERT_EQ(stlBytes.size(), qsizetype(84 + 50 * facets));
    for (std::uint32_t f = 0; f < facets; ++f)
        ASSERT_TRUE(allFinite(stlBytes.constData() + 84 + 50 * f, 12)) << "facet " << f;

    // 3MF: the model part's text holds no number that is not finite.
    const QString threeMf = dir.filePath(QStringLiteral("parts.3mf"));
    ASSERT_TRUE(ThreeMFWriter::convert(model, threeMf, 64).ok());
    const auto modelPart = st::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), threeMf, QStringLiteral("3D/3dmodel.model")});
    ASSERT_EQ(modelPart.exitCode, 0) << modelPart.output.toStdString();
    EXPECT_TRUE(modelPart.output.contains(QStringLiteral("<triangle ")));
    EXPECT_FALSE(modelPart.output.contains(notANumberText()));
}

} // namespace
} // namespace sculptory::exporting
