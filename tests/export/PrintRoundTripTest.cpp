#include "support/TempDir.h"

#include "core/ZipWriter.h"
#include "export/StlWriter.h"
#include "export/ThreeMFWriter.h"
#include "scene/SceneReader.h"
#include "scene/UsdzReader.h"
#include "scene/UsdzWriter.h"

#include <QVector3D>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace sculptory;
namespace st = sculptory::testing;

namespace {

// A closed box standing on the print bed: 10 mm along X, 20 mm along Y, 100 mm tall along Z
// (so the print placement's 100-millimetre scale leaves it as it is).
constexpr float kSize[3] = {10.0f, 20.0f, 100.0f};

std::vector<std::array<float, 9>> boxFacets()
{
    std::array<std::array<float, 3>, 8> c;
    for (int i = 0; i < 8; ++i)
        c[std::size_t(i)] = {i & 1 ? kSize[0] : 0.0f, i & 2 ? kSize[1] : 0.0f, i & 4 ? kSize[2] : 0.0f};
    // Corner i has x from bit 0, y from bit 1, z from bit 2; faces wound outward.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<std::array<float, 9>> facets;
    for (const auto& q : quads)
        for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
            std::array<float, 9> f;
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    f[std::size_t(3 * k + a)] = c[std::size_t(t[std::size_t(k)])][std::size_t(a)];
            facets.push_back(f);
        }
    return facets;
}

QByteArray boxStl()
{
    QByteArray bytes(80, ' ');
    const auto facets = boxFacets();
    const auto u32 = std::uint32_t(facets.size());
    bytes.append(reinterpret_cast<const char*>(&u32), 4);
    for (const auto& f : facets) {
        bytes.append(QByteArray(12, '\0'));
        bytes.append(reinterpret_cast<const char*>(f.data()), 36);
        bytes.append(QByteArray(2, '\0'));
    }
    return bytes;
}

// The extent of a binary STL along X, Y and Z, and its lowest Z.
std::array<float, 4> stlExtent(const QByteArray& bytes)
{
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.constData() + 80, 4);
    for (std::uint32_t t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) {
                float v;
                std::memcpy(&v, bytes.constData() + 84 + 50 * t + 12 + 12 * k + 4 * a, 4);
                low[a] = std::min(low[a], v);
                high[a] = std::max(high[a], v);
            }
    return {high[0] - low[0], high[1] - low[1], high[2] - low[2], low[2]};
}

} // namespace

TEST(PrintRoundTrip, AnStlKeepsItsOrientationAndMillimetresThroughImportAndExport)
{
    st::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("box.stl"), boxStl());

    // The scene is Y up: the box's 100 mm height runs along Y, and so does a USDZ made from it.
    auto scene = scene::SceneReader::read(source);
    ASSERT_TRUE(scene.ok()) << scene.error().explanation().toStdString();
    const auto bounds = scene->boundingBox();
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->max.y() - bounds->min.y(), 100.0f, 1e-4);
    const QString usdz = dir.filePath(QStringLiteral("box.usdz"));
    ASSERT_TRUE(scene::UsdzWriter::write(scene.value(), usdz).ok());
    auto fromUsdz = scene::UsdzReader::read(usdz);
    ASSERT_TRUE(fromUsdz.ok());
    EXPECT_NEAR(fromUsdz->boundingBox()->max.y(), 100.0f, 1e-3);

    // STL → STL: the print stands as the box stood, at its own size.
    const QString printed = dir.filePath(QStringLiteral("printed.stl"));
    ASSERT_TRUE(exporting::StlWriter::convert(source, printed, 64));
    const auto extent = stlExtent(st::readFile(printed));
    const float cell = 100.0f / 64 * 2; // the watertight remesh moves surfaces by up to a cell or so
    EXPECT_NEAR(extent[0], kSize[0], cell);
    EXPECT_NEAR(extent[1], kSize[1], cell);
    EXPECT_NEAR(extent[2], kSize[2], cell);
    EXPECT_NEAR(extent[3], 0.0f, 1e-3); // on the bed

    // STL → 3MF → read back: still 100 mm tall in the scene's Y, 10 by 20 across.
    const QString package = dir.filePath(QStringLiteral("printed.3mf"));
    ASSERT_TRUE(exporting::ThreeMFWriter::convert(source, package, 64));
    auto fromThreeMf = scene::SceneReader::read(package);
    ASSERT_TRUE(fromThreeMf.ok()) << fromThreeMf.error().explanation().toStdString();
    const auto printedBounds = fromThreeMf->boundingBox();
    ASSERT_TRUE(printedBounds);
    const QVector3D size = printedBounds->max - printedBounds->min;
    EXPECT_NEAR(size.x(), kSize[0], cell);
    EXPECT_NEAR(size.y(), kSize[2], cell);
    EXPECT_NEAR(size.z(), kSize[1], cell);

    // 3MF → 3MF keeps it too.
    const QString again = dir.filePath(QStringLiteral("again.3mf"));
    ASSERT_TRUE(exporting::ThreeMFWriter::convert(package, again, 64));
    auto twice = scene::SceneReader::read(again);
    ASSERT_TRUE(twice.ok());
    const QVector3D size2 = twice->boundingBox()->max - twice->boundingBox()->min;
    EXPECT_NEAR(size2.y(), kSize[2], 2 * cell);
    EXPECT_NEAR(size2.z(), kSize[1], 2 * cell);
}
