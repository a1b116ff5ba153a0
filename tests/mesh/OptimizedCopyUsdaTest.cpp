#include "mesh/MeshToolFixtures.h"

#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/UsdzWriter.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace sculptory;
namespace st = sculptory::testing;

// The optimised copy is written as USDZ; its face arrays are int[] and must be written as
// integers however large they get.
TEST(OptimizedCopyUsda, LargeIndicesAreWrittenInFullDigits)
{
    // 400 slices and 260 bands: 104,400 vertices, so indices reach 100000 and beyond.
    const scene::GeometryPtr geometry = st::geometryOf(st::sphere(1.0f, 400, 260));
    ASSERT_GT(geometry->vertexCount(), 100'000);
    scene::Scene model;
    auto node = scene::Node::make(QStringLiteral("ball"));
    node->geometry = geometry;
    model.rootNode().addChild(node);

    st::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("model.usdz"));
    ASSERT_TRUE(scene::UsdzWriter::write(model, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll(); // USDZ stores its layer uncompressed
    const QByteArray marker = "int[] faceVertexIndices = [";
    const qsizetype indices = bytes.indexOf(marker) + marker.size();
    ASSERT_GE(indices, marker.size());
    const QByteArray array = bytes.mid(indices, bytes.indexOf(']', indices) - indices);
    EXPECT_TRUE(array.contains(" 100000,")) << "100000 in full";
    EXPECT_FALSE(array.contains("e+")) << "no exponent in an int[] array";
}
