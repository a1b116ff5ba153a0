/*
 * Paints a box's blotchy texture in memory and photographs the box from a circle of cameras. The
 * texture is drawn from fixed seeds into one atlas of six cells, and the box's texture coordinates
 * point into the same cells, so the cell layout in the two loops of makeBlotchedBox has to agree.
 * The pictures are then rendered one after another on the shared render thread. A caller gets
 * either every picture it asked for or none.
 */
#include "ScanViews.h"

#include "render/EnvironmentImages.h"
#include "render/RenderThread.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"

#include "scene/Geometry.h"
#include "scene/Material.h"
#include "scene/MaterialImage.h"
#include "scene/Node.h"

#include <QPainter>

#include <cmath>
#include <numbers>
#include <random>

namespace sculptory::testing {

namespace {

using scene::GeometryElement;
using scene::GeometrySource;

// The seed fixes the random sequence, but the order in which the arguments below call unit(random)
// is left to the compiler. A seed therefore repeats its picture within one build, not necessarily
// across compilers.
QImage blotchTexture(int side, unsigned seed)
{
    QImage texture(side, side, QImage::Format_RGB32);
    texture.fill(QColor(236, 228, 210));
    QPainter painter(&texture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Large blotches first, small ones over them, so every scale holds corners and edges.
    for (const auto& [count, radius] : {std::pair{24, 0.16}, {70, 0.08}, {160, 0.035}}) {
        for (int i = 0; i < count; ++i) {
            painter.setBrush(QColor::fromHsvF(unit(random), 0.45 + 0.5 * unit(random), 0.25 + 0.7 * unit(random)));
            // The radius is 0.5 to 1.5 times its nominal size: with side 256 the large blotches
            // reach 20 to 61 pixels, the smallest 4 to 13.
            const double r = radius * side * (0.5 + unit(random));
            painter.drawEllipse(QPointF(unit(random) * side, unit(random) * side), r, r * (0.4 + unit(random)));
        }
    }
    return texture;
}

} // namespace

scene::Scene makeBlotchedBox(const QVector3D& size)
{
    const QVector3D h = size / 2;
    // Each face: normal, then two axes u, v with u × v = normal.
    const float faces[6][9] = {
        {1, 0, 0, 0, 0, -1, 0, 1, 0}, {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},
        {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0},
    };
    std::vector<float> positions, normals, texcoords;
    std::vector<std::uint32_t> indices;
    int faceIndex = 0;
    for (const auto& f : faces) {
        // Four new vertices per face, because a corner needs a different normal and texture
        // position on each of the three faces it joins. The second face starts at 12 / 3 = 4 and
        // gets the triangles 4, 5, 6 and 4, 6, 7.
        const std::uint32_t base = std::uint32_t(positions.size() / 3);
        // The corners run counter-clockwise seen from outside, which follows from u × v = normal.
        // Changing this order or an axis sign alone turns the triangles inside out.
        for (const auto& [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            // For size (1.6, 1.0, 0.7) the first corner of the +x face is (0.8, -0.5, 0.35).
            for (int axis = 0; axis < 3; ++axis)
                positions.push_back(h[axis] * (f[axis] + su * f[3 + axis] + sv * f[6 + axis]));
            normals.insert(normals.end(), {f[0], f[1], f[2]});
            // Each face takes its own third of a 3 × 2 atlas, so no two faces look alike.
            const float u = (float(faceIndex % 3) + (su + 1) / 2.0f) / 3.0f;
            // Integer division picks the row and 1 - sv turns the axis round, so sv = 1 gets the
            // smaller v. Face 4 covers u from 1/3 to 2/3 and v from 0.5 to 1.
            const float v = (float(faceIndex / 3) + (1 - sv) / 2.0f) / 2.0f;
            texcoords.insert(texcoords.end(), {u, v});
        }
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        ++faceIndex;
    }
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, normals, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, texcoords, 2));
    geometry->elements.push_back(GeometryElement::triangles(indices));

    auto material = std::make_shared<scene::Material>();
    QImage atlas(768, 512, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the atlas is handed to the material.
        QPainter painter(&atlas);
        // Same cells as the texture coordinates above: face 4 is drawn at (256, 256).
        for (int face = 0; face < 6; ++face)
            painter.drawImage(QPoint(face % 3 * 256, face / 3 * 256), blotchTexture(256, 7919u * unsigned(face + 1)));
    }
    material->diffuse.contents = scene::MaterialImage::fromImage(atlas, QStringLiteral("blotches.png"));
    material->roughness.contents = 0.95f; // matte: highlights move with the camera and mislead matching
    geometry->materials.push_back(material);

    scene::Scene scene;
    auto node = scene::Node::make(QStringLiteral("box"));
    node->geometry = geometry;
    scene.rootNode().addChild(node);
    return scene;
}

QList<QImage> renderRingViews(const scene::Scene& scene, int count, QSize pictureSize, float distance)
{
    const QImage studio = render::EnvironmentImages::studio();
    QList<QImage> views;
    for (int i = 0; i < count; ++i) {
        const bool upper = i % 2 == 1;
        const float elevation = (upper ? 40.0f : 15.0f) * std::numbers::pi_v<float> / 180;
        // The azimuth advances on every picture while the rings alternate. With 24 pictures
        // neighbours are 15° apart and each ring has a camera every 30°; picture 0 stands on the
        // +z side, so the first photo faces the box's front.
        const float azimuth = 2 * std::numbers::pi_v<float> * float(i) / float(count);
        const QVector3D position(distance * std::cos(elevation) * std::sin(azimuth), distance * std::sin(elevation),
                                 distance * std::cos(elevation) * std::cos(azimuth));
        render::RenderFrame frame;
        frame.width = pictureSize.width();
        frame.height = pictureSize.height();
        frame.camera.camera.fieldOfView = 40;
        frame.camera.camera.automaticallyAdjustsZRange = true;
        frame.camera.worldTransform = render::lookAtTransform(position, QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        frame.environment.lighting = studio;
        frame.environment.background = scene::Color{0.5f, 0.5f, 0.5f, 1.0f};
        QImage image = render::RenderThread::shared().run(
            [&](render::SceneRenderer& renderer) { return renderer.render(scene, frame); });
        // One failed picture discards those already drawn, so a short list never passes for a full
        // ring.
        if (image.isNull())
            return {};
        views << image.convertToFormat(QImage::Format_RGB32);
    }
    return views;
}

} // namespace sculptory::testing
