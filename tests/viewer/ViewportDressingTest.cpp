#include "ViewerFixtures.h"

#include "viewer/ModelBounds.h"
#include "viewer/ModelLoading.h"
#include "viewer/ViewportDressing.h"
#include "viewer/ViewportNodes.h"

#include "core/GenerationJob.h"
#include "mesh/MeshCropper.h"
#include "render/Transforms.h"
#include "scene/SceneReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace sculptory;
using namespace sculptory::viewer;
namespace helpers = sculptory::testing;

namespace {

// Gives null when the root has no such node, which the tests use to check that a helper was taken
// away.
scene::NodePtr child(scene::Scene& scene, const QString& name)
{
    return scene.rootNode().childNode(name, false);
}

// A scene with one unit cube of triangles from (0, 0, 0) to (1, 1, 1).
scene::Scene cubeScene()
{
    scene::Scene scene;
    std::vector<float> positions;
    // The bits of the corner number are its coordinates, x lowest: corner 5 is binary 101, so (1,
    // 0, 1).
    for (int corner = 0; corner < 8; ++corner)
        positions.insert(positions.end(), {float(corner & 1), float((corner >> 1) & 1), float((corner >> 2) & 1)});
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(scene::GeometrySource::fromFloats(scene::GeometrySource::Semantic::vertex, positions, 3));
    // Two triangles per face, wound counter-clockwise seen from outside: 0, 2, 3 lies in z = 0 and
    // its normal points to −z. New faces need the same winding to face outwards.
    geometry->elements.push_back(scene::GeometryElement::triangles(
        {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5}));
    auto node = scene::Node::make(QStringLiteral("cube"));
    node->geometry = geometry;
    scene.rootNode().addChild(node);
    return scene;
}

// A missing node and one without children both give an empty list, so a test that cares about the
// difference has to look the node up itself.
std::vector<scene::NodePtr> slabs(scene::Scene& scene)
{
    auto removed = child(scene, ViewportNodes::kCropRemoved);
    return removed ? removed->children() : std::vector<scene::NodePtr>{};
}

// Measures the geometry in its own space, without the node's transform. The slab must have
// geometry with positions, as the box is used unchecked.
QVector3D slabSize(const scene::NodePtr& slab)
{
    const auto box = slab->geometry->boundingBox();
    return box->max - box->min;
}

} // namespace

TEST(ViewportLighting, DefaultLookAndNight)
{
    auto scene = cubeScene();
    render::ViewerLighting lighting;
    // Lights must be applied before they are looked up, because cubeScene has none.
    ViewportDressing::applyLights(scene, lighting, std::nullopt);
    auto key = child(scene, ViewportNodes::kKeyLight);
    auto fill = child(scene, ViewportNodes::kFillLight);
    ASSERT_TRUE(key && key->light && fill && fill->light);
    EXPECT_EQ(key->light->type, scene::Light::Type::directional);
    EXPECT_NEAR(key->light->intensity, 800, 1e-3) << "6500 K is white, so the intensity stands";
    EXPECT_EQ(fill->light->type, scene::Light::Type::ambient);
    EXPECT_NEAR(fill->light->intensity, 150, 1e-4);
    // Azimuth 315, elevation 40: Euler angles (−0.698, 5.498, 0).
    const QMatrix4x4 expected = render::eulerRotation(-0.6981317f, 5.497787f, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(key->transform.constData()[i], expected.constData()[i], 1e-5);
    EXPECT_NEAR(ViewportDressing::environment(lighting, std::nullopt, {}).lightingIntensity, 1.0, 1e-12);

    lighting.environment = render::ViewerEnvironment::night;
    lighting.exposure = 1;
    // The nodes fetched above are read again after this call, so it must change the existing
    // lights in place; with replaced nodes the old pointers would still show 150. The scale of 0.5
    // reaches the fill light only, and the key light stays at 800.
    ViewportDressing::applyLights(scene, lighting, 0.5);
    EXPECT_NEAR(fill->light->intensity, 60, 1e-4) << "2^1 × 0.5 × 60";
    EXPECT_NEAR(key->light->intensity, 800, 1e-3);
    EXPECT_NEAR(ViewportDressing::environment(lighting, std::nullopt, {}).lightingIntensity, 1.0, 1e-12)
        << "night halves the sky, exposure doubles it; the lighting scale leaves it";
}

TEST(ViewportLighting, BackgroundsAndSky)
{
    render::ViewerLighting lighting;
    // Without a preview colour the flag picks between a near-black and an off-white default.
    EXPECT_EQ(ViewportDressing::resolvedBackground(lighting, std::nullopt, true), (scene::Color{0.114f, 0.114f, 0.122f, 1}));
    EXPECT_EQ(ViewportDressing::resolvedBackground(lighting, std::nullopt, false), (scene::Color{0.957f, 0.953f, 0.945f, 1}));
    const scene::Color preview{0.2f, 0.3f, 0.4f, 1};
    EXPECT_EQ(ViewportDressing::resolvedBackground(lighting, preview, true), preview);
    lighting.environmentAsBackground = true;
    EXPECT_TRUE(std::holds_alternative<QImage>(ViewportDressing::environment(lighting, std::nullopt, {}).background));
    // The order is preview colour, then sky, then default: the sky is still switched on here and
    // has to give way.
    EXPECT_TRUE(std::holds_alternative<scene::Color>(ViewportDressing::environment(lighting, preview, preview).background))
        << "an export preview's own background hides the sky";
}

TEST(ViewportFloor, GridAndShadowSitAtTheModelsLowestPoint)
{
    auto scene = cubeScene();
    const auto box = modelBoundingBox(scene);
    render::ViewerLighting lighting;
    lighting.groundGrid = true;
    // This comes first because the shadow settings checked below live on the key light, which this
    // call creates.
    ViewportDressing::applyLights(scene, lighting, std::nullopt);
    ViewportDressing::applyGroundGrid(scene, lighting, box);
    ViewportDressing::applyGroundShadow(scene, true, lighting, {0.5f, 0.5f, 0.5f, 1}, box);
    auto grid = child(scene, ViewportNodes::kGrid);
    ASSERT_TRUE(grid);
    const auto gridBox = grid->geometry->boundingBox();
    // Half the unit cube's diagonal, about 0.866, so the grid is about 2.77 wide.
    const float radius = std::sqrt(3.0f) / 2;
    EXPECT_NEAR(gridBox->max.x() - gridBox->min.x(), 3.2f * radius, 1e-5);
    EXPECT_EQ(grid->geometry->elements.front().primitiveCount, 26);
    EXPECT_FLOAT_EQ(grid->transform.column(3).y(), 0);
    EXPECT_FALSE(grid->castsShadow);

    auto key = child(scene, ViewportNodes::kKeyLight);
    EXPECT_TRUE(key->light->castsShadow);
    EXPECT_FLOAT_EQ(key->light->shadowRadius, 10); // softness 0.4
    EXPECT_FLOAT_EQ(key->light->shadowColor.a, 0.32f);
    auto floor = child(scene, ViewportNodes::kFloor);
    ASSERT_TRUE(floor);
    EXPECT_FALSE(floor->castsShadow);
    EXPECT_EQ(*floor->geometry->materials.front()->diffuse.color(), (scene::Color{0.5f, 0.5f, 0.5f, 1}));

    // Helpers reach far beyond the model; the model's box does not see them.
    EXPECT_EQ(modelBoundingBox(scene)->min, box->min);
    EXPECT_EQ(modelBoundingBox(scene)->max, box->max);

    lighting.groundGrid = false;
    ViewportDressing::applyGroundGrid(scene, lighting, box);
    ViewportDressing::applyGroundShadow(scene, false, lighting, {}, box);
    EXPECT_FALSE(child(scene, ViewportNodes::kGrid));
    EXPECT_FALSE(child(scene, ViewportNodes::kFloor));
    // Still the node fetched before the switch, so the shadow has to be turned off on the light
    // itself; removing the floor is not enough.
    EXPECT_FALSE(key->light->castsShadow);
}

TEST(ViewportCropPreview, OutlineAndHatchedSlabs)
{
    auto scene = cubeScene();
    // The cube is the root's only child at this point; once an overlay has been added, front() may
    // be another node. Stretching one axis shows whether slabs are measured in model units or in
    // fractions.
    scene.rootNode().children().front()->transform.scale(2, 1, 1); // model box x 0…2
    const auto box = modelBoundingBox(scene);
    ViewportDressing::applyCropOverlay(scene, mesh::CropBox::full(), box);
    ASSERT_TRUE(child(scene, ViewportNodes::kCropOverlay));
    EXPECT_TRUE(slabs(scene).empty());

    mesh::CropBox cut;
    cut.min.setX(0.3f);
    ViewportDressing::applyCropOverlay(scene, cut, box);
    // Only the low x face is moved, so a single slab is due. It covers x from 0 to 0.6, and its
    // node stands at the middle, 0.3.
    ASSERT_EQ(slabs(scene).size(), 1u);
    const auto slab = slabs(scene).front();
    EXPECT_NEAR(slabSize(slab).x(), 0.6, 1e-5) << "the lowest 30 % of the extent in x";
    EXPECT_NEAR(slab->transform.column(3).x(), 0.3, 1e-5);
    EXPECT_EQ(slab->geometry->materials.front(), ViewportDressing::hatchMaterial());

    // Each face is in by 0.0005 of the extent, 0.001 units here, which is too thin to be shown as
    // a slab.
    const mesh::CropBox edges{{0.0005f, 0, 0}, {0.9995f, 1, 1}};
    ViewportDressing::applyCropOverlay(scene, edges, box);
    EXPECT_TRUE(slabs(scene).empty());
    // After three calls there is still one node of each kind, so a call must clear the last
    // preview. The removed-parts node stays even when it holds no slabs.
    EXPECT_EQ(scene.rootNode().children().size(), 3u) << "one outline, one removed-parts node, the model";

    // With both y faces at 0.5 the box has no height. The outline is kept at 0.0001 so that it
    // does not collapse, and there is one slab below the cut and one above.
    const mesh::CropBox flat{{0, 0.5f, 0}, {1, 0.5f, 1}};
    ViewportDressing::applyCropOverlay(scene, flat, box);
    const auto outline = child(scene, ViewportNodes::kCropOverlay)->geometry->boundingBox();
    EXPECT_NEAR(outline->max.y() - outline->min.y(), 0.0001, 1e-7);
    EXPECT_EQ(slabs(scene).size(), 2u);

    ViewportDressing::applyCropOverlay(scene, std::nullopt, box);
    EXPECT_FALSE(child(scene, ViewportNodes::kCropOverlay));
    EXPECT_FALSE(child(scene, ViewportNodes::kCropRemoved));
}

// The preview's box is the cut's box, and a cut removes exactly the triangles whose centres
// leave it: counted here from the viewer's world box over the loaded file.
TEST(ViewportCropPreview, PreviewBoxIsTheCutsBox)
{
    helpers::TempDir dir;
    // The file goes into a job folder because the crop at the end takes a job with that folder as
    // well as the path.
    const QString path = helpers::writeTexturedModel(dir, QStringLiteral("job/model.glb"));
    LoadedModel model = ModelLoading::load(path);
    ASSERT_TRUE(model.scene && model.box);
    // The helpers the viewport adds do not move the box.
    render::ViewerLighting lighting;
    lighting.groundGrid = true;
    ViewportDressing::applyGroundGrid(*model.scene, lighting, model.box);
    ViewportDressing::applyGroundShadow(*model.scene, true, lighting, {}, model.box);
    const mesh::CropBox box{{0.2f, 0.35f, 0.1f}, {0.9f, 1.0f, 0.7f}};
    ViewportDressing::applyCropOverlay(*model.scene, box, model.box);
    const auto viewerBox = modelBoundingBox(*model.scene);
    ASSERT_TRUE(viewerBox);
    EXPECT_EQ(viewerBox->min, model.box->min);
    EXPECT_EQ(viewerBox->max, model.box->max);
    // Fractions become world positions along each axis. The fixture's y runs from −0.5 to 1, so
    // 0.35 maps to −0.5 + 0.35 × 1.5 = 0.025, and 1.0 maps to the top.
    const QVector3D low = fromNormalized(*viewerBox, box.min), high = fromNormalized(*viewerBox, box.max);
    const auto outline = model.scene->rootNode().childNode(ViewportNodes::kCropOverlay, false);
    ASSERT_TRUE(outline);
    const QVector3D outlineCentre = outline->transform.column(3).toVector3D();
    EXPECT_LE((outlineCentre - (low + high) / 2).length(), 1e-6f);

    // Count what the viewer's box keeps, triangle by triangle, in world space.
    std::int64_t inside = 0, total = 0;
    model.scene->rootNode().forEach([&](const scene::Node& node) {
        // Only the model's own triangles may count. Slabs are recognised by their parent, because
        // the name that marks them as helpers is on the node above them.
        if (!node.geometry || ViewportNodes::isViewportNode(node.name) || (node.parent() && node.parent()->name == ViewportNodes::kCropRemoved))
            return;
        const auto positions = node.geometry->firstSource(scene::GeometrySource::Semantic::vertex)->floatVectors(3);
        const QMatrix4x4 world = node.worldTransform();
        for (const auto& element : node.geometry->elements) {
            // Elements that give no triangle indices are passed over, as they have no triangles to
            // count.
            const auto indices = element.triangleIndices();
            if (!indices)
                continue;
            for (std::size_t t = 0; t + 2 < indices->size(); t += 3) {
                QVector3D c;
                for (int k = 0; k < 3; ++k) {
                    const std::size_t v = (*indices)[t + std::size_t(k)];
                    // Vertices go to world space before averaging because low and high are world
                    // positions; a node's own transform would otherwise shift the centre.
                    c += world.map(QVector3D((*positions)[3 * v], (*positions)[3 * v + 1], (*positions)[3 * v + 2]));
                }
                c /= 3;
                ++total;
                // Adds 1 when the centre is inside. Both ends are inclusive, so a centre exactly
                // on a face is kept, and the cutter has to agree for the counts below to match.
                inside += c.x() >= low.x() && c.y() >= low.y() && c.z() >= low.z() && c.x() <= high.x()
                          && c.y() <= high.y() && c.z() <= high.z();
            }
        }
    });
    // The box must remove some triangles and keep some; otherwise the comparisons would also hold
    // for a cut that does nothing.
    ASSERT_GT(inside, 0);
    ASSERT_LT(inside, total);
    const auto centroids = mesh::MeshCropper::normalizedCentroids(path);
    // The same count from the other side: centroids as fractions of the box, less the removed
    // ones. Both are made signed first, so that a wrong count shows as a negative number instead
    // of wrapping.
    EXPECT_EQ(std::int64_t(centroids.size()) - std::int64_t(mesh::MeshCropper::removedCount(centroids, box)), inside);

    core::GenerationJob job;
    job.id = QStringLiteral("job-1");
    job.jobFolderPath = dir.filePath(QStringLiteral("job"));
    // The preview and the count are compared with a real cut of the same file, which gets the
    // fractions and not the world box.
    const auto cut = mesh::MeshCropper::crop(job, path, box.min, box.max, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(cut) << cut.error().explanation().toStdString();
    EXPECT_EQ(cut->keptTriangles, inside);
}

TEST(ViewportLoading, GltfFallsBackToTheObjBesideIt)
{
    helpers::TempDir dir;
    const QString broken = dir.writeFile(QStringLiteral("model.GLB"), QByteArray("not a model"));
    // This must run before model.obj is written: the same path is loaded again below, and only the
    // new neighbour makes it succeed.
    EXPECT_FALSE(ModelLoading::load(broken).scene) << "capitals take the glTF road and fail there";
    dir.writeFile(QStringLiteral("model.obj"), QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    const LoadedModel model = ModelLoading::load(broken);
    ASSERT_TRUE(model.scene);
    EXPECT_EQ(model.triangles, 1);
    EXPECT_FALSE(ModelLoading::load(dir.filePath(QStringLiteral("missing.stl"))).error.isEmpty());
}

TEST(ViewportLoading, StandInIsLighterAndSharesNothingTheLooksChange)
{
    helpers::TempDir dir;
    // 64 × 128 quads are 16,384 triangles, and the block adds 32, so the model is well above the
    // 4000 asked for below.
    const LoadedModel model = ModelLoading::load(helpers::writeTexturedModel(dir, QStringLiteral("m.glb"), 64, 128));
    ASSERT_TRUE(model.scene);
    ASSERT_GT(model.triangles, 16000);
    const auto input = ModelLoading::standInInput(*model.scene);
    EXPECT_FALSE(ModelLoading::makeStandIn(*input, model.triangles)) << "a model within the budget needs none";
    const auto standIn = ModelLoading::makeStandIn(*input, 4000);
    ASSERT_TRUE(standIn);
    std::int64_t triangles = 0;
    std::vector<scene::MaterialPtr> materials;
    standIn->forEach([&](const scene::Node& node) {
        if (!node.geometry)
            return;
        for (const auto& element : node.geometry->elements)
            triangles += element.primitiveCount;
        materials.insert(materials.end(), node.geometry->materials.begin(), node.geometry->materials.end());
    });
    // The budget is a target and not an exact count, hence the wide range from 1000 to 6000.
    EXPECT_LT(triangles, 6000);
    EXPECT_GT(triangles, 1000);
    std::int64_t vertices = 0;
    standIn->forEach([&](const scene::Node& node) {
        if (node.geometry)
            vertices += node.geometry->vertexCount();
    });
    // Three vertices per triangle is what a mesh without any shared vertices would need, so
    // staying below it shows that neighbours still share theirs.
    EXPECT_LT(vertices, 3 * triangles) << "only the vertices the lighter triangles use are kept";
    model.scene->rootNode().forEach([&](const scene::Node& node) {
        if (!node.geometry)
            return;
        for (const auto& material : node.geometry->materials)
            EXPECT_EQ(std::count(materials.begin(), materials.end(), material), 0);
    });
    ASSERT_FALSE(materials.empty());
    EXPECT_TRUE(materials.front()->diffuse.image()) << "the copy keeps the texture";
}
