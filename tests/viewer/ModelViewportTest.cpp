/*
 * Drives a real on-screen model viewport and its overlays with synthetic mouse, wheel, pinch and
 * help events, then judges the outcome by camera numbers and by the pixels drawn. The fixture
 * holds the last state it applied; a test copies that state, changes fields and hands it back
 * through load or apply, which wait for loading to end. Pixel checks wait until the camera has
 * rested, because frames drawn while it moves may use a simplified model. The image helpers take
 * the colour at (2, 2) as background, so they need a plain backdrop and a model that stays clear
 * of that corner.
 */
#include "ViewerFixtures.h"

#include "render/RenderFrame.h"

#include "viewer/CameraPathOverlay.h"
#include "viewer/CropBar.h"
#include "viewer/CropHandlesOverlay.h"
#include "viewer/CropSession.h"
#include "viewer/FramingGuidesOverlay.h"
#include "viewer/ModelPreviewController.h"
#include "viewer/ModelViewport.h"
#include "viewer/OrbitCamera.h"
#include "viewer/VideoScrubber.h"
#include "viewer/VideoScrubberOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <QLabel>
#include <QHelpEvent>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

using namespace sculptory;
using namespace sculptory::viewer;
namespace helpers = sculptory::testing;

namespace {

// Even numbers matter here: the view centre falls on (240, 180), where the wheel and pinch events
// are aimed, and modelCoverage can halve both sizes exactly.
constexpr int kWidth = 480;
constexpr int kHeight = 360;

// Mean absolute difference per channel, from 0 for equal pictures to 1 for opposite extremes.
// Pictures of different sizes count as wholly different. Alpha is averaged in too, so two opaque
// pictures reach at most 0.75.
double difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1;
    // Both pictures go to one four-byte layout first, so that byte i means the same channel in
    // each row pair and the loop may run to width * 4.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888), y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (255.0 * x.width() * x.height() * 4);
}

// Share of pixels that differ clearly from the corner (background) colour.
double modelCoverage(const QImage& image)
{
    // One pixel stands for the whole background, so a sky or a gradient behind the model would be
    // counted as model.
    const QColor background = image.pixelColor(2, 2);
    int covered = 0;
    // Every second column and row is enough for a share and takes a quarter of the time: 480 × 360
    // gives 240 × 180 = 43200 samples, the divisor used at the end.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            // The comparison yields 0 or 1 and is added as a number. The three channel differences
            // are summed first, so 11 levels in each channel (33) count as model while 10 in each
            // (30) do not.
            covered += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                           + std::abs(c.blue() - background.blue())
                       > 30;
        }
    return double(covered) / double((image.width() / 2) * (image.height() / 2));
}

// The first camera's distance for a model of `radius` in the test's viewport: the whole
// bounding sphere in view at the 50 mm lens, with the margin.
float firstDistance(float radius)
{
    // The cast comes before the division: as integers 480 / 360 would be 1 instead of 1.333, and
    // the expected distance would be for a square view.
    return OrbitCamera::framingDistance(radius, render::fieldOfViewForLens(50), double(kWidth) / kHeight);
}

// A grey unit box centred on the origin, each face its own four vertices with its normal.
helpers::GltfFixture boxModel()
{
    // Builds 24 vertices and 36 indices. Corners are not shared between faces, because a shared
    // vertex could carry just one normal and the box's edges would be shaded as if rounded.
    helpers::GltfFixture gltf;
    helpers::FixtureMaterial grey;
    grey.baseColorFactor = {0.55, 0.6, 0.7, 1};
    grey.metallicFactor = 0;
    grey.roughnessFactor = 0.6;
    helpers::FixturePrimitive box;
    box.material = gltf.addMaterial(grey);
    const std::array<std::array<float, 3>, 6> normals{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (const auto& n : normals) {
        // Two axes across the face, so that u × v = n and the corners run counter-clockwise.
        const QVector3D normal(n[0], n[1], n[2]);
        // Crossing the y axis with a normal along y gives a zero vector, so the top and bottom
        // faces take the x axis instead. For n = (0, 0, 1) the result is u = (1, 0, 0) and v = (0,
        // 1, 0), and u × v is n again.
        const QVector3D u = std::abs(n[1]) > 0.5f ? QVector3D(1, 0, 0) : QVector3D::crossProduct(QVector3D(0, 1, 0), normal);
        const QVector3D v = QVector3D::crossProduct(normal, u);
        // Positions are stored as single floats, three to a vertex. This must be read before the
        // face's corners are appended: the second face finds 12 floats and starts at vertex 4.
        const auto first = std::uint32_t(box.positions.size() / 3);
        for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
            // The normal moves the corner out to the face and a, b move it across, so each
            // coordinate ends at -0.5 or 0.5 and the box has sides of length 1.
            const QVector3D corner = 0.5f * (normal + a * u + b * v);
            box.positions.insert(box.positions.end(), {corner.x(), corner.y(), corner.z()});
            box.normals.insert(box.normals.end(), {n[0], n[1], n[2]});
        }
        // Two triangles share the diagonal from corner 0 to corner 2, and both keep the
        // counter-clockwise order of the corners.
        box.indices.insert(box.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    // Built from the inside out, since each call needs the index returned by the one before: mesh,
    // then node, then scene.
    gltf.addScene({gltf.addNode("box", gltf.addMesh({box}, "box"))});
    return gltf;
}

// Rows and columns along the picture's edges where the model shows: none when the model fits.
int modelPixelsOnTheEdges(const QImage& image, int band)
{
    // With a band of 2 the scanned lines run through this very pixel, so the reference colour
    // comes from the same strip that is being tested.
    const QColor background = image.pixelColor(2, 2);
    const auto isModel = [&](int x, int y) {
        // The limit is a little higher than in modelCoverage, as a single false hit would fail a
        // test that expects exactly none.
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                   + std::abs(c.blue() - background.blue())
               > 40;
    };
    int hits = 0;
    // The scanned rows lie `band` pixels inside the picture: for a band of 2 and a height of 360
    // they are 2 and 357. Points where a row meets a column are counted twice, which does not
    // matter to a check for zero.
    for (int x = 0; x < image.width(); ++x)
        for (int y : {band, image.height() - 1 - band})
            hits += isModel(x, y);
    for (int y = 0; y < image.height(); ++y)
        for (int x : {band, image.width() - 1 - band})
            hits += isModel(x, y);
    return hits;
}

// Members are destroyed from the last to the first: the controller goes before the host, which as
// Qt parent deletes the viewport, and the temporary directory goes last, so the model files
// outlive the widgets that loaded them.
class ViewportTest : public ::testing::Test {
protected:
    // Waiting for exposure makes sure there is a shown window to draw into before a test grabs
    // frames. A failed assertion here makes the test framework skip the test body.
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(kWidth, kHeight);
        viewport = new ModelViewport(host.get());
        viewport->setGeometry(0, 0, kWidth, kHeight);
        controller.setView(viewport);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Loading counts as finished when it fails too, so tests that need a model check hasModel
    // afterwards. A failed assertion in this helper ends the helper alone and the calling test
    // carries on.
    void load(const QString& path, ViewportState base = {})
    {
        base.modelPath = path;
        state = base;
        viewport->setState(state);
        ASSERT_TRUE(helpers::waitFor([&] { return !viewport->isLoading(); }));
    }

    // Takes the complete next state, not a set of changes. Callers start from a copy of the
    // current one, or they would lose the model path.
    void apply(const ViewportState& next)
    {
        state = next;
        viewport->setState(state);
        ASSERT_TRUE(helpers::waitFor([&] { return !viewport->isLoading(); }));
    }

    // A full-quality frame: the camera has rested first.
    QImage restedFrame()
    {
        // A condition that is never true turns waitFor into a plain delay, here slightly longer
        // than the rest time so that the full-quality frame is due.
        helpers::waitFor([] { return false; }, ModelViewport::kRestMilliseconds + 60);
        return viewport->grabFramebuffer();
    }

    // Without a widget the picture holds the viewport's own drawing. Passing the host grabs the
    // widget tree, which is how overlays and bars get into the saved picture.
    QImage save(const QString& name, QWidget* what = nullptr)
    {
        helpers::waitFor([] { return false; }, ModelViewport::kRestMilliseconds + 60);
        const QImage image = what ? what->grab().toImage() : viewport->grabFramebuffer();
        image.save(helpers::viewerOutput(name));
        return image;
    }

    // Declared first on purpose of lifetime: the files written here must exist for as long as the
    // viewport may read them.
    helpers::TempDir dir;
    std::unique_ptr<QWidget> host;
    ModelViewport* viewport = nullptr;
    ModelPreviewController controller;
    // The state last given to the viewport. Tests derive the next one from it, so a change made to
    // the viewport directly would be missing here.
    ViewportState state;
};

} // namespace

TEST_F(ViewportTest, LoadsOrbitsZoomsAndShowsEveryModeAndLook)
{
    load(helpers::writeTexturedModel(dir));
    ASSERT_TRUE(viewport->hasModel()) << viewport->loadError().toStdString();
    const float radius = viewport->camera().radius();
    const float framed = firstDistance(radius);
    // The default framing must be in place before anything moves, because later distances are
    // expressed as multiples of it.
    EXPECT_NEAR(viewport->camera().distance(), framed, 1e-4);
    const QImage first = save(QStringLiteral("mode-Textured"));
    EXPECT_GT(modelCoverage(first), 0.08);

    // Orbit with a drag and zoom with the wheel, as a person would.
    const QVector3D before = viewport->camera().position();
    // Ten moves carry the pointer 100 points right and 10 up. Small steps imitate a hand and keep
    // the drag from being one jump.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 180));
    for (int x = 210; x <= 300; x += 10)
        QTest::mouseMove(viewport, QPoint(x, 170));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(300, 170));
    EXPECT_GT((viewport->camera().position() - before).length(), 0.5f * radius);
    EXPECT_NEAR(viewport->camera().distance(), framed, 1e-3) << "orbiting keeps the distance";
    // An angle delta of 240 is two wheel notches of 120. At a factor of 0.85 a notch the distance
    // becomes 0.7225 of the framed one.
    QWheelEvent wheel(QPointF(240, 180), viewport->mapToGlobal(QPointF(240, 180)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_NEAR(viewport->camera().distance(), framed * 0.85f * 0.85f, 1e-3);
    // Unlimited, 60 further notches would shrink the distance to under a ten-thousandth, so the
    // camera surely meets its lower limit.
    for (int i = 0; i < 30; ++i)
        QApplication::sendEvent(viewport, &wheel);
    EXPECT_NEAR(viewport->camera().distance(), 1.2f * radius, 1e-4) << "never closer than 1.2 radii";
    const QImage orbited = save(QStringLiteral("orbit-zoomed"));
    EXPECT_GT(difference(orbited, first), 0.02);

    // Every render mode, on the dark background where glass and x-ray show (textured
    // reloads the file and resets the camera).
    ViewportState look = state;
    look.dark = true;
    // A changed token forces a new load although the path is the same, and that takes the camera
    // from its closest zoom back to the first view.
    look.reloadToken = 1;
    apply(look);
    // Kept for comparison after the loop, to show that textured mode draws something other than
    // clay once it is chosen again.
    QImage clay;
    for (const render::PreviewMode mode : render::kAllPreviewModes) {
        look.mode = mode;
        apply(look);
        const QImage image = save(QStringLiteral("mode-") + render::toRaw(mode));
        // The first view leaves room around the model, so its thin wires cover the least.
        EXPECT_GT(modelCoverage(image), 0.035) << render::toRaw(mode).toStdString();
        if (mode == render::PreviewMode::clay)
            clay = image;
    }
    look.mode = render::PreviewMode::textured;
    apply(look);
    EXPECT_NEAR(viewport->camera().distance(), framed, 1e-4) << "back to textured reloaded the file";
    EXPECT_GT(difference(restedFrame(), clay), 0.01);
    // The dark background has to be off again, since one of the looks below switches it on and
    // must differ from the plain picture.
    look.dark = false;
    apply(look);
    // Looks are seen from a little above, so the floor, its shadow and the grid show.
    controller.pointCamera({0.4f, 0.6f, 1}, 1.2f);

    // Looks: environments, sky backgrounds, ground shadow, grid, wireframe overlay, lenses.
    struct Look {
        // The name is both the failure message and the name of the saved picture; the function
        // makes its change on a fresh copy of the common state.
        const char* name;
        std::function<void(ViewportState&)> change;
    } looks[] = {
        {"look-sunset", [](ViewportState& s) { s.lighting.environment = render::ViewerEnvironment::sunset; }},
        {"look-night", [](ViewportState& s) { s.lighting.environment = render::ViewerEnvironment::night; }},
        {"look-sky-background", [](ViewportState& s) { s.lighting.environmentAsBackground = true; }},
        {"look-blurred-sky", [](ViewportState& s) { s.lighting.environmentAsBackground = true; s.lighting.blurBackground = true; }},
        {"look-ground-shadow", [](ViewportState& s) { s.groundShadow = true; s.lighting.shadowDarkness = 0.6; }},
        {"look-grid", [](ViewportState& s) { s.lighting.groundGrid = true; }},
        {"look-wireframe-on-top", [](ViewportState& s) { s.lighting.wireframeOnTop = true; }},
        {"look-dark-background", [](ViewportState& s) { s.dark = true; }},
        {"look-warm-key-exposure", [](ViewportState& s) { s.lighting.warmth = 3000; s.lighting.exposure = 1; }},
        {"look-orthographic", [](ViewportState& s) { s.lighting.orthographic = true; }},
        {"look-lens-100", [](ViewportState& s) { s.lighting.lens = 100; }},
        {"look-export-preview", [](ViewportState& s) { s.previewBackground = scene::Color{0.1f, 0.3f, 0.2f, 1}; s.previewLightingScale = 0.5; }},
    };
    // Baseline for the looks. It is grabbed after the camera was aimed, so a difference from it
    // comes from the look and not from the viewpoint.
    const QImage plain = restedFrame();
    const float plainDistance = controller.viewDistance().value();
    for (const Look& entry : looks) {
        // Working on a copy keeps looks from piling up, and applying the common state at the end
        // of the round also brings back the lens and its distance.
        ViewportState changed = look;
        entry.change(changed);
        apply(changed);
        const QImage image = save(QString::fromLatin1(entry.name));
        // A longer lens moves the camera back to keep the model's size: only the perspective
        // changes, slightly.
        const bool lens = QByteArray(entry.name) == "look-lens-100";
        // The limits are small because a look may touch few pixels: 0.002 is an average of about
        // half a level out of 255 in each channel.
        EXPECT_GT(difference(image, plain), lens ? 0.0005 : 0.002) << entry.name;
        if (lens) {
            // The tangent of half the field of view is inversely proportional to the lens length,
            // so going from 50 to 100 halves it and the distance must double.
            EXPECT_NEAR(controller.viewDistance().value(), 2 * plainDistance, 1e-3);
        }
        apply(look);
    }
}

TEST_F(ViewportTest, GroundShadowDarkensTheFloorUnderTheModel)
{
    ViewportState base;
    base.lighting.elevationDegrees = 60;
    load(helpers::writeTexturedModel(dir), base);
    // Looking down at about 50 degrees (the arctangent of 1.2) spreads the floor over the lower
    // half of the picture, where the shadow is counted.
    controller.pointCamera({0, 1.2f, 1}, 1.0f);
    const QImage without = restedFrame();
    ViewportState shadowed = state;
    shadowed.groundShadow = true;
    shadowed.lighting.shadowDarkness = 0.8;
    apply(shadowed);
    const QImage with = save(QStringLiteral("ground-shadow-from-above"));
    // Floor pixels below the model and outside it get darker; the background far away stays.
    int darker = 0;
    // Sampling every third pixel of the lower half gives 60 × 160 = 9600 samples, and just over
    // 200 of them must darken. The margin of 25 grey levels keeps slight shading changes from
    // counting.
    for (int y = kHeight / 2; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3)
            darker += qGray(with.pixel(x, y)) + 25 < qGray(without.pixel(x, y));
    EXPECT_GT(darker, 200);
    // Exact equality, because the shadow has to fade out completely before the corner and must not
    // tint the floor as a whole.
    EXPECT_EQ(with.pixelColor(2, 2), without.pixelColor(2, 2));
}

TEST_F(ViewportTest, PinchNeverCarriesTheCameraIntoTheModel)
{
    load(helpers::writeTexturedModel(dir));
    const float radius = viewport->camera().radius();
    // The camera is not reset between pinches, so the larger ones start from a position that is
    // already close and press against the limit.
    for (const double magnification : {0.5, 1.0, 3.0}) {
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(240, 180),
                                  QPointF(240, 180), viewport->mapToGlobal(QPointF(240, 180)), magnification, QPointF());
        QApplication::sendEvent(viewport, &pinch);
        // The slack covers float rounding when the distance sits exactly on the limit.
        EXPECT_GE(viewport->camera().distance(), 1.2f * radius - 1e-4f);
        // Distance alone would not reveal a camera that had passed through the model and come out
        // at the far side; its z position does.
        EXPECT_GT(viewport->camera().position().z(), viewport->camera().centre().z()) << "still in front";
    }
    EXPECT_GT(modelCoverage(restedFrame()), 0.3) << "close up, the model fills the view";
}

TEST_F(ViewportTest, LightFramesWhileMovingAndTheFullFrameAtRest)
{
    // Set ahead of the load, so that the dense model is already measured against this number when
    // it arrives.
    viewport->setStandInTriangles(4000);
    load(helpers::writeTexturedModel(dir, QStringLiteral("dense.glb"), 64, 128));
    ASSERT_TRUE(helpers::waitFor([&] { return viewport->hasStandIn(); }));
    // Lets a full frame that is still due be drawn now. Arriving later, it would raise the count
    // and be mistaken for the one that follows the movement.
    restedFrame();
    const int full = viewport->fullFrames();
    for (int i = 0; i < 5; ++i) {
        viewport->orbitBy(0.05f, 0);
        // A repaint draws at once instead of queueing, so the frame is made well inside the rest
        // time after the orbit step and must be a light one.
        viewport->repaint();
        EXPECT_TRUE(viewport->lastFrameWasLight());
    }
    // Grabbed straight after the last step, without the pause of restedFrame, to catch the picture
    // that a person sees while dragging.
    const QImage moving = viewport->grabFramebuffer();
    moving.save(helpers::viewerOutput(QStringLiteral("stand-in-while-moving")));
    EXPECT_GT(modelCoverage(moving), 0.05);
    // Nothing touches the viewport during this wait, so a higher count can come just from the
    // viewport's own reaction to the camera resting.
    ASSERT_TRUE(helpers::waitFor([&] { return viewport->fullFrames() > full; }, 3000))
        << "the full frame follows by itself once the camera rests";
    EXPECT_FALSE(viewport->lastFrameWasLight());
    const QImage rested = save(QStringLiteral("stand-in-rested"));
    EXPECT_LT(difference(rested, moving), 0.05) << "the light frame shows the same view";
}

TEST_F(ViewportTest, FailedLoadShowsOnlyTheBackground)
{
    load(dir.writeFile(QStringLiteral("broken.glb"), QByteArray("nonsense")));
    EXPECT_FALSE(viewport->hasModel());
    EXPECT_FALSE(viewport->loadError().isEmpty());
    const QImage image = restedFrame();
    EXPECT_LT(modelCoverage(image), 0.001);
    // Same folder and same base name, so the single triangle can take the place of the unreadable
    // model. The state still names the .glb.
    dir.writeFile(QStringLiteral("broken.obj"), QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    ViewportState again = state;
    // The path has not changed, so without a new token the viewport would have no reason to look
    // at the files again.
    again.reloadToken = 1;
    apply(again);
    EXPECT_TRUE(viewport->hasModel()) << "the OBJ beside a refused GLB is shown";
}

TEST_F(ViewportTest, ControllerAimsSpinsAndProjectsLikeThePicture)
{
    load(helpers::writeTexturedModel(dir));
    const auto bounds = controller.modelBounds();
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->centre.y(), 0.25, 1e-5);

    controller.pointCamera({1, 0, 0}, 1.0f);
    const float fov = viewport->camera().camera().fieldOfView;
    // Distance is proportional to 1 / tan(half the field of view), which keeps the model's size in
    // the picture when the lens changes. With a tangent of 0.5773502 the camera stands 2.4 radii
    // away; half that tangent gives 4.8.
    const float expected = bounds->radius * 2.4f * 0.5773502f / std::tan(fov * 0.5f * float(M_PI) / 180.0f);
    EXPECT_NEAR(*controller.viewDistance(), expected, 1e-3);
    EXPECT_NEAR(controller.viewDirection()->x(), 1, 1e-5);
    EXPECT_EQ(*controller.framedOffset(1.5), QVector2D(0, 0));
    controller.pointCamera({0, 0, 0}, 1.0f);
    EXPECT_NEAR(controller.viewDirection()->z(), 1, 1e-5) << "a zero direction aims from +z";

    // The centre projects to the middle of the view, and a drawn model pixel sits there.
    const auto centre = controller.project(bounds->centre);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->point.x(), kWidth / 2.0, 0.01);
    EXPECT_NEAR(centre->point.y(), kHeight / 2.0, 0.01);
    // Grabbed with the same camera that projected the centre, so projected points can be looked up
    // as pixels in it.
    const QImage frame = restedFrame();
    EXPECT_NE(frame.pixelColor(kWidth / 2, kHeight / 2), frame.pixelColor(2, 2));
    const QVector3D top(bounds->centre.x(), 1.0f, bounds->centre.z());
    const auto topPoint = controller.project(top);
    ASSERT_TRUE(topPoint);
    // Picture y grows downwards, so + 2 is inside the ball and - 4 further down is above it.
    // Together they pin the projection to within a few pixels of the drawn outline.
    EXPECT_NE(frame.pixelColor(int(topPoint->point.x()), int(topPoint->point.y()) + 2), frame.pixelColor(2, 2))
        << "just under the ball's top is the ball";
    EXPECT_EQ(frame.pixelColor(int(topPoint->point.x()), int(topPoint->point.y()) - 4), frame.pixelColor(2, 2))
        << "just above it the background";
    // The depth returned by project is what makes the way back unique; a point on the view alone
    // would describe a whole ray.
    const auto back = controller.unproject(topPoint->point, topPoint->depth, kHeight);
    ASSERT_TRUE(back);
    EXPECT_LE((*back - top).length(), 1e-4f);
    EXPECT_TRUE(controller.framedWorldHeight(1.0, 10));
    EXPECT_FALSE(controller.framedWorldHeight(1.0, kHeight / 2.0));

    // From the front the left, right, bottom and top faces get handles; front and back are
    // seen end-on.
    const auto handles = controller.cropHandles(mesh::CropBox::full(), {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(handles.size(), 4u);
    EXPECT_EQ(handles[0].side, 0);
    EXPECT_LT(handles[0].point.x(), kWidth / 2.0);
    // `unit` is the way a handle travels on the view while its face crosses the whole box. For the
    // left face it points right, and it must be long enough to drag along.
    EXPECT_GT(handles[0].unit.x(), 40);

    // A spin orbits at a constant height and gives control back when stopped.
    bool spinning = false;
    QObject::connect(&controller, &ModelPreviewController::previewStateChanged, [&](bool on) { spinning = on; });
    const QVector3D start = viewport->camera().position();
    controller.previewSpin(true, 0.1);
    EXPECT_TRUE(spinning);
    // A person's drag and the spin would both move the camera, so the controls are locked for as
    // long as the preview runs.
    EXPECT_FALSE(viewport->cameraControlEnabled());
    // Waits for movement rather than for a set time, as the speed of the first frames depends on
    // the machine.
    EXPECT_TRUE(helpers::waitFor([&] { return (viewport->camera().position() - start).length() > 0.1f; }, 10000));
    EXPECT_NEAR(viewport->camera().position().y(), start.y(), 1e-4);
    controller.stopPreview();
    EXPECT_FALSE(spinning);
    EXPECT_TRUE(viewport->cameraControlEnabled());
}

// A freshly loaded model, and the view F restores (a reload), show the whole model with room
// around it: a box is not cut at the top and bottom, nor does one face fill the view.
TEST_F(ViewportTest, TheFirstViewShowsTheWholeModel)
{
    // The portrait case matters because there the width is the tighter side: 300 / 420 is 0.71
    // against 1.33 for landscape, so the camera has to stand further back.
    struct Case {
        const char* name;
        QSize size;
    } cases[] = {{"landscape", {kWidth, kHeight}}, {"portrait", {300, 420}}};
    const QString box = dir.writeFile(QStringLiteral("box.glb"), boxModel().glb());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The viewport is not in a layout, so it does not follow its host and both are resized.
        // This comes before the load, since the framing uses the viewport's shape.
        host->resize(c.size);
        viewport->setGeometry(QRect(QPoint(0, 0), c.size));
        ViewportState next;
        // Both rounds use the same file. One more than the last token makes the second round load
        // it again and frame it for the new shape.
        next.reloadToken = state.reloadToken + 1; // what F does
        load(box, next);
        ASSERT_TRUE(viewport->hasModel());
        const float radius = viewport->camera().radius();
        EXPECT_NEAR(viewport->camera().distance(),
                    OrbitCamera::framingDistance(radius, render::fieldOfViewForLens(50), double(c.size.width()) / c.size.height()),
                    1e-4);
        const QVector3D offset = viewport->camera().position() - viewport->camera().centre();
        EXPECT_NEAR(offset.x(), 0, 1e-5);
        EXPECT_NEAR(offset.y(), 0, 1e-5) << "straight in front of the centre, as before";
        const QImage frame = restedFrame();
        frame.save(helpers::viewerOutput(QStringLiteral("first-view-box-") + QString::fromLatin1(c.name)));
        EXPECT_EQ(modelPixelsOnTheEdges(frame, 2), 0) << "the model reaches the edge of the view";
        EXPECT_GT(modelCoverage(frame), 0.12) << "and still fills a good part of it";
    }
}

TEST_F(ViewportTest, CameraPathOverlayLeavesOutKeyframesBehindTheCamera)
{
    load(helpers::writeTexturedModel(dir));
    auto* guides = new FramingGuidesOverlay(viewport);
    guides->setGeometry(viewport->rect());
    guides->setAspect(16.0 / 9.0);
    guides->show();
    auto* overlay = new CameraPathOverlay(&controller, viewport);
    overlay->setGeometry(viewport->rect());
    overlay->show();
    // A factor of 3 stands well back, so that keyframes placed around the model lie inside the
    // view.
    controller.pointCamera({0.3f, 0.5f, 1}, 3.0f);
    const QVector3D c = controller.modelBounds()->centre;
    const float d = viewport->camera().distance();
    // The view direction points from the model to the camera, which stands d away from the centre.
    // Twice that distance along it is therefore d behind the camera.
    const QVector3D behind = c + *controller.viewDirection() * 2 * d;
    Keyframes keyframes = {controller.lookTransform(c + QVector3D(-1.6f, 0.3f, 1.2f)),
                           controller.lookTransform(behind), // behind the camera
                           controller.lookTransform(c + QVector3D(1.6f, 0.6f, 1.0f)),
                           controller.lookTransform(c + QVector3D(0.3f, 1.4f, -1.4f))};
    // The projected list runs parallel to the keyframes: a hidden one leaves an empty entry and
    // not a gap, so that index 2 still means the third keyframe.
    overlay->setKeyframes(keyframes);
    const auto projected = overlay->projectedKeyframes();
    ASSERT_EQ(projected.size(), 4u);
    EXPECT_TRUE(projected[0]);
    EXPECT_FALSE(projected[1]) << "no mirrored marker for a keyframe behind the camera";
    EXPECT_TRUE(projected[2]);
    EXPECT_TRUE(projected[3]);
    save(QStringLiteral("overlay-camera-path-and-guides"), host.get());

    // Resting the pointer on the plus between markers 3 and 4 names what it does; elsewhere
    // the overlay has no help text.
    const auto helpAt = [&](const QPointF& point) {
        // The event is sent by hand, so no hover delay is needed. A help event starts out
        // accepted, so the overlay has to ignore it where it has nothing to say.
        QHelpEvent help(QEvent::ToolTip, point.toPoint(), overlay->mapToGlobal(point.toPoint()));
        QApplication::sendEvent(overlay, &help);
        return help.isAccepted() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(helpAt((projected[2]->point + projected[3]->point) / 2), QStringLiteral("Insert a keypoint here"));
    EXPECT_EQ(helpAt(projected[3]->point), QString()) << "a marker has no help text";
    // The tooltip is shared by the whole application and would otherwise stay up into later steps.
    QToolTip::hideText();

    // Dragging marker 3 moves that keyframe within its depth plane, aimed at the centre.
    Keyframes edited;
    QObject::connect(overlay, &CameraPathOverlay::keyframesEdited, [&](const Keyframes& k) { edited = k; });
    const QPoint marker = projected[2]->point.toPoint();
    QTest::mousePress(overlay, Qt::LeftButton, {}, marker);
    // A small first move tests the threshold that separates a tap from a drag. The next move, (30,
    // -20), is about 36 points from the press and counts.
    QTest::mouseMove(overlay, marker + QPoint(5, 0));
    EXPECT_TRUE(edited.empty()) << "under 10 points is no drag yet";
    QTest::mouseMove(overlay, marker + QPoint(30, -20));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, marker + QPoint(30, -20));
    // An edit reports the complete list of keyframes, not just the changed one.
    ASSERT_EQ(edited.size(), 4u);
    EXPECT_EQ(overlay->selected(), 2);
    // In a keyframe matrix column 3 holds the camera position and column 2 its backward axis,
    // which is why the viewing direction is the negated column 2.
    const QVector3D moved = edited[2].column(3).toVector3D();
    EXPECT_GT((moved - keyframes[2].column(3).toVector3D()).length(), 0.05f);
    const QVector3D forward = -edited[2].column(2).toVector3D();
    // Both vectors have length 1, so a dot product of 1 means that the moved camera still looks
    // straight at the centre.
    EXPECT_NEAR(QVector3D::dotProduct(forward, (c - moved).normalized()), 1, 1e-4);

    // Tapping marker 1 selects it and jumps the camera there.
    const QPoint first = overlay->projectedKeyframes()[0]->point.toPoint();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, first);
    EXPECT_EQ(overlay->selected(), 0);
    EXPECT_LE((viewport->camera().position() - keyframes[0].column(3).toVector3D()).length(), 1e-4f);

    // The index names the keyframe before the gap. 3 is the last of four and has no gap after it;
    // 0 puts the new keyframe at index 1 and selects it.
    overlay->insertMidpoint(3);
    EXPECT_EQ(overlay->keyframes().size(), 4u) << "no keyframe after the last";
    overlay->insertMidpoint(0);
    EXPECT_EQ(overlay->keyframes().size(), 5u);
    EXPECT_EQ(overlay->selected(), 1);
}

TEST_F(ViewportTest, CropHandlesAndBarEditTheBox)
{
    // Wider than the usual test view, since the bar with its picker, count and buttons needs the
    // room.
    host->resize(720, 420);
    viewport->setGeometry(0, 0, 720, 420);
    load(helpers::writeTexturedModel(dir));
    // An oblique view, so that no face is seen end-on and all six get a handle.
    controller.pointCamera({0.8f, 0.5f, 1}, 1.0f);
    CropSession session;
    session.loadCentroids(state.modelPath);
    // The triangle centres arrive some time after the request. The bar needs them to count what a
    // cut removes.
    ASSERT_TRUE(helpers::waitFor([&] { return !session.centroids().empty(); }));
    auto* handles = new CropHandlesOverlay(&session, &controller, viewport);
    handles->setGeometry(viewport->rect());
    handles->show();
    auto* bar = new CropBar(&session, viewport);
    bar->adjustSize();
    bar->move((viewport->width() - bar->width()) / 2, viewport->height() - bar->height() - 18);
    bar->show();
    EXPECT_EQ(bar->countText(), QStringLiteral("Drag a handle to start"));
    EXPECT_FALSE(bar->cropButton()->isEnabled());
    EXPECT_FALSE(bar->resetButton()->isEnabled());

    std::optional<mesh::CropBox> box;
    // Plays the part of the owner: an edit from either widget goes back to both widgets and to the
    // viewport, so handles, bar and picture show the same box.
    auto setBox = [&](const mesh::CropBox& b) {
        box = b;
        handles->setBox(b);
        bar->setBox(b);
        ViewportState next = state;
        next.cropBox = b;
        apply(next);
    };
    QObject::connect(handles, &CropHandlesOverlay::boxEdited, setBox);
    QObject::connect(bar, &CropBar::boxEdited, setBox);
    // Starts from an uncut box, so the first edit below comes from the drag alone.
    setBox(mesh::CropBox::full());
    const auto visible = handles->handles();
    ASSERT_EQ(visible.size(), 6u);
    const CropHandle top = visible[3];
    ASSERT_EQ(top.side, 3);
    // The way outwards is `unit`, so its negative goes into the box. Three tenths of it bring the
    // top from 1 to 0.7.
    const QPointF drag = -top.unit * 0.3; // the top face 30 % down
    QTest::mousePress(handles, Qt::LeftButton, {}, top.point.toPoint());
    // The halfway move gets the drag started before the final position is reached. Rounding to
    // whole points is why the result is compared with a tolerance of 0.02.
    QTest::mouseMove(handles, (top.point + drag / 2).toPoint());
    QTest::mouseMove(handles, (top.point + drag).toPoint());
    QTest::mouseRelease(handles, Qt::LeftButton, {}, (top.point + drag).toPoint());
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->max.y(), 0.7, 0.02);
    EXPECT_TRUE(bar->cropButton()->isEnabled());
    EXPECT_TRUE(bar->countText().startsWith(QStringLiteral("removes "))) << bar->countText().toStdString();
    save(QStringLiteral("overlay-crop-handles-and-bar"), host.get());

    // Switching to the flat cut drops the box made by dragging and leaves a single handle, on the
    // bottom face.
    bar->flatModeButton()->click();
    EXPECT_TRUE(session.flatCut());
    EXPECT_TRUE(box->isFull());
    EXPECT_EQ(handles->visibleSides(), std::vector<int>{2});
    EXPECT_TRUE(bar->sidePicker()->isVisible());
    EXPECT_GE(bar->width(), bar->sizeHint().width()) << "the bar makes room for the side picker";
    // The bar has grown by the side picker, so it is centred again at its old height.
    bar->move((viewport->width() - bar->width()) / 2, bar->y());
    // The flat cut's bar, with its side picker, the count of a cut and the busy title, fits
    // this 720-point viewport with room at both ends.
    for (const mesh::CropBox& cut : {mesh::CropBox::full(), [] {
             mesh::CropBox b = mesh::CropBox::full();
             b.min.setY(0.3f);
             return b;
         }()}) {
        setBox(cut);
        EXPECT_LE(bar->sizeHint().width(), viewport->width() - 2 * 12) << bar->countText().toStdString();
    }
    bar->resize(bar->sizeHint());
    bar->move((viewport->width() - bar->width()) / 2, bar->y());
    save(QStringLiteral("overlay-crop-flat-cut"), host.get());
}

TEST_F(ViewportTest, VideoScrubberDrivesTheCamera)
{
    load(helpers::writeTexturedModel(dir));
    VideoScrubState clip;
    clip.modelPath = state.modelPath;
    clip.seconds = 4;
    // Plain coloured squares replace the rendered frames, so the test does not depend on
    // rendering. Hues 40 apart make neighbouring frames easy to tell apart in the saved picture.
    auto frames = [](const VideoScrubState&) {
        std::vector<QImage> images;
        for (int i = 0; i < VideoScrubber::kFilmstripFrames; ++i) {
            QImage image(80, 80, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 40, 120, 200));
            images.push_back(image);
        }
        return images;
    };
    VideoScrubber scrubber(clip, &controller, frames);
    auto* bar = new VideoScrubberOverlay(&scrubber, viewport);
    // A strip 66 high with a margin of 16 at the left, right and bottom, which puts its top at
    // 278.
    bar->setGeometry(16, kHeight - 16 - 66, kWidth - 32, 66);
    bar->show();
    scrubber.appear();
    EXPECT_TRUE(scrubber.isPlaying());
    EXPECT_FALSE(viewport->cameraControlEnabled());
    // The frames arrive after appear has returned, and the saved picture needs them in the strip.
    ASSERT_TRUE(helpers::waitFor([&] { return !scrubber.thumbnails().empty(); }));
    scrubber.pause();
    EXPECT_TRUE(viewport->cameraControlEnabled());

    // Scrubbing to the start puts the camera at the motion's first position on the rig.
    QWidget* strip = bar->filmstrip();
    // The button stays down until the end of the test, as the rig exists during a scrub and is
    // gone after the release.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(0, 20));
    const auto rig = controller.scrubRig();
    ASSERT_TRUE(rig);
    // Computed from the rig's own centre and distance with the fraction at 0, so the check holds
    // for whatever model is loaded.
    const QVector3D expected = cameraPosition(VideoMotion::turntable, 0, rig->centre, rig->distance, true, 1, 0.46f);
    EXPECT_LE((viewport->camera().position() - expected).length(), 1e-3f);
    QTest::mouseMove(strip, QPoint(strip->width() / 3, 20));
    save(QStringLiteral("overlay-video-scrubber"), host.get());
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(strip->width() / 3, 20));
    // Dividing the width by 3 drops the remainder, so the fraction can lie slightly under a third.
    EXPECT_NEAR(scrubber.fraction(), 1.0 / 3.0, 0.01);
    EXPECT_FALSE(controller.scrubRig());
}
