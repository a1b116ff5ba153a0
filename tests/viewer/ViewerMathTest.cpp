/*
 * Pins the arithmetic behind the viewer's camera and overlays with plain numbers, without opening
 * a window or loading a model. The orbit tests install a sphere, given as centre and radius, move
 * the camera and compare its distance with `fitted`, which works out the framing independently.
 * The projection tests pass a camera through render::frameMatrices into ViewProjection and map
 * points to the screen and back. Path, crop, motion and compare tests check results worked out by
 * hand. Each test builds its own objects, but within a test the moves add up: a step starts from
 * where the last one left the camera.
 */
#include "viewer/CameraPath.h"
#include "viewer/CompareOrbit.h"
#include "viewer/CropHandles.h"
#include "viewer/CropHandlesOverlay.h"
#include "viewer/OrbitCamera.h"
#include "viewer/VideoMotion.h"
#include "viewer/ViewProjection.h"

#include "render/RenderFrame.h"
#include "render/Transforms.h"

#include <gtest/gtest.h>

#include <QQuaternion>

#include <cmath>
#include <numbers>
#include <random>

using namespace sculptory;
using namespace sculptory::viewer;

namespace {

// Compares axis by axis, so the tolerance bounds each component and not the length of the
// difference. A miss is reported at the lines in here and does not end the test, so callers that
// loop add a SCOPED_TRACE to tell which case failed.
void expectNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

void expectMatrixNear(const QMatrix4x4& actual, const QMatrix4x4& expected, float tolerance = 1e-4f)
{
    // constData runs column by column: a miss at elements 12 to 14 is in the position, one at 0 to
    // 2 in the first axis.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.constData()[i], expected.constData()[i], tolerance) << "element " << i;
}

// The position must not lie on the y axis: from there the view towards the origin is parallel to
// the up vector, which leaves the sideways axis undefined.
QMatrix4x4 keyframeAt(const QVector3D& position)
{
    return render::lookAtTransform(position, {0, 0, 0}, {0, 1, 0});
}

} // namespace

// ---- Orbit camera ---------------------------------------------------------------------

// How far back a sphere of radius `r` fits a 50 mm view of `aspect`, with a tenth to spare:
// the narrower of the two half angles (tan 12/50 up and down on the 24 mm sensor) sees r × 1.1.
double fitted(double r, double aspect = 1)
{
    // Sine and not tangent, because the view's edge touches the sphere in front of its centre. For
    // r = 1 and a square view, sin(atan 0.24) is 0.2334 and 1.1 / 0.2334 gives 4.71. The min keeps
    // wide views at the up-and-down angle; only views taller than wide move the camera back.
    return r * 1.1 / std::sin(std::atan(12.0 / 50.0 * std::min(aspect, 1.0)));
}

TEST(OrbitCamera, StartsWhereTheWholeSphereFitsAndKeepsItsBand)
{
    // 16:9 gives the square distance, about 9.43. At 0.5 the half angle's tangent drops to 0.12
    // and the distance grows to about 18.5. An aspect of 0, as from a view without a size yet,
    // must count as square, since the formula would otherwise divide by zero.
    const struct {
        double aspect;
        double distance;
    } cases[] = {{1, fitted(2)}, {16.0 / 9.0, fitted(2)}, {0.5, fitted(2, 0.5)}, {0, fitted(2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        OrbitCamera camera;
        camera.install({{1, 2, 3}, 2}, c.aspect);
        expectNear(camera.position(), {1, 2, float(3 + c.distance)});
        // The third column is the camera's backward axis, so its negative is the viewing
        // direction.
        expectNear(-camera.transform().column(2).toVector3D(), {0, 0, -1});
        EXPECT_NEAR(OrbitCamera::framingDistance(2, render::fieldOfViewForLens(50), c.aspect), c.distance, 1e-4);
    }
    EXPECT_NEAR(fitted(1), 4.71, 0.01) << "the whole sphere, where 3 radii cut it";
    OrbitCamera camera;
    camera.install({{1, 2, 3}, 2});
    // dolly multiplies the distance: 100 times 9.43 is far past the band and stops at its outer
    // end.
    camera.dolly(100);
    EXPECT_NEAR(camera.distance(), 80, 1e-3); // 40 R
    camera.dolly(0.0001f);
    EXPECT_NEAR(camera.distance(), 2.4, 1e-4); // 1.2 R
}

TEST(OrbitCamera, ModelWithoutSizeGetsTheSmallestBand)
{
    // A radius of 0 would put the camera on the centre with an empty band. Raised to 0.001, it
    // gives a band from 0.0012 to 0.04, still 1.2 to 40 radii.
    OrbitCamera camera;
    camera.install({{0, 0, 0}, 0});
    EXPECT_FLOAT_EQ(camera.radius(), 0.001f);
    EXPECT_NEAR(camera.distance(), fitted(0.001), 1e-7);
    camera.dolly(1000);
    EXPECT_NEAR(camera.distance(), 0.04, 1e-6);
    camera.dolly(1e-6f);
    EXPECT_NEAR(camera.distance(), 0.0012, 1e-7);
}

TEST(OrbitCamera, PinchNeverCarriesTheCameraIntoOrThroughTheModel)
{
    // Each magnification from the first camera: the camera stays on its side of the centre,
    // at least 1.2 radii away, still looking at the centre.
    for (const float m : {0.5f, 0.95f, 1.0f, 1.5f, 5.0f, -0.5f, -100.0f}) {
        // From 1 up, a plain factor of 1 − m would be zero or negative and would put the camera on
        // the centre or beyond it; −100 pushes the other way, against the outer limit.
        SCOPED_TRACE(m);
        OrbitCamera camera;
        camera.install({{0, 0, 0}, 1});
        camera.pinch(m);
        EXPECT_GT(camera.position().z(), 0);
        EXPECT_GE(camera.distance(), 1.2f - 1e-5f);
        EXPECT_LE(camera.distance(), 40.0f + 1e-4f);
        expectNear(-camera.transform().column(2).toVector3D(), {0, 0, -1});
    }
    OrbitCamera camera;
    camera.install({{0, 0, 0}, 1});
    // 0.5 halves the distance, 4.71 to 2.36, which is still inside the band, so no limit hides the
    // factor.
    camera.pinch(0.5f);
    EXPECT_NEAR(camera.distance(), fitted(1) / 2, 1e-5);
}

TEST(OrbitCamera, LensChangeKeepsTheModelsSizeOnScreen)
{
    OrbitCamera camera;
    camera.install({{0, 0, 0}, 1});
    // Twice the focal length halves the tangent of the half angle, 0.24 to 0.12, so twice the
    // distance keeps the size on screen.
    camera.applyLens(100, false);
    EXPECT_NEAR(camera.distance(), 2 * fitted(1), 1e-4);
    EXPECT_NEAR(camera.camera().fieldOfView, render::fieldOfViewForLens(100), 1e-4);
    camera.applyLens(100.05, false); // 0.1 mm or less: the camera stays
    EXPECT_NEAR(camera.distance(), 2 * fitted(1), 1e-4);
    camera.applyLens(100, true);
    EXPECT_TRUE(camera.camera().usesOrthographicProjection);
    EXPECT_FLOAT_EQ(camera.camera().orthographicScale, 1.3f);
}

TEST(OrbitCamera, OrbitTurnsAboutTheCentreAtTheSameDistance)
{
    OrbitCamera camera;
    camera.install({{0, 1, 0}, 1});
    const float d = float(fitted(1));
    // A quarter turn carries the camera from +z to +x at the centre's height.
    camera.orbit(float(std::numbers::pi / 2), 0);
    expectNear(camera.position(), {d, 1, 0});
    camera.orbit(0, 10); // pitch is held short of the pole
    EXPECT_NEAR(camera.distance(), d, 1e-4);
    EXPECT_LT(camera.position().y() - 1, d);
    // A sine above 0.9995 means the pitch stops within about 0.032 radians of straight up.
    // Reaching the pole itself would make the view parallel to the up vector.
    EXPECT_GT(camera.position().y() - 1, d * 0.9995f);
}

// ---- Projection -----------------------------------------------------------------------

TEST(ViewProjection, ProjectAndUnprojectRoundTripInLensAndOrthographicViews)
{
    // The fixed seed makes a failing point come back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.5f, 1.5f);
    for (const bool orthographic : {false, true}) {
        for (const double lens : {24.0, 50.0, 135.0}) {
            SCOPED_TRACE(::testing::Message() << "orthographic " << orthographic << " lens " << lens);
            OrbitCamera camera;
            camera.install({{0.2f, 0.4f, -0.1f}, 1.5f});
            camera.orbit(0.7f, 0.3f);
            // The 24 mm lens brings the camera closest: 7.07 × 24 / 50 is about 3.39 from the
            // centre. The farthest corner of the sampled cube is about 3.01 away, so every point
            // stays in front.
            camera.applyLens(lens, orthographic);
            render::RenderFrame frame;
            frame.width = 1280;
            frame.height = 800;
            frame.camera = {camera.camera(), camera.transform()};
            const scene::Geometry::Bounds bounds{{-2, -2, -2}, {2, 2, 2}};
            // The view is in points, half the frame's pixels each way. Both have the aspect 1.6,
            // so the picture is not stretched between them.
            const ViewProjection projection(render::frameMatrices(frame, bounds), QSizeF(640, 400));
            int tried = 0;
            for (int i = 0; i < 1000; ++i) {
                const QVector3D p(coordinate(random), coordinate(random), coordinate(random));
                const auto projected = projection.project(p);
                ASSERT_TRUE(projected) << "points around the model are in front of the camera";
                const auto back = projection.unproject(projected->x, projected->y, projected->depth);
                ASSERT_TRUE(back);
                ASSERT_LE((*back - p).length(), 1e-4f) << i;
                ++tried;
            }
            EXPECT_EQ(tried, 1000);
        }
    }
}

TEST(ViewProjection, PointsBehindTheCameraHaveNoPlaceOnScreen)
{
    render::RenderFrame frame;
    frame.width = 400;
    frame.height = 300;
    frame.camera.worldTransform = render::lookAtTransform({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    const ViewProjection projection(render::frameMatrices(frame, std::nullopt), QSizeF(400, 300));
    const auto centre = projection.project({0, 0, 0});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 200, 1e-6);
    EXPECT_NEAR(centre->y, 150, 1e-6);
    // The camera stands at z = 5 and looks towards −z, so z = 8 is 3 units behind it. Dividing by
    // the negative w there would still yield a position, which is why the sign has to be tested
    // first.
    EXPECT_FALSE(projection.project({0.5f, 0.5f, 8})) << "behind: would project mirrored";
    EXPECT_FALSE(projection.project({0, 0, 5})) << "on the camera's plane";
    frame.camera.camera.usesOrthographicProjection = true;
    // An orthographic matrix leaves w at 1 for every point, so this case needs a test that does
    // not rely on w. The projection is built anew because the frame's camera has changed.
    const ViewProjection orthographic(render::frameMatrices(frame, std::nullopt), QSizeF(400, 300));
    EXPECT_FALSE(orthographic.project({0.5f, 0.5f, 8}));
}

// ---- Camera path ----------------------------------------------------------------------

TEST(CameraPath, InterpolatesThroughTheKeyframesAtEqualSteps)
{
    // Three keyframes make two segments of half the path each, whatever their length. Values
    // outside 0 to 1 are held at the ends.
    const Keyframes keyframes = {keyframeAt({0, 0, 4}), keyframeAt({4, 0, 0}), keyframeAt({0, 3, -4})};
    expectMatrixNear(CameraPath::interpolate(keyframes, 0), keyframes[0]);
    expectMatrixNear(CameraPath::interpolate(keyframes, 0.5f), keyframes[1]);
    expectMatrixNear(CameraPath::interpolate(keyframes, 1), keyframes[2]);
    expectMatrixNear(CameraPath::interpolate(keyframes, -3), keyframes[0]);
    expectMatrixNear(CameraPath::interpolate(keyframes, 7), keyframes[2]);
    // Smoothstep inside a segment: a quarter of the whole path is halfway along the first.
    const QMatrix4x4 quarter = CameraPath::interpolate(keyframes, 0.25f);
    // Positions run straight between keyframes: (2, 0, 2) is 2.83 from the origin, although both
    // ends are 4 away.
    expectNear(quarter.column(3).toVector3D(), {2, 0, 2});
    // An eighth: f = 0.25, eased to 0.15625.
    expectNear(CameraPath::interpolate(keyframes, 0.125f).column(3).toVector3D(), {0.625f, 0, 3.375f});
    // No keyframes give the identity, and a single one is returned as it is, without a segment to
    // divide by.
    EXPECT_EQ(CameraPath::interpolate({}, 0.3f), QMatrix4x4());
    EXPECT_EQ(CameraPath::interpolate({keyframes[1]}, 0.3f), keyframes[1]);
}

TEST(CameraPath, TurnsAlongTheShorterArc)
{
    // Two orientations 40° apart about y, given with quaternions of opposite sign.
    QMatrix4x4 a(QQuaternion::fromAxisAndAngle(0, 1, 0, 10).toRotationMatrix());
    QMatrix4x4 b(QQuaternion::fromAxisAndAngle(0, 1, 0, 50).toRotationMatrix());
    const QMatrix4x4 middle = CameraPath::midpoint(a, b);
    const QMatrix4x4 expected(QQuaternion::fromAxisAndAngle(0, 1, 0, 30).toRotationMatrix());
    expectMatrixNear(middle, expected);
    // The easing maps 0.5 to 0.5, so halfway along a single segment must equal the midpoint.
    const QMatrix4x4 slerped = CameraPath::interpolate({a, b}, 0.5f);
    expectMatrixNear(slerped, expected);
}

TEST(CameraPath, LabelsAndTimestamps)
{
    const struct {
        QVector3D position;
        const char* label;
    } labels[] = {
        {{0, 0, 5}, "Front · eye level"},     {{0, 0, -5}, "Back · eye level"},
        {{5, 1, 0}, "Right side · eye level"}, {{-5, 4, 1}, "Left side · high angle"},
        {{0, 5, 0}, "Front · high angle"},    {{1, -3, 5}, "Front · low angle"},
        {{0, 0, 0}, "Front · eye level"},
        // The cut-offs: exactly 0.45 of the way up is still eye level, and so is exactly
        // 0.15 down (unit directions, so the height is the written one).
        {{0, 0.45f, 0.8930286f}, "Front · eye level"}, {{0, 0.46f, 0.8879189f}, "Front · high angle"},
        {{0, -0.15f, 0.9886860f}, "Front · eye level"}, {{0, -0.16f, 0.9871170f}, "Front · low angle"},
    };
    // The keyframes are only moved, not turned, so the label has to come from the position
    // relative to the centre. (−5, 4, 1) has height 4 / 6.48 = 0.62, above 0.45, hence high angle.
    // Straight above or on the centre there is no horizontal direction, and the side falls back to
    // Front.
    for (const auto& row : labels) {
        QMatrix4x4 keyframe;
        keyframe.translate(row.position);
        EXPECT_EQ(CameraPath::label(keyframe, {0, 0, 0}), QString::fromUtf8(row.label));
    }
    // Keyframes are 2.5 seconds apart and halves round up: index 1 is 2.5 s, shown as 0:03, and
    // index 3 is 7.5 s, shown as 0:08.
    const std::pair<int, const char*> stamps[] = {{0, "0:00"}, {1, "0:03"}, {3, "0:08"}, {24, "1:00"}, {2, "0:05"}};
    for (const auto& [index, text] : stamps)
        EXPECT_EQ(CameraPath::timestamp(index), QString::fromLatin1(text)) << index;
}

TEST(FramingGuides, GuideRectangles)
{
    // The largest centred rectangle of the aspect: 16:9 across 400 is 225 high, which leaves 37.5
    // above and below. An empty view or an aspect of 0 gives an empty rectangle.
    EXPECT_EQ(framingGuideRect({400, 300}, 1), QRectF(50, 0, 300, 300));
    EXPECT_EQ(framingGuideRect({400, 300}, 16.0 / 9.0), QRectF(0, 37.5, 400, 225));
    EXPECT_TRUE(framingGuideRect({0, 0}, 1).isEmpty());
    EXPECT_TRUE(framingGuideRect({400, 300}, 0).isEmpty());
}

// ---- Crop handles ---------------------------------------------------------------------

TEST(CropHandles, DraggingFacesKeepsTheirLimits)
{
    const mesh::CropBox full;
    const QPointF right(100, 0); // 100 points per unit towards +x
    struct Case {
        const char* name;
        int side;
        double dx;
        bool symmetric;
        QVector3D min, max;
    } cases[] = {
        {"left face in by 0.3", 0, 30, false, {0.3f, 0, 0}, {1, 1, 1}},
        {"a low face never passes 0.9", 0, 300, false, {0.9f, 0, 0}, {1, 1, 1}},
        {"left face out stops at 0", 0, -50, false, {0, 0, 0}, {1, 1, 1}},
        {"right face in by 0.2", 1, -20, false, {0, 0, 0}, {0.8f, 1, 1}},
        {"right face never below 0.1", 1, -300, false, {0, 0, 0}, {0.1f, 1, 1}},
        {"left with Alt moves right too", 0, 10, true, {0.1f, 0, 0}, {0.9f, 1, 1}},
        {"right with Alt moves left too", 1, -25, true, {0.25f, 0, 0}, {0.75f, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The drag is measured along the face's direction on screen: 30 points over 100 per unit
        // move it by 0.3. The 7 points across it must not count.
        const mesh::CropBox box = CropHandles::dragged(full, c.side, right, QPointF(c.dx, 7), c.symmetric);
        expectNear(box.min, c.min, 1e-6f);
        expectNear(box.max, c.max, 1e-6f);
    }
    mesh::CropBox narrow;
    narrow.max.setX(0.5f);
    // The limit follows the opposite face: with max at 0.5 the low face stops at 0.45, although 90
    // points ask for 0.9.
    EXPECT_NEAR(CropHandles::dragged(narrow, 0, right, {90, 0}, false).min.x(), 0.45, 1e-6);
    EXPECT_EQ(CropHandles::dragged(full, 0, {0, 0}, {50, 0}, false), full) << "a handle without a unit ignores drags";

    // A face seen nearly end-on, 40 points per unit or less, gets no handle.
    const std::pair<QPointF, bool> units[] = {{{40, 0}, false}, {{24, -32}, false}, {{0, 40.01}, true}, {{-30, 30}, true}};
    // The length decides and not a single component: (24, −32) is exactly 40 long and gets no
    // handle, while (−30, 30) is 42.4 long and does.
    for (const auto& [unit, shown] : units)
        EXPECT_EQ(CropHandles::hasHandle(unit), shown) << unit.x() << ", " << unit.y();
}

TEST(CropHandles, CountAndVolumeTexts)
{
    EXPECT_EQ(CropHandlesOverlay::tooltip(3), QStringLiteral("Drag to cut from the top. Alt resizes from the centre."));
    mesh::CropBox box;
    box.min.setX(0.5f);
    // The outside points lie at x = 0.1, below the box's 0.5; the ten added at 0.9 are kept and
    // must not be counted.
    const auto centroidsWithOutside = [](int outside) {
        std::vector<QVector3D> points(std::size_t(outside), QVector3D(0.1f, 0.5f, 0.5f));
        points.resize(points.size() + 10, QVector3D(0.9f, 0.5f, 0.5f));
        return points;
    };
    const std::pair<int, const char*> rows[] = {{1, "removes 1 triangles"}, {999, "removes 999 triangles"},
                                                {1000, "removes 1k triangles"}, {1499, "removes 1k triangles"}, {1500, "removes 2k triangles"}};
    for (const auto& [outside, text] : rows)
        EXPECT_EQ(CropHandles::removalText(centroidsWithOutside(outside), box), QString::fromLatin1(text));
    const mesh::CropBox half{{0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}};
    // Half of each side keeps 0.5³ = 0.125 of the volume, and 12.5 rounds up to 13. Without
    // centroids the removal text falls back to this one.
    EXPECT_EQ(CropHandles::keepText(half), QStringLiteral("keeps 13% of the volume"));
    EXPECT_EQ(CropHandles::removalText({}, half), QStringLiteral("keeps 13% of the volume"));
}

// ---- Motions and the compare orbit ----------------------------------------------------

TEST(VideoMotion, PositionsOfTheMotions)
{
    const QVector3D centre(1, 0, 0);
    const QVector3D start = cameraPosition(VideoMotion::turntable, 0, centre, 2, true, 1, 0);
    expectNear(start, centre + 2 * QVector3D(0, 0.35f, 1).normalized());
    expectNear(cameraPosition(VideoMotion::turntable, 1, centre, 2, true, 1, 0), start);
    const QVector3D quarter = cameraPosition(VideoMotion::turntable, 0.25f, centre, 2, true, 1, 0);
    // A quarter turn reaches x = 1 + 2 / 1.06, about 2.89; turning the other way would give about
    // −0.89.
    EXPECT_GT(quarter.x(), 2.5f) << "clockwise turns the angle up first";
    // Halfway through, the dolly stands at 0.6 of the distance, 1.2 of 2, and on a slightly lower
    // line than the turntable.
    expectNear(cameraPosition(VideoMotion::dolly, 0.5f, centre, 2, true, 1, 0),
               centre + 1.2f * QVector3D(0, 0.28f, 1).normalized());
    EXPECT_EQ(videoMotionFromRaw(u"spiral"), VideoMotion::spiral);
    EXPECT_FALSE(videoMotionFromRaw(u"Spiral"));
}

TEST(CompareOrbit, ZoomAndPitchStopAtTheirLimits)
{
    CompareOrbit orbit;
    orbit.scroll(1000, false);
    EXPECT_DOUBLE_EQ(orbit.distance, 1.4);
    orbit.pinch(-10);
    EXPECT_DOUBLE_EQ(orbit.distance, 8);
    EXPECT_DOUBLE_EQ(orbit.pivotX(0.7), 1.75);
    // A point of drag is 0.01 radians, so both angles ask for 10. Pitch stops at a quarter turn,
    // while yaw may run on past a full one.
    orbit.drag({1000, 1000});
    EXPECT_DOUBLE_EQ(orbit.pitch, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(orbit.yaw, 10);
    orbit.scroll(-40, true);
    EXPECT_DOUBLE_EQ(orbit.distance, 8);
}
