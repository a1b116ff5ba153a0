/*
 * Drives the side-by-side view with real model files and checks both its numbers and its pixels.
 * Loading runs in the background, so each test shows the view, sets a pair of models and waits for
 * isLoading() to turn false before it reads anything. The two halves share one orbit, and the
 * position of each model's pivot follows the distance of that orbit.
 */
#include "ViewerFixtures.h"

#include "viewer/CompareView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

using namespace sculptory;
using namespace sculptory::viewer;
namespace helpers = sculptory::testing;

namespace {

// A ball of radius `radius` written as a ".gltf" document with its buffer beside it.
QString writeGltfBall(const helpers::TempDir& dir, float radius)
{
    // The order matters: the material has to be added first, as the mesh refers to what
    // addMaterial() returns, and both files are written last, once the buffer is complete. The
    // document names its buffer "ball.bin", so the two must lie in the same folder.
    helpers::GltfFixture gltf;
    helpers::FixtureMaterial material;
    material.baseColorFactor = {0.85, 0.5, 0.3, 0.4}; // translucent in the file
    material.alphaMode = "BLEND";
    material.metallicFactor = 0;
    auto ball = helpers::viewerBall(radius, {0, 0, 0});
    ball.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("ball", gltf.addMesh({ball}))});
    dir.writeFile(QStringLiteral("ball.bin"), gltf.binary());
    return dir.writeFile(QStringLiteral("ball.gltf"), gltf.gltf("ball.bin"));
}

} // namespace

TEST(CompareView, ShowsAGltfBesideAGlbAtTheSameSize)
{
    helpers::TempDir dir;
    const QString left = writeGltfBall(dir, 20.0f);
    const QString right = helpers::writeTexturedModel(dir);
    CompareView view;
    view.resize(480, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setModels(left, right);
    ASSERT_TRUE(helpers::waitFor([&] { return !view.isLoading(); }));
    ASSERT_TRUE(view.hasLeft()) << "a .gltf file loads";
    ASSERT_TRUE(view.hasRight());
    // The ball of radius 20 is 40 across, so it is scaled by 1/40; the other model's largest
    // extent is 1.5. Both end up equally large despite their different units.
    EXPECT_NEAR(*view.modelScale(true), 1.0 / 40.0, 1e-5) << "the largest extent becomes 1";
    EXPECT_NEAR(*view.modelScale(false), 1.0 / 1.5, 1e-5);
    EXPECT_NEAR(view.pivotPosition(true)->x(), -0.7, 1e-6);
    const QImage image = view.grabFramebuffer();
    image.save(helpers::viewerOutput(QStringLiteral("compare-gltf-and-glb")));
    // The background is sampled from a corner of the same picture, so no colour of the theme is
    // written into the test.
    const QColor background = image.pixelColor(2, 2);
    EXPECT_NE(image.pixelColor(180, 150), background) << "left model drawn";
    EXPECT_NE(image.pixelColor(297, 150), background) << "right model drawn";
    EXPECT_EQ(image.pixelColor(240, 150), background) << "nothing between them";
    const QColor leftColour = image.pixelColor(180, 150);
    EXPECT_GT(leftColour.red() - leftColour.blue(), 60) << "the translucent orange ball is drawn opaque";

    // One drag turns both; the wheel zooms out to 8, where the pivots sit at ±1.75.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&view, QPoint(150, 120));
    // The drag covers 50 pixels across and 20 down, at 0.01 per pixel.
    EXPECT_NEAR(view.orbit().yaw, 0.5, 1e-9);
    EXPECT_NEAR(view.orbit().pitch, 0.2, 1e-9);
    // A hundred wheel notches of 120 each go far past the limit, so the distance stops at 8.
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120 * 100), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_DOUBLE_EQ(view.orbit().distance, 8);
    // The pivot offset grows in step with the distance: 0.7 at 3.2 becomes 0.7 × 8 / 3.2 = 1.75.
    EXPECT_NEAR(view.pivotPosition(false)->x(), 1.75, 1e-6);
    view.setDark(true);
    EXPECT_FALSE(view.isLoading()) << "the appearance repaints without reloading";
    view.grabFramebuffer().save(helpers::viewerOutput(QStringLiteral("compare-turned-dark")));

    // An unreadable file leaves its half empty; the other stays on its side.
    view.setModels(dir.writeFile(QStringLiteral("bad.glb"), QByteArray("x")), right);
    ASSERT_TRUE(helpers::waitFor([&] { return !view.isLoading(); }));
    EXPECT_FALSE(view.hasLeft());
    EXPECT_NEAR(view.pivotPosition(false)->x(), 0.7, 1e-6);
    EXPECT_DOUBLE_EQ(view.orbit().distance, 3.2) << "a new pair resets the orbit";
}

TEST(CompareView, ModelWithoutExtentIsScaledByAThousand)
{
    helpers::TempDir dir;
    // Three equal vertices make a triangle with no size. One over its extent would be a division
    // by zero; the expected 1000 is what an extent of 0.001 would give.
    const QString point = dir.writeFile(QStringLiteral("point.obj"), QByteArray("v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n"));
    CompareView view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setModels(point, point);
    ASSERT_TRUE(helpers::waitFor([&] { return !view.isLoading(); }));
    ASSERT_TRUE(view.hasLeft());
    EXPECT_NEAR(*view.modelScale(true), 1000, 1e-3);
}
