/*
 * Checks still and turntable rendering, from the camera framing up to the files a bake leaves in a
 * job folder. The suite writes one model at the start and its tests only read it. frameStill is
 * checked by its numbers on a loaded scene, while renderStill and renderTurntable take a file path
 * and are judged by their pixels, often by alpha against a transparent background. The bakery
 * tests work in temporary folders of their own, because a bake adds and removes files. Images
 * passed to saveTestOutput are extra output; no expectation reads them back.
 */
#include "SnapshotFixtures.h"

#include "export/ModelSnapshotRenderer.h"
#include "export/TurntableBakery.h"

#include "render/SceneBounds.h"

#include "support/TempDir.h"

#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QThread>
#include <QtConcurrent/QtConcurrent>

#include <cmath>

using namespace sculptory;
using namespace sculptory::exporting;
namespace Snapshot = sculptory::exporting::ModelSnapshotRenderer;
using sculptory::testing::TempDir;

using sculptory::testing::coverage;
using sculptory::testing::saveTestOutput;

namespace {

class SnapshotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_model = sculptory::testing::writeSnapshotModel(*s_dir);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // Loads the model anew for each caller and moves the scene out of the local result, so a test
    // owns the scene it gets.
    static scene::Scene loaded()
    {
        auto scene = Snapshot::loadScene(s_model);
        EXPECT_TRUE(scene);
        return std::move(*scene);
    }

    // A pointer, so that the folder object lives from suite set-up to tear-down and not until
    // static destruction. s_model lies inside this folder and is of use only while it exists.
    static TempDir* s_dir;
    static QString s_model;
};

TempDir* SnapshotTest::s_dir = nullptr;
QString SnapshotTest::s_model;

TEST_F(SnapshotTest, FramingFollowsTheOptions)
{
    const scene::Scene scene = loaded();
    Snapshot::StillOptions options;
    options.size = QSizeF(400, 300);

    // A framed height puts the camera at height ÷ (2 tan 20°), for every angle.
    options.framedHeight = 2.0f;
    for (auto angle : kAllRenderAngles) {
        options.angle = angle;
        // With tan 20° = 0.36397, a height of 2 gives 2 ÷ 0.72794 = 2.7475.
        EXPECT_NEAR(Snapshot::frameStill(scene, options).distance, 2.7475, 1e-3);
    }

    // An offset of 0.5 to the right on the front angle moves the target 0.5 towards −x.
    options.angle = RenderAngle::front;
    options.framedOffset = QVector2D(0.5f, 0);
    auto framing = Snapshot::frameStill(scene, options);
    // The side vector points to the left of the picture here. Moving the target 0.5 along it takes
    // the view to the left, which is what makes the model appear 0.5 further right.
    EXPECT_TRUE(qFuzzyCompare(framing.side, QVector3D(-1, 0, 0)));
    EXPECT_NEAR(framing.target.x() - framing.centre.x(), -0.5f, 1e-5);
    // Both have to go before the automatic framing below, which is to work out distance and target
    // from the model alone.
    options.framedOffset.reset();
    options.framedHeight.reset();

    // Top-down without an up vector looks with +z up; a parallel up vector is ignored; a
    // zero direction falls back to the angle.
    options.viewDirection = QVector3D(0, 1, 0);
    EXPECT_EQ(Snapshot::frameStill(scene, options).up, QVector3D(0, 0, 1));
    options.viewUp = QVector3D(0, 5, 0);
    EXPECT_EQ(Snapshot::frameStill(scene, options).up, QVector3D(0, 0, 1));
    // The length is tiny but not exactly 0, so this also covers directions too short to normalise
    // sensibly.
    options.viewDirection = QVector3D(0, 0, 0.00001f);
    options.viewUp.reset();
    EXPECT_EQ(Snapshot::frameStill(scene, options).direction, direction(RenderAngle::front));

    // Automatic framing fits the box's half-extents into the 40° view with a margin; the
    // close-up comes 15 % nearer, also with a direction of its own.
    options.viewDirection.reset();
    const auto box = *render::worldBoundingBox(scene);
    const auto front = Snapshot::frameStill(scene, options);
    const QVector3D half = (box.max - box.min) / 2;
    // 0.36397019 is tan 20°, for half of the 40° vertical view. The half-angle across follows from
    // the 4:3 shape: atan(1.3333 × 0.36397) is about 25.9°. The distance has to exceed what the
    // height and the width each ask for.
    const float halfWidthAngle = std::atan(400.0f / 300.0f * 0.36397019f);
    EXPECT_GT(front.distance, half.y() / 0.36397019f);
    EXPECT_GT(front.distance, half.x() / std::tan(halfWidthAngle));
    options.angle = RenderAngle::closeUp;
    options.viewDirection = QVector3D(0, 0, 1);
    const auto close = Snapshot::frameStill(scene, options);
    // Only the angle changes back. The view direction stays at +z for both framings, so the
    // distances differ by the close-up factor alone.
    options.angle = RenderAngle::front;
    EXPECT_NEAR(close.distance, Snapshot::frameStill(scene, options).distance * 0.85f, 1e-4);
}

TEST_F(SnapshotTest, AModelWithoutGeometryIsFramedOnItsBoundingSphere)
{
    Snapshot::StillOptions options;
    options.size = QSizeF(100, 100);
    options.angle = RenderAngle::front;
    const auto framing = Snapshot::frameStill(scene::Scene(), options);
    // With half-extents of 0.001 this is (0.001 + 0.001 ÷ 0.36397) × 1.06, about 0.003972. The
    // picture is square, so width and height ask for the same distance and both arguments of max
    // are equal.
    const float expected = std::max(0.001f + 0.001f / 0.36397019f, 0.001f + 0.001f / 0.36397019f) * 1.06f;
    EXPECT_NEAR(framing.distance, expected, 1e-6);
    EXPECT_EQ(framing.centre, QVector3D(0, 0, 0));
}

TEST_F(SnapshotTest, StillsFitTheFrameOnTheirBackground)
{
    struct Case {
        RenderBackground background;
        std::optional<scene::Color> custom;
        QColor corner; // expected corner pixel, invalid for transparent
    };
    // The last row asks for dark and a custom colour together: the custom one has to win, and 0.2,
    // 0.4 and 0.6 times 255 give 51, 102 and 153.
    const Case cases[] = {
        {RenderBackground::transparent, std::nullopt, QColor()},
        {RenderBackground::dark, std::nullopt, QColor(23, 23, 23)},
        {RenderBackground::light, std::nullopt, QColor(245, 245, 245)},
        {RenderBackground::dark, scene::Color{0.2f, 0.4f, 0.6f, 1}, QColor(51, 102, 153)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toRaw(c.background).toStdString());
        Snapshot::StillOptions options;
        options.size = QSizeF(160, 120);
        options.angle = RenderAngle::front;
        options.background = c.background;
        options.customColor = c.custom;
        const QImage image = Snapshot::renderStill(s_model, options);
        ASSERT_EQ(image.size(), QSize(160, 120));
        const QColor corner = image.pixelColor(0, 0);
        // A default QColor is invalid and so marks the transparent case. Only there can the model
        // be told from the background by alpha, which is why the extent is measured in this
        // branch.
        if (!c.corner.isValid()) {
            EXPECT_EQ(corner.alpha(), 0);
            // The model (2 high, framed with a 6 % margin) fills most of the height and
            // stays inside the frame.
            const QRect drawn = coverage(image);
            // Row 119 and column 159 are the last ones of the 160 × 120 picture, so these strict
            // limits demand at least one empty pixel line on every side.
            EXPECT_GT(drawn.top(), 0);
            EXPECT_LT(drawn.bottom(), 119);
            EXPECT_GT(drawn.left(), 0);
            EXPECT_LT(drawn.right(), 159);
            EXPECT_GT(drawn.height(), 120 * 0.75);
            EXPECT_NEAR(drawn.center().x(), 80, 2);
            saveTestOutput(image, QStringLiteral("still-front-transparent"));
        } else {
            EXPECT_EQ(corner, c.corner);
        }
    }
}

TEST_F(SnapshotTest, EveryModeAndEveryEnvironment)
{
    Snapshot::StillOptions options;
    options.size = QSizeF(96, 96);
    for (auto mode : render::kAllPreviewModes) {
        SCOPED_TRACE(render::toRaw(mode).toStdString());
        options.look = ExportLook::from(render::ViewerLighting(), mode);
        const QImage image = Snapshot::renderStill(s_model, options);
        ASSERT_FALSE(image.isNull());
        saveTestOutput(image, QStringLiteral("still-") + render::toRaw(mode).toLower());
        // No background is set in this loop, so the corners also show that the default one is
        // transparent, whatever the preview mode.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(95, 95).alpha(), 0);
        EXPECT_GT(image.pixelColor(48, 48).alpha(), 0);
    }
    // Lightness lies between 0 and 1, so −1 lets the first environment pass. Each later one is
    // compared with the one just before it, not with all the others.
    double previous = -1;
    for (auto environment : render::kAllViewerEnvironments) {
        SCOPED_TRACE(render::toRaw(environment).toStdString());
        render::ViewerLighting lighting;
        lighting.environment = environment;
        options.look = ExportLook::from(lighting, render::PreviewMode::clay);
        options.background = RenderBackground::dark;
        const QImage image = Snapshot::renderStill(s_model, options);
        ASSERT_FALSE(image.isNull());
        saveTestOutput(image, QStringLiteral("still-environment-") + render::toRaw(environment).toLower());
        EXPECT_EQ(image.pixelColor(0, 0), QColor(23, 23, 23));
        const double brightness = image.pixelColor(48, 30).lightnessF();
        EXPECT_NE(brightness, previous) << "each sky lights the clay its own way";
        previous = brightness;
    }
}

TEST_F(SnapshotTest, ClayIgnoresTheLookAndShadowSitsUnderTheModel)
{
    Snapshot::StillOptions options;
    options.size = QSizeF(80, 80);
    options.clay = true;
    const QImage clay = Snapshot::renderStill(s_model, options);
    // Clay stays switched on, so setting a gold look must leave the picture identical down to the
    // pixel.
    options.look = ExportLook::from(render::ViewerLighting(), render::PreviewMode::gold);
    EXPECT_EQ(Snapshot::renderStill(s_model, options), clay);

    // Look and clay go back to their defaults, and the angle is set before both renders, so the
    // shadow is the one difference between plain and shadowed.
    options.look.reset();
    options.clay = false;
    options.angle = RenderAngle::isometric;
    const QImage plain = Snapshot::renderStill(s_model, options);
    options.shadow = true;
    const QImage shadowed = Snapshot::renderStill(s_model, options);
    saveTestOutput(shadowed, QStringLiteral("still-contact-shadow"));
    EXPECT_GT(coverage(shadowed).height(), coverage(plain).height());
    EXPECT_GT(coverage(shadowed).bottom(), coverage(plain).bottom()) << "the shadow spreads below the box";
}

TEST_F(SnapshotTest, ContactShadowNode)
{
    scene::Scene scene;
    // The box is 2 wide and 1 deep with its floor at y = 2. The shadow is expected to be 1.5 times
    // that footprint, 3 by 1.5, and flat, 0.0005 above the floor.
    Snapshot::addContactShadow(scene, {-1, 2, -0.5f}, {1, 3, 0.5f});
    ASSERT_EQ(scene.rootNode().children().size(), 1u);
    const auto& node = *scene.rootNode().children().front();
    EXPECT_FALSE(node.castsShadow);
    const auto bounds = *render::worldBoundingBox(scene);
    EXPECT_NEAR(bounds.max.x() - bounds.min.x(), 3.0f, 1e-5);
    EXPECT_NEAR(bounds.max.z() - bounds.min.z(), 1.5f, 1e-5);
    EXPECT_NEAR(bounds.min.y(), 2.0005f, 1e-5);
    EXPECT_NEAR(bounds.max.y(), 2.0005f, 1e-5);
    const auto& material = *node.geometry->materials.front();
    // A translucent plane that wrote depth could hide things drawn after it. Constant lighting
    // keeps the blob's darkness independent of the lights, and both sides are drawn so that it
    // also shows from below.
    EXPECT_FALSE(material.writesToDepthBuffer);
    EXPECT_TRUE(material.doubleSided);
    EXPECT_EQ(material.lightingModel, scene::Material::LightingModel::constant);
    const QImage blob = Snapshot::shadowBlob();
    EXPECT_EQ(blob.size(), QSize(256, 256));
    // The blob is densest in the middle and has faded to nothing at the corner, so the plane's
    // square edge doesn't show there.
    EXPECT_NEAR(blob.pixelColor(128, 128).alphaF(), 0.45, 0.02);
    EXPECT_EQ(blob.pixelColor(0, 0).alpha(), 0);
}

// Callers learn of a failure from a null image or an empty list. The cases are a size without
// width, a file that exists but can't be parsed, a file that doesn't exist, and a turntable of no
// frames.
TEST_F(SnapshotTest, EmptyResultsInsteadOfErrors)
{
    Snapshot::StillOptions options;
    options.size = QSizeF(0, 100);
    EXPECT_TRUE(Snapshot::renderStill(s_model, options).isNull());
    options.size = QSizeF(50, 50);
    EXPECT_TRUE(Snapshot::renderStill(s_dir->writeFile("broken.glb", "glTF nonsense"), options).isNull());
    EXPECT_TRUE(Snapshot::renderStill(s_dir->filePath("missing.glb"), options).isNull());
    EXPECT_TRUE(Snapshot::renderTurntable(s_model, 0, 64).isEmpty());
    EXPECT_TRUE(Snapshot::renderTurntable(s_dir->filePath("missing.glb"), 3, 64).isEmpty());
}

TEST_F(SnapshotTest, TurntableCirclesTheModel)
{
    const QList<QImage> frames = Snapshot::renderTurntable(s_model, 4, 64);
    ASSERT_EQ(frames.size(), 4);
    for (const QImage& frame : frames) {
        EXPECT_EQ(frame.size(), QSize(64, 64));
        EXPECT_EQ(frame.pixelColor(0, 0).alpha(), 0);
    }
    // A quarter turn maps the model onto itself: the box is square, and the checker has 8 columns
    // round the ball, so it shifts by two. Between frames that far apart, the outline and texture
    // pattern stay alike and the lighting has to make the difference.
    EXPECT_NE(frames[0], frames[1]);
    // Frame 0 looks from the three-quarter angle's direction.
    EXPECT_EQ(direction(RenderAngle::threeQuarter),
              QVector3D(std::sin(0.46f), 0.35f, std::cos(0.46f)).normalized());
}

TEST_F(SnapshotTest, StillsRenderFromSeveralThreadsAtOnce)
{
    Snapshot::StillOptions options;
    options.size = QSizeF(48, 48);
    // The list only sets the number of renders; its values go unused. The lambda shares options
    // and s_model by reference, which works because the renders only read them, and blockingMapped
    // returns after the last one is done.
    const auto images = QtConcurrent::blockingMapped<QList<QImage>>(
        QList<int>{0, 1, 2, 3, 4, 5}, [&](int) { return Snapshot::renderStill(s_model, options); });
    for (const QImage& image : images)
        EXPECT_EQ(image, images.front());
    // Null images compare equal to each other, so without this check six failed renders would pass
    // the loop above.
    EXPECT_FALSE(images.front().isNull());
}

// A job deleted while its frames are drawn stays deleted: writing the frames would make its
// folder anew, outside the library, where nothing removes it.
TEST_F(SnapshotTest, BakeryLeavesAJobDeletedWhileItsFramesAreDrawn)
{
    TempDir root;
    const QString job = root.filePath(QStringLiteral("job"));
    ASSERT_TRUE(QDir().mkpath(job));
    QFuture<bool> baking = QtConcurrent::run([&] { return TurntableBakery::shared().bake(s_model, job, 20); });
    // Most often the bakery is drawing by now; had it not looked yet, it finds nothing to bake.
    QThread::msleep(30);
    ASSERT_TRUE(QDir(job).removeRecursively());
    baking.waitForFinished();
    // False is right for either timing: the folder is gone before the bakery looks, or it goes
    // while the frames are drawn. The result therefore doesn't hang on the 30 ms.
    EXPECT_FALSE(baking.result());
    EXPECT_FALSE(QFileInfo::exists(job));
}

TEST_F(SnapshotTest, BakeryWritesTheCurrentSetAndRemovesOlderOnes)
{
    TempDir job;
    for (const char* old : {"preview_turn_00.png", "preview_orbit_03.png", "preview_orbit2_00.png",
                            "preview_orbit3_19.png", "preview.png"})
        job.writeFile(QString::fromLatin1(old), "old");

    // This has to run before the successful bake, while the older files are still there to be
    // kept.
    EXPECT_FALSE(TurntableBakery::shared().bake(s_model, job.path(), 1));
    EXPECT_TRUE(QFile::exists(job.filePath("preview_turn_00.png"))) << "a failed bake removes nothing";

    ASSERT_TRUE(TurntableBakery::shared().bake(s_model, job.path(), 20));
    // The whole listing is compared, so a leftover from an older set or a stray temporary file
    // fails the test as surely as a missing frame.
    QStringList names = QDir(job.path()).entryList(QDir::Files, QDir::Name);
    QStringList expected{"preview.png"};
    for (int i = 0; i < 20; ++i)
        expected << TurntableBakery::frameFileName(i);
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(TurntableBakery::frameFileName(7), "preview_orbit4_07.png");
    EXPECT_EQ(QImage(job.filePath("preview_orbit4_00.png")).size(), QSize(448, 448));

    // A job folder that is not there is never the working folder, whose frames stay.
    TempDir home;
    home.writeFile(QStringLiteral("preview_turn_00.png"), "the user's");
    // The link's target is never created, so the path has a directory entry but leads nowhere.
    ASSERT_TRUE(QFile::link(home.filePath("gone"), home.filePath("dangling")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    // Qt takes an empty path for the current folder, so without a check of its own a bake into
    // QString() would land in home and clear the old frame there.
    for (const QString& folder : {QString(), home.filePath("missing"), home.filePath("dangling")})
        EXPECT_FALSE(TurntableBakery::shared().bake(s_model, folder, 2)) << folder.toStdString();
    // The working folder belongs to the whole process, so it is put back before home goes out of
    // scope.
    QDir::setCurrent(previous);
    // QDir::System is needed to list the dangling link, which QDir::Files alone leaves out. The
    // listing also shows that no frame was written here.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::System, QDir::Name),
              (QStringList{"dangling", "preview_turn_00.png"}));
}

} // namespace
