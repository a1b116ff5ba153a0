// Reading the engine's live point file.

#include "support/TempDir.h"
#include "ui/generate/PointCloudFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sculptory;

namespace {

// Each point is three raw floats, 12 bytes, holding i, i + 0.5 and -i. Any value read back
// therefore tells which point and which coordinate it came from.
QByteArray points(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        for (float v : {float(i), float(i) + 0.5f, -float(i)}) {
            char raw[4];
            std::memcpy(raw, &v, 4);
            bytes.append(raw, 4);
        }
    return bytes;
}

// `index` counts floats, not points, so 3 is the x of the second point. The caller must keep it
// inside the array; memcpy avoids reading a float from an unaligned address.
float at(const QByteArray& bytes, int index)
{
    float v;
    std::memcpy(&v, bytes.constData() + index * 4, 4);
    return v;
}

} // namespace

TEST(PointCloudFile, WholePointsOnly)
{
    sculptory::testing::TempDir temp;
    EXPECT_EQ(ui::PointCloudFile::read(temp.filePath("missing.bin")), std::nullopt);
    EXPECT_EQ(ui::PointCloudFile::read(temp.writeFile("empty.bin", {})), std::nullopt);
    EXPECT_EQ(ui::PointCloudFile::read(temp.writeFile("eleven.bin", QByteArray(11, 'x'))), std::nullopt);
    const auto one = ui::PointCloudFile::read(temp.writeFile("twelve.bin", points(1)));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 12);
    // Two points and one stray byte make 25 bytes, of which 24 are returned. Floats 3 and 5 are
    // then x and z of point 1.
    const auto two = ui::PointCloudFile::read(temp.writeFile("twentyfive.bin", points(2) + "x"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 24) << "a trailing byte is ignored";
    EXPECT_EQ(at(*two, 3), 1.0f);
    EXPECT_EQ(at(*two, 5), -1.0f);
}

TEST(PointCloudFile, ALargeCloudIsThinnedEvenly)
{
    sculptory::testing::TempDir temp;
    // 1000 points with a limit of 100 leave every tenth, so the last one kept is point 990, whose
    // x is float 297.
    const auto thinned = ui::PointCloudFile::read(temp.writeFile("many.bin", points(1000)), 100);
    ASSERT_TRUE(thinned);
    ASSERT_EQ(thinned->size(), 100 * 12);
    EXPECT_EQ(at(*thinned, 0), 0.0f);
    EXPECT_EQ(at(*thinned, 3), 10.0f) << "every tenth point";
    EXPECT_EQ(at(*thinned, 99 * 3), 990.0f);
}
