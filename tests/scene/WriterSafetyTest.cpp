/*
 * Builds a one-mesh scene whose corners include an infinite coordinate and a not-a-number normal,
 * writes it, and checks the result in two ways. The raw bytes are searched as text for non-finite
 * numbers, then UsdzReader loads the file so that the surviving faces can be counted.
 */
#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "scene/UsdzReader.h"
#include "scene/UsdzWriter.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;

TEST(UsdzWriter, NonFiniteNumbersNeverReachTheLayerAndTheirFacesAreDropped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto geometry = std::make_shared<Geometry>();
    // Corner 3 lies at infinity; corner 2's normal is not a number.
    geometry->sources = {
        GeometrySource::fromFloats(GeometrySource::Semantic::vertex, std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, inf, 1, 0}, 3),
        GeometrySource::fromFloats(GeometrySource::Semantic::normal, std::vector<float>{0, 0, 1, 0, 0, 1, nan, 0, 1, 0, 0, 1}, 3)};
    // A strip over the four corners: (0 1 2) and (2 1 3); the second uses the far corner.
    geometry->elements = {GeometryElement::make(GeometryElement::PrimitiveType::triangleStrip, {0, 1, 2, 3})};
    Scene scene;
    NodePtr node = Node::make(QStringLiteral("part"));
    node->geometry = geometry;
    scene.rootNode().addChild(node);

    st::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("safe.usdz"));
    ASSERT_TRUE(UsdzWriter::write(scene, path).ok());
    const QString layer = QString::fromUtf8(st::readFile(path)); // stored, not compressed
    // The word inf counts only after a minus, bracket, comma or space and must end at a word
    // boundary, so a word such as "info" does not match.
    EXPECT_FALSE(layer.contains(QRegularExpression(QStringLiteral("[-(, \\[]inf\\b|\\bnan\\b"), QRegularExpression::CaseInsensitiveOption)));
    auto read = UsdzReader::read(path);
    ASSERT_TRUE(read.ok()) << read.error().explanation().toStdString();
    // Both faces use corner 2, so a count of 1 shows that a bad normal alone does not cost a face.
    EXPECT_EQ(triangleCount(*read), 1);
}
