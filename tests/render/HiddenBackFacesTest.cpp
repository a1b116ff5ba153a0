// Double-sided materials on closed surfaces seen from outside are drawn with their back
// faces culled: which surfaces qualify, and that the pictures stay as they were.

#include "RenderTestScenes.h"

#include "render/RenderThread.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"
#include "render/detail/ClosedSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sculptory;
using render::detail::isClosedOutwardSurface;

namespace {

// A unit cube of 8 shared corners, counter-clockwise seen from outside; `offset` moves it
// along x.
struct Mesh {
    std::vector<float> positions;
    std::vector<std::uint32_t> triangles;

    void addCube(float offset, bool insideOut = false)
    {
        const auto base = std::uint32_t(positions.size() / 3);
        for (int corner = 0; corner < 8; ++corner)
            positions.insert(positions.end(), {offset + float(corner & 1), float((corner >> 1) & 1), float(corner >> 2)});
        const std::uint32_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
        for (const auto& f : faces) {
            if (insideOut)
                triangles.insert(triangles.end(), {base + f[0], base + f[2], base + f[1]});
            else
                triangles.insert(triangles.end(), {base + f[0], base + f[1], base + f[2]});
        }
    }
};

Mesh cube(bool insideOut = false)
{
    Mesh mesh;
    mesh.addCube(0, insideOut);
    return mesh;
}

} // namespace

TEST(HiddenBackFaces, ClosedOutwardSurfacesAreToldFromOpenAndInsideOutOnes)
{
    struct Case {
        const char* name;
        Mesh mesh;
        bool closedOutward;
    };
    std::vector<Case> cases;
    cases.push_back({"a closed cube", cube(), true});
    cases.push_back({"the cube inside out", cube(true), false});
    {
        Mesh open = cube();
        open.triangles.resize(open.triangles.size() - 6); // one side missing
        cases.push_back({"a box without a lid", open, false});
    }
    {
        Mesh flipped = cube();
        std::swap(flipped.triangles[1], flipped.triangles[2]); // one triangle wound the other way
        cases.push_back({"one triangle turned round", flipped, false});
    }
    {
        Mesh fin = cube();
        fin.positions.insert(fin.positions.end(), {0.5f, 2, 0});
        fin.triangles.insert(fin.triangles.end(), {2, 3, 8}); // a third triangle on edge 2–3
        cases.push_back({"a fin on an edge (non-manifold)", fin, false});
    }
    {
        Mesh doubled = cube();
        doubled.triangles.insert(doubled.triangles.end(), {0, 2, 3}); // a triangle twice
        cases.push_back({"a doubled triangle", doubled, false});
    }
    {
        Mesh seams;
        // Every face with corners of its own (split for normals or texture coordinates).
        const Mesh shared = cube();
        for (const std::uint32_t index : shared.triangles) {
            seams.triangles.push_back(std::uint32_t(seams.positions.size() / 3));
            seams.positions.insert(seams.positions.end(), shared.positions.begin() + 3 * index,
                                   shared.positions.begin() + 3 * index + 3);
        }
        cases.push_back({"a cube of split corners", seams, true});
    }
    {
        Mesh sliver = cube();
        sliver.triangles.insert(sliver.triangles.end(), {0, 0, 5}); // no area
        cases.push_back({"a closed cube with a zero-area triangle", sliver, true});
    }
    {
        Mesh two;
        two.addCube(0);
        two.addCube(3);
        cases.push_back({"two separate closed cubes", two, true});
    }
    {
        Mesh mixed;
        mixed.addCube(0);
        mixed.addCube(3, true); // the first's volume outweighs this one's, yet it shows its inside
        mixed.addCube(6);
        cases.push_back({"closed cubes, one of them inside out", mixed, false});
    }
    {
        Mesh sheet;
        sheet.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        sheet.triangles = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}; // both windings, back to back
        cases.push_back({"a flat sheet of two layers", sheet, false});
    }
    {
        Mesh far = cube();
        for (std::size_t i = 0; i < far.positions.size(); i += 3)
            far.positions[i] += 1.0e5f;
        cases.push_back({"a closed cube far from the origin", far, true});
    }
    cases.push_back({"no triangles", Mesh{}, false});

    for (const auto& c : cases)
        EXPECT_EQ(isClosedOutwardSurface(c.mesh.triangles, c.mesh.positions), c.closedOutward) << c.name;

    // A sphere with seams and poles of zero-area triangles, as models are made.
    const auto sphere = sculptory::testing::makeSphere(1.0f, 12, 24);
    const auto positions = sphere->firstSource(scene::GeometrySource::Semantic::vertex)->floatVectors(3);
    const auto indices = sphere->elements[0].indices();
    ASSERT_TRUE(positions && indices);
    EXPECT_TRUE(isClosedOutwardSurface(*indices, *positions)) << "a UV sphere";
}

namespace {

// How many pixels of `a` and `b` differ by more than `tolerance` (of 255) in any channel.
int pixelsApart(const QImage& a, const QImage& b, int tolerance)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888), y = b.convertToFormat(QImage::Format_RGBA8888);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width(); ++i) {
            bool apart = false;
            for (int c = 0; c < 4; ++c)
                apart = apart || std::abs(int(p[4 * i + c]) - int(q[4 * i + c])) > tolerance;
            count += apart ? 1 : 0;
        }
    }
    return count;
}

// The picture with the back faces of closed surfaces culled, and with every back face drawn.
std::pair<QImage, QImage> withAndWithoutCulling(const scene::Scene& scene, const render::RenderFrame& frame)
{
    return render::RenderThread::shared().run([&](render::SceneRenderer& renderer) {
        // A geometry first drawn in a small frame is drawn with both faces that once: the
        // second frame is the one that culls.
        renderer.render(scene, frame);
        const QImage culled = renderer.render(scene, frame);
        renderer.setCullsHiddenBackFaces(false);
        const QImage drawn = renderer.render(scene, frame);
        renderer.setCullsHiddenBackFaces(true);
        return std::pair{culled, drawn};
    });
}

void makeDoubleSided(scene::Scene& scene)
{
    scene.rootNode().forEach([](scene::Node& node) {
        if (node.geometry)
            for (const auto& material : node.geometry->materials)
                material->doubleSided = true;
    });
}

// The sphere without its top rings: a bowl whose inside is in sight from above.
std::shared_ptr<scene::Geometry> bowl()
{
    auto geometry = sculptory::testing::makeSphere(0.8f, 24, 48);
    auto indices = *geometry->elements[0].indices();
    indices.erase(indices.begin(), indices.begin() + 6 * 48 * 8);
    geometry->elements[0] = scene::GeometryElement::triangles(indices);
    geometry->materials.push_back(sculptory::testing::makeMaterial(scene::Color{0.35f, 0.63f, 0.86f, 1.0f}));
    return geometry;
}

// The cube with every triangle wound the other way.
std::shared_ptr<scene::Geometry> insideOutCube()
{
    auto geometry = sculptory::testing::makeCube(1.0f);
    auto indices = *geometry->elements[0].indices();
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
        std::swap(indices[i + 1], indices[i + 2]);
    geometry->elements[0] = scene::GeometryElement::triangles(indices);
    geometry->materials.push_back(sculptory::testing::makeMaterial(scene::Color{0.86f, 0.63f, 0.35f, 1.0f}));
    return geometry;
}

} // namespace

// Pixels may differ only where a back face and a front face meet at the same depth on the
// outline, and then by the rounding of which of the two the last sample took: at most one
// pixel in 500 by more than 2 of 255. Surfaces left double-sided must come out the same to
// the bit.
TEST(HiddenBackFaces, PicturesStayAsTheyWere)
{
    scene::Scene model = sculptory::testing::keyLitSampleModel(render::PreviewMode::textured);
    makeDoubleSided(model);
    render::RenderFrame frame = sculptory::testing::sampleModelFrame();
    frame.width = frame.height = 256;
    const auto [culled, drawn] = withAndWithoutCulling(model, frame);
    ASSERT_FALSE(culled.isNull());
    EXPECT_LE(pixelsApart(culled, drawn, 2), culled.width() * culled.height() / 500) << "the closed textured model";

    struct Case {
        const char* name;
        std::shared_ptr<scene::Geometry> geometry;
        QVector3D eye;
    };
    const Case cases[] = {
        {"an open bowl seen from above", bowl(), {0.4f, 2.6f, 1.2f}},
        {"an inside-out cube", insideOutCube(), {2.0f, 1.5f, 2.5f}},
        // Inside the closed model's box: what is in sight is the inside.
        {"a camera inside a closed sphere", sculptory::testing::makeSphere(1.5f), {0.2f, 0.1f, 0.3f}},
    };
    for (const auto& c : cases) {
        if (c.geometry->materials.empty())
            c.geometry->materials.push_back(sculptory::testing::makeMaterial(scene::Color{0.47f, 0.78f, 0.47f, 1.0f}));
        scene::Scene scene = sculptory::testing::sceneWith(c.geometry);
        makeDoubleSided(scene);
        render::RenderFrame view = sculptory::testing::frontFrame(128, 128, 0);
        view.camera.worldTransform = render::lookAtTransform(c.eye, {0, 0, 0}, {0, 1, 0});
        const auto [culledView, drawnView] = withAndWithoutCulling(scene, view);
        ASSERT_FALSE(culledView.isNull()) << c.name;
        EXPECT_EQ(pixelsApart(culledView, drawnView, 0), 0) << c.name;
    }
}
