// The welcome splash: the mark's geometry and scene, its appearance with and without reduced
// motion, and a drawn frame.

#include "scene/GeometryElement.h"
#include "scene/GeometrySource.h"
#include "scene/Material.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "ui/onboarding/WelcomeSplash.h"
#include "ui/onboarding/WelcomeSplashMark.h"
#include "ui/theme/Theme.h"

#include "support/ViewTestSupport.h"

#include <QAbstractButton>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <numbers>

namespace sculptory::testing {
namespace {

using namespace ui::onboarding;

// One full turn in radians, so the motion test can state its expected angles as numbers of turns.
constexpr double kTurn = 2 * std::numbers::pi;

TEST(SplashMark, IcosahedronHasSixtyVerticesOnTheUnitSphereWithOutwardFlatNormals)
{
    const scene::GeometryPtr geometry = icosahedron();
    // The fatal checks come before the lookups and dereferences that rely on them, so missing data
    // ends the test instead of crashing it.
    ASSERT_EQ(geometry->sources.size(), 2u);
    const auto positions = geometry->firstSource(scene::GeometrySource::Semantic::vertex)->floatVectors(3);
    const auto normals = geometry->firstSource(scene::GeometrySource::Semantic::normal)->floatVectors(3);
    ASSERT_TRUE(positions && normals);
    ASSERT_EQ(positions->size(), 60u * 3);
    ASSERT_EQ(normals->size(), 60u * 3);

    ASSERT_EQ(geometry->elements.size(), 1u);
    const scene::GeometryElement& element = geometry->elements.front();
    EXPECT_EQ(element.primitiveType, scene::GeometryElement::PrimitiveType::triangles);
    EXPECT_EQ(element.primitiveCount, 20);
    EXPECT_EQ(element.bytesPerIndex, 4);
    const auto indices = element.indices();
    ASSERT_TRUE(indices);
    // Each facet owns its three vertices, since a shared vertex could not carry a different flat
    // normal for each facet. 20 facets times 3 gives 60, so the index list simply counts up.
    for (std::uint32_t i = 0; i < 60; ++i)
        EXPECT_EQ((*indices)[i], i);

    // Reads vector i from a packed x, y, z array: i = 4 takes the floats at 12, 13 and 14.
    const auto at = [](const std::vector<float>& values, int i) {
        return QVector3D(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
    };
    // Corners are compared as text rounded to four decimals, so copies of one corner that differ
    // by a tiny rounding error still count once.
    QSet<QString> corners;
    for (int face = 0; face < 20; ++face) {
        SCOPED_TRACE(face);
        const QVector3D a = at(*positions, 3 * face), b = at(*positions, 3 * face + 1), c = at(*positions, 3 * face + 2);
        // The facet's first normal stands for all three, which the loop below confirms. A facet's
        // centre lies about 0.795 from the origin, so a dot product above 0.7 needs a normal that
        // points outward and close to the line through that centre.
        const QVector3D normal = at(*normals, 3 * face);
        for (int k = 0; k < 3; ++k) {
            const QVector3D p = at(*positions, 3 * face + k);
            EXPECT_NEAR(p.length(), 1.0, 1e-6);
            corners.insert(QStringLiteral("%1 %2 %3").arg(p.x(), 0, 'f', 4).arg(p.y(), 0, 'f', 4).arg(p.z(), 0, 'f', 4));
            EXPECT_EQ(at(*normals, 3 * face + k), normal) << "one normal per facet";
        }
        EXPECT_NEAR(normal.length(), 1.0, 1e-6);
        // Outward and counter-clockwise seen from outside.
        EXPECT_GT(QVector3D::dotProduct(normal, (a + b + c) / 3), 0.7f);
        EXPECT_GT(QVector3D::dotProduct(QVector3D::crossProduct(b - a, c - a), normal), 0);
        // Equilateral: every edge of a unit icosahedron is 1.0515 long.
        for (const float edge : {(b - a).length(), (c - b).length(), (a - c).length()})
            EXPECT_NEAR(edge, 1.0515, 1e-3);
    }
    // Five facets meet at each corner of an icosahedron, so the 60 vertices collapse to 60 / 5 =
    // 12 positions.
    EXPECT_EQ(corners.size(), 12) << "twelve shared corners";

    ASSERT_EQ(geometry->materials.size(), 1u);
    const scene::Material& material = *geometry->materials.front();
    EXPECT_EQ(material.lightingModel, scene::Material::LightingModel::physicallyBased);
    // The extra parentheses keep the macro from splitting the braced colour into several arguments
    // at its commas.
    EXPECT_EQ(*material.diffuse.color(), (scene::Color{0.23f, 0.5f, 0.95f, 1.0f}));
    EXPECT_FLOAT_EQ(*material.metalness.number(), 0.25f);
    EXPECT_FLOAT_EQ(*material.roughness.number(), 0.32f);
    EXPECT_FALSE(material.doubleSided);
}

TEST(SplashMark, SceneHoldsTheMarkThreeLightsAndAnOrthographicCamera)
{
    const auto scene = makeMarkScene();
    const scene::NodePtr mark = scene->rootNode().childNode("mark");
    ASSERT_TRUE(mark && mark->geometry);
    // The scene is built in the pose the spin has at its start, so the first frame needs no jump.
    EXPECT_EQ(mark->transform, markRotation(0));

    struct Expected {
        const char* name;
        scene::Light::Type type;
    };
    for (const Expected& expected : {Expected{"key", scene::Light::Type::directional},
                                     Expected{"fill", scene::Light::Type::directional},
                                     Expected{"ambient", scene::Light::Type::ambient}}) {
        const scene::NodePtr node = scene->rootNode().childNode(expected.name);
        // This must stay fatal: the colour checks after the loop dereference the same nodes and
        // lights without testing them again.
        ASSERT_TRUE(node && node->light) << expected.name;
        EXPECT_EQ(node->light->type, expected.type) << expected.name;
    }
    // Colour temperatures tint the lights: the key light is warmer than the fill.
    const scene::Color key = scene->rootNode().childNode("key")->light->color;
    const scene::Color fill = scene->rootNode().childNode("fill")->light->color;
    // The ratio of red to blue compares tint alone; scaling a colour's brightness would leave it
    // unchanged.
    EXPECT_GT(key.r / key.b, fill.r / fill.b);
    EXPECT_EQ(scene->rootNode().childNode("ambient")->light->color, scene::Color::white());
    EXPECT_FLOAT_EQ(scene->rootNode().childNode("ambient")->light->intensity, 260.0f);
    // The key light shines down onto the mark from above.
    const QVector3D keyDirection = scene->rootNode().childNode("key")->transform.map(QVector3D(0, 0, -1));
    EXPECT_LT(keyDirection.y(), -0.5f);

    const scene::NodePtr camera = scene->rootNode().childNode("camera");
    ASSERT_TRUE(camera && camera->camera);
    EXPECT_TRUE(camera->camera->usesOrthographicProjection);
    EXPECT_FLOAT_EQ(camera->camera->orthographicScale, 1.15f);
    // Mapping the origin through the transform yields the camera's position, six units along z.
    EXPECT_EQ(camera->transform.map(QVector3D()), QVector3D(0, 0, 6));
}

TEST(SplashMotion, TimingsAndSpinWithAndWithoutReducedMotion)
{
    EXPECT_EQ(splashTimings(false), (SplashTimings{700, 1500, 500, true}));
    EXPECT_EQ(splashTimings(true), (SplashTimings{250, 300, 500, false}));

    // One quick turn that settles in 1.3 s, then one turn every 16 s at an even pace.
    struct Case {
        double seconds;
        double turns;
    };
    // The slow turn adds 4 / 16 = 0.25 turns after 4 s. At 16 s the expected angle is 1 turn, not
    // 2, because the slow part wraps to its start; 24 s therefore matches 8 s at 1.5 turns.
    for (const Case c : {Case{0, 0}, Case{1.3, 1}, Case{1.3 + 4, 1.25}, Case{1.3 + 8, 1.5}, Case{1.3 + 16, 1},
                         Case{1.3 + 24, 1.5}})
        EXPECT_NEAR(markSpinAngle(c.seconds), c.turns * kTurn, 1e-6) << c.seconds;
    EXPECT_GT(markSpinAngle(0.65), 0.5 * kTurn) << "the quick turn eases out: past half way at half time";
    // Starting below zero lets the first comparison pass at t = 0, where the angle is 0. From
    // there each step of 0.05 s must strictly increase it.
    double previous = -1;
    for (double t = 0; t < 1.3; t += 0.05) {
        EXPECT_GT(markSpinAngle(t), previous);
        previous = markSpinAngle(t);
    }
}

// Replaces the shared reduced-motion reader with one that answers from a field, so the machine's
// own setting cannot change the results. The destructor puts the old reader back, which also keeps
// the lambda from outliving the fixture it captures.
class SplashTest : public ::testing::Test {
protected:
    SplashTest()
    {
        saved = reduceMotionReader();
        // The answer arrives inside the call itself, so tests need not wait for the setting to be
        // read.
        reduceMotionReader() = [this](QObject*, std::function<void(bool)> done) { done(reduce); };
    }
    ~SplashTest() override { reduceMotionReader() = saved; }

    std::unique_ptr<WelcomeSplashView> showSplash(bool graphics = true)
    {
        auto splash = std::make_unique<WelcomeSplashView>([this] { ++getStarted; });
        splash->setGraphicsAvailable(graphics);
        splash->resize(720, 620);
        splash->show();
        splash->activateWindow();
        // A value-returning function cannot use the fatal ASSERT form, which expands to a plain
        // return. Activation matters because the tests send key presses to this window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(splash.get()));
        return splash;
    }

    // Set this before showSplash(); a splash that is already up keeps the answer it was given.
    bool reduce = false;
    int getStarted = 0;

private:
    ReduceMotionReader saved;
};

TEST_F(SplashTest, WithoutReducedMotionTheMarkSpinsAndTheTextWaits)
{
    auto splash = showSplash();
    ASSERT_TRUE(splash->mark());
    EXPECT_EQ(splash->reduceMotion(), false);
    EXPECT_TRUE(splash->mark()->spins());
    EXPECT_TRUE(splash->markVisible());
    EXPECT_TRUE(splash->buttonVisible());
    // The text waits 1.5 s; the mark is already under way.
    QTest::qWait(300);
    // 300 ms is well inside the 1500 ms wait, so the progress must still be exactly zero.
    EXPECT_EQ(splash->textProgress(), 0.0);
    EXPECT_GT(splash->markProgress(), 0.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash->textProgress() == 1.0; }, 5000));
    EXPECT_EQ(splash->markProgress(), 1.0);

    // "Get Started" and Return both run the creator's action.
    QTest::mouseClick(splash->getStartedButton(), Qt::LeftButton);
    EXPECT_EQ(getStarted, 1);
    // The key goes to the splash itself, not the button, so Return has to work from the window as
    // a whole.
    QTest::keyClick(splash.get(), Qt::Key_Return);
    EXPECT_EQ(getStarted, 2);
}

TEST_F(SplashTest, WithReducedMotionTheMarkStandsStillAndEverythingShowsSooner)
{
    reduce = true;
    auto splash = showSplash();
    ASSERT_TRUE(splash->mark());
    EXPECT_FALSE(splash->mark()->spins());
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash->textProgress() == 1.0; }, 3000));
    EXPECT_EQ(splash->markProgress(), 1.0);
    // A later change of the wish does not reach a splash already shown.
    reduce = false;
    // Runs the event loop briefly, so a late reaction to the changed wish would have time to show.
    QTest::qWait(50);
    EXPECT_FALSE(splash->mark()->spins());
}

TEST_F(SplashTest, WithoutGraphicsTheTextsAndButtonShowAlone)
{
    reduce = true;
    auto splash = showSplash(false);
    // The absence of the mark is checked only once the text has finished appearing, so a mark
    // created along the way would be caught.
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash->textProgress() == 1.0; }, 3000));
    EXPECT_FALSE(splash->mark()) << "no OpenGL widget where OpenGL 3.3 is missing";
    QTest::mouseClick(splash->getStartedButton(), Qt::LeftButton);
    EXPECT_EQ(getStarted, 1);
}

TEST_F(SplashTest, DrawsTheBlueMarkOnATransparentBackground)
{
    reduce = true;
    auto splash = showSplash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash->textProgress() == 1.0; }, 3000));
    IcosahedronMark* mark = splash->mark();
    // Grabbing renders a frame, so lastFrameDrawn() is asked afterwards.
    const QImage frame = mark->grabFramebuffer();
    ASSERT_TRUE(mark->lastFrameDrawn()) << "OpenGL 3.3 is needed";
    ASSERT_FALSE(frame.isNull());
    const QImage pixels = frame.convertToFormat(QImage::Format_ARGB32);
    // This point and the next lie just inside opposite corners, two pixels from the edges, where
    // the mark must not reach.
    EXPECT_EQ(qAlpha(pixels.pixel(2, 2)), 0) << "the panel shows around the mark";
    EXPECT_EQ(qAlpha(pixels.pixel(pixels.width() - 3, pixels.height() - 3)), 0);
    const QRgb centre = pixels.pixel(pixels.width() / 2, pixels.height() / 2);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_GT(qBlue(centre), qRed(centre)) << "a blue mark";
    // Flat facets: several distinct shades across the mark.
    QSet<QRgb> shades;
    // Samples the middle half of each axis every six pixels and skips pixels that are not opaque.
    // The mask drops alpha and the low four bits of each channel, so close shades merge: 0x3A7BF2
    // and 0x3C75F9 both become 0x3070F0.
    for (int y = pixels.height() / 4; y < pixels.height() * 3 / 4; y += 6)
        for (int x = pixels.width() / 4; x < pixels.width() * 3 / 4; x += 6)
            if (qAlpha(pixels.pixel(x, y)) == 255)
                shades.insert(pixels.pixel(x, y) & 0xF0F0F0);
    EXPECT_GE(shades.size(), 4);

    inBothAppearances([&](bool) {
        // Gives the splash time to repaint in the new appearance before it is captured.
        QTest::qWait(30);
        saveViewScreenshot(*splash, "onboarding", "00-splash");
    });
}

} // namespace
} // namespace sculptory::testing

