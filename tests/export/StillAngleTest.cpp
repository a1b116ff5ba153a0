/*
 * Holds the render angles to literal values: their camera directions, their raw names and the
 * order of the batch set.
 */
#include "export/RenderAngle.h"

#include <gtest/gtest.h>

using namespace sculptory::exporting;

namespace {

TEST(StillAngle, DirectionsAreUnitVectorsFromAbove)
{
    // The numbers are normalised directions; front, for example, is (0, 0.08, 1) divided by its
    // length of 1.003195.
    const std::pair<RenderAngle, QVector3D> expected[] = {
        {RenderAngle::front, {0, 0.0797452f, 0.9968153f}},
        {RenderAngle::threeQuarter, {0.4190241f, 0.3303504f, 0.8457466f}},
        {RenderAngle::side, {0.9968153f, 0.0797452f, 0}},
        {RenderAngle::back, {0, 0.0797452f, -0.9968153f}},
        {RenderAngle::isometric, {0.6060606f, 0.5151515f, 0.6060606f}},
        {RenderAngle::top, {0, 0.9701425f, 0.2425356f}},
        {RenderAngle::closeUp, {0.2886182f, 0.2148618f, 0.9330241f}},
    };
    float highest = 0;
    for (const auto& [angle, vector] : expected) {
        SCOPED_TRACE(toRaw(angle).toStdString());
        const QVector3D d = direction(angle);
        EXPECT_NEAR(d.x(), vector.x(), 1e-6);
        EXPECT_NEAR(d.y(), vector.y(), 1e-6);
        EXPECT_NEAR(d.z(), vector.z(), 1e-6);
        EXPECT_NEAR(d.length(), 1.0f, 1e-6);
        EXPECT_GT(d.y(), 0);
        highest = std::max(highest, d.y());
    }
    // Exact comparison works because the loop stored a result of the same call. It shows that no
    // listed angle looks down more steeply than top.
    EXPECT_EQ(highest, direction(RenderAngle::top).y());
    EXPECT_EQ(direction(RenderAngle::back).z(), -direction(RenderAngle::front).z());
}

TEST(StillAngle, RawValuesAndTheBatchSet)
{
    for (auto angle : kAllRenderAngles)
        EXPECT_EQ(renderAngleFromRaw(toRaw(angle)), angle);
    // Raw names have to match exactly: another capital or a hyphen gives nullopt, not the nearest
    // angle.
    EXPECT_EQ(renderAngleFromRaw(u"threeQuarter"), RenderAngle::threeQuarter);
    EXPECT_EQ(renderAngleFromRaw(u"ThreeQuarter"), std::nullopt);
    EXPECT_EQ(renderAngleFromRaw(u"three-quarter"), std::nullopt);
    EXPECT_EQ(renderBackgroundFromRaw(u""), std::nullopt);
    EXPECT_EQ(renderBackgroundFromRaw(u"transparent"), RenderBackground::transparent);
    // std::array compares element by element, so the order counts as well as the members.
    EXPECT_EQ(kRenderAngleBatchSet,
              (std::array{RenderAngle::front, RenderAngle::side, RenderAngle::back, RenderAngle::threeQuarter}));
}

} // namespace
