/*
 * Dresses a scene around the model with lights, a backdrop, a ground grid, a shadow-catching floor
 * and a crop preview. The helper nodes hang directly under the root and are found by name, so each
 * apply function can run again after a settings change and update, replace or remove its earlier
 * work. applyLights() has to run before applyGroundShadow(), which looks the key light up but
 * doesn't create it. Grid, floor and crop preview are sized from the model's box, so they need
 * another call when the model changes.
 */
#include "viewer/ViewportDressing.h"

#include "viewer/ModelBounds.h"
#include "viewer/ViewportNodes.h"

#include "render/EnvironmentImages.h"
#include "render/LightUnits.h"
#include "render/Transforms.h"
#include "render/ViewerBackground.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>
#include <numbers>

namespace sculptory::viewer::ViewportDressing {

namespace {

using scene::Color;
using scene::GeometryElement;
using scene::GeometrySource;
using scene::Material;
using scene::Node;
using MaterialPtr = scene::MaterialPtr;

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

scene::NodePtr directChild(scene::Scene& scene, const QString& name)
{
    return scene.rootNode().childNode(name, false);
}

void removeChild(scene::Scene& scene, const QString& name)
{
    if (auto node = directChild(scene, name))
        node->removeFromParent();
}

// Reuses a node of this name that already carries a light and replaces one that doesn't. The type
// is set at creation only, so an existing light keeps the type it has.
scene::NodePtr lightNode(scene::Scene& scene, const QString& name, scene::Light::Type type)
{
    auto node = directChild(scene, name);
    if (!node || !node->light) {
        if (node)
            node->removeFromParent();
        node = Node::make(name);
        node->light = std::make_shared<scene::Light>();
        node->light->type = type;
        node->castsShadow = false;
        scene.rootNode().addChild(node);
    }
    return node;
}

Color fromQColor(const QColor& color)
{
    return {float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())};
}

MaterialPtr constantMaterial(const Color& color)
{
    auto material = std::make_shared<Material>();
    material->lightingModel = Material::LightingModel::constant;
    material->diffuse.contents = color;
    // Lets the flat ground and thin overlays be seen from either side.
    material->doubleSided = true;
    return material;
}

// A box from `low` to `high` with texture coordinates 0…1 on every face.
scene::GeometryPtr boxGeometry(const QVector3D& low, const QVector3D& high)
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<std::uint32_t> indices;
    // Builds six faces with four vertices each, 24 in all, because the corners can't be shared:
    // each face needs its own normal and texture coordinates.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            // The two axes that span the face, taken in cyclic order: for axis 1 (y) they are 2
            // (z) and 0 (x).
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const auto base = std::uint32_t(positions.size() / 3);
            for (const auto& [a, b] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
                QVector3D p;
                p[axis] = side ? high[axis] : low[axis];
                p[u] = a ? high[u] : low[u];
                p[v] = b ? high[v] : low[v];
                positions.insert(positions.end(), {p.x(), p.y(), p.z()});
                QVector3D n;
                n[axis] = side ? 1.0f : -1.0f;
                normals.insert(normals.end(), {n.x(), n.y(), n.z()});
                uvs.insert(uvs.end(), {float(a), float(b)});
            }
            // Both sides of an axis use the same corner order, so the triangles wind outward on
            // the high side and inward on the low one. The box therefore wants a double-sided
            // material, as hatchMaterial() is.
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, normals, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, uvs, 2));
    geometry->elements.push_back(GeometryElement::triangles(indices));
    return geometry;
}

// A square on the ground plane (y = 0), 2 × `half` a side, facing up.
scene::GeometryPtr groundSquare(float half)
{
    const std::vector<float> positions = {-half, 0, -half, half, 0, -half, half, 0, half, -half, 0, half};
    const std::vector<float> normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, normals, 3));
    // This order winds counter-clockwise seen from above, in agreement with the upward normals.
    geometry->elements.push_back(GeometryElement::triangles({0, 2, 1, 0, 3, 2}));
    return geometry;
}

scene::GeometryPtr lineGeometry(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices)
{
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    geometry->elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::line, indices));
    return geometry;
}

// The twelve edges of a box centred on the origin.
scene::GeometryPtr boxOutline(const QVector3D& size)
{
    std::vector<float> positions;
    // The bits of the corner number choose the side on x, y and z: corner 5 (binary 101) is at +x,
    // -y, +z.
    for (int corner = 0; corner < 8; ++corner) {
        positions.push_back((corner & 1 ? 0.5f : -0.5f) * size.x());
        positions.push_back((corner & 2 ? 0.5f : -0.5f) * size.y());
        positions.push_back((corner & 4 ? 0.5f : -0.5f) * size.z());
    }
    // Each pair differs in a single bit, which makes it an edge: the first four run along x, the
    // next four along y and the last four along z.
    const std::vector<std::uint32_t> edges = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7};
    return lineGeometry(positions, edges);
}

QImage hatchImage()
{
    // Drawn at twice the 32-point pattern so the stripes stay crisp on dense screens.
    constexpr int kScale = 2;
    // Painted with premultiplied alpha, which QPainter blends in directly, and converted to
    // straight alpha on return.
    QImage image(32 * kScale, 32 * kScale, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kScale, kScale);
    painter.fillRect(QRectF(0, 0, 32, 32), QColor::fromRgbF(0.85f, 0.2f, 0.16f, 0.12f));
    QPainterPath path;
    // Starts left of the image are needed to fill its lower left part: the stripe from -20 enters
    // through the left edge at y = 20.
    for (const int x : {-32, -20, -8, 4, 16, 28}) {
        path.moveTo(x, 0);
        path.lineTo(x + 32, 32);
    }
    painter.setPen(QPen(QColor::fromRgbF(0.85f, 0.2f, 0.16f, 0.55f), 4));
    painter.drawPath(path);
    painter.end();
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

// The preview's colour wins over the one in the settings; the light or dark default is used when
// neither gives a colour.
Color resolvedBackground(const render::ViewerLighting& lighting, std::optional<Color> previewBackground, bool dark)
{
    if (previewBackground)
        return *previewBackground;
    if (const auto colour = render::color(lighting.background))
        return fromQColor(*colour);
    return dark ? Color{0.114f, 0.114f, 0.122f, 1} : Color{0.957f, 0.953f, 0.945f, 1};
}

void applyLights(scene::Scene& scene, const render::ViewerLighting& lighting, std::optional<double> lightingScale)
{
    // Exposure counts in stops, so 1 doubles the light and -1 halves it. environment() applies the
    // same factor, which keeps lamps and surroundings in step.
    const double e = std::exp2(lighting.exposure);
    // Scales the key and fill lights alone; environment() takes no such factor.
    const double s = lightingScale.value_or(1.0);
    auto key = lightNode(scene, ViewportNodes::kKeyLight, scene::Light::Type::directional);
    render::setLightColorTemperature(*key->light, e * s * lighting.intensity, lighting.warmth);
    key->transform = render::eulerRotation(float(-lighting.elevationDegrees) * kDegrees,
                                           float(lighting.azimuthDegrees) * kDegrees, 0);
    auto fill = lightNode(scene, ViewportNodes::kFillLight, scene::Light::Type::ambient);
    fill->light->color = Color::white();
    fill->light->intensity = float(e * s * render::fillBaseIntensity(lighting.environment) * lighting.fill);
}

render::SceneEnvironment environment(const render::ViewerLighting& lighting, std::optional<Color> previewBackground,
                                     const Color& background)
{
    render::SceneEnvironment result;
    // The light comes from the sharp image even when the visible backdrop is the blurred one.
    result.lighting = render::EnvironmentImages::sharp(lighting.environment);
    result.lightingIntensity = render::environmentLightFactor(lighting.environment) * std::exp2(lighting.exposure)
                               * lighting.environmentStrength;
    if (lighting.environmentAsBackground && !previewBackground) {
        QImage sky = lighting.blurBackground ? render::EnvironmentImages::blurred(lighting.environment)
                                             : render::EnvironmentImages::sharp(lighting.environment);
        // Without an image the backdrop falls through to the plain colour below.
        if (!sky.isNull()) {
            result.background = std::move(sky);
            return result;
        }
    }
    result.background = background;
    return result;
}

// The ground lies at the model's lowest point, or at 0 without a box or with a minimum that isn't
// finite. Grid and floor both use it, so they share one height.
float floorLevel(const std::optional<scene::Geometry::Bounds>& modelBox)
{
    return modelBox && std::isfinite(modelBox->min.y()) ? modelBox->min.y() : 0.0f;
}

void applyGroundGrid(scene::Scene& scene, const render::ViewerLighting& lighting,
                     const std::optional<scene::Geometry::Bounds>& modelBox)
{
    // The old grid goes first in any case, so turning it off is just an early return and turning
    // it on can't leave two.
    removeChild(scene, ViewportNodes::kGrid);
    if (!lighting.groundGrid)
        return;
    const ModelSphere sphere = modelBox ? modelSphere(*modelBox) : ModelSphere{};
    // Half the grid's width. A model of radius 1 gets lines from -1.6 to 1.6, about 0.27 apart;
    // the minimum radius keeps the grid from collapsing to a point.
    const float h = std::max(sphere.radius, 0.01f) * 1.6f;
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    // Thirteen steps close both ends of the twelve cells. Each adds four vertices, one line along
    // z and one along x, so step i owns the indices 4i to 4i + 3.
    for (int i = 0; i <= 12; ++i) {
        const float t = float(i) * 2 * h / 12 - h;
        positions.insert(positions.end(), {t, 0, -h, t, 0, h, -h, 0, t, h, 0, t});
        for (std::uint32_t k = 0; k < 4; ++k)
            indices.push_back(std::uint32_t(4 * i) + k);
    }
    auto geometry = lineGeometry(positions, indices);
    auto material = constantMaterial({0.5f, 0.5f, 0.5f, 0.35f});
    // The grid is translucent, so it must not block what is drawn behind it later.
    material->writesToDepthBuffer = false;
    geometry->materials.push_back(material);
    auto node = Node::make(ViewportNodes::kGrid);
    node->geometry = geometry;
    node->castsShadow = false;
    node->transform.translate(sphere.centre.x(), floorLevel(modelBox), sphere.centre.z());
    scene.rootNode().addChild(node);
}

void applyGroundShadow(scene::Scene& scene, bool groundShadow, const render::ViewerLighting& lighting,
                       const Color& background, const std::optional<scene::Geometry::Bounds>& modelBox)
{
    auto key = directChild(scene, ViewportNodes::kKeyLight);
    // Turning the shadow off undoes both halves: the light stops casting and the floor leaves the
    // scene.
    if (!groundShadow) {
        if (key && key->light)
            key->light->castsShadow = false;
        removeChild(scene, ViewportNodes::kFloor);
        return;
    }
    if (key && key->light) {
        key->light->castsShadow = true;
        key->light->shadowColor = {0, 0, 0, float(lighting.shadowDarkness)};
        // Softness 0 gives a radius of 2, 0.5 gives 12 and 1 gives 22, so even the hardest setting
        // keeps a slight blur.
        key->light->shadowRadius = float(2 + 20 * lighting.shadowSoftness);
    }
    auto floor = directChild(scene, ViewportNodes::kFloor);
    if (!floor) {
        floor = Node::make(ViewportNodes::kFloor);
        floor->castsShadow = false;
        scene.rootNode().addChild(floor);
    }
    // A square reaching past the farthest the camera may go, standing for an endless floor.
    const ModelSphere sphere = modelBox ? modelSphere(*modelBox) : ModelSphere{};
    const float half = 60.0f * sphere.radius;
    auto geometry = groundSquare(half);
    // The floor takes the background's colour so that it merges with a plain backdrop. Its alpha
    // is fixed at 1, whatever the background's own alpha.
    auto material = constantMaterial({background.r, background.g, background.b, 1});
    material->writesToDepthBuffer = true;
    geometry->materials.push_back(material);
    floor->geometry = geometry;
    // The floor node is kept between calls, so without the reset each translation would add to the
    // last one.
    floor->transform.setToIdentity();
    floor->transform.translate(sphere.centre.x(), floorLevel(modelBox), sphere.centre.z());
}

void applyCropOverlay(scene::Scene& scene, const std::optional<mesh::CropBox>& cropBox,
                      const std::optional<scene::Geometry::Bounds>& modelBox)
{
    // The hatched slabs are rebuilt on each call, while the outline node is kept and given new
    // geometry.
    removeChild(scene, ViewportNodes::kCropRemoved);
    auto outline = directChild(scene, ViewportNodes::kCropOverlay);
    const QVector3D size = modelBox ? modelBox->max - modelBox->min : QVector3D();
    // A model that is flat along some axis counts as having nothing to crop, so the outline is
    // taken away as well.
    if (!cropBox || !modelBox || size.x() <= 0 || size.y() <= 0 || size.z() <= 0) {
        if (outline)
            outline->removeFromParent();
        return;
    }
    const QVector3D m = modelBox->min, M = modelBox->max;
    // The crop box is in fractions of the model's box: with a minimum of -1 and a size of 2, a
    // fraction of 0.25 lands at -0.5.
    const QVector3D a = m + cropBox->min * size;
    const QVector3D b = m + cropBox->max * size;

    const bool isNew = !outline;
    if (isNew)
        outline = Node::make(ViewportNodes::kCropOverlay);
    // The lower bound keeps the outline from having a zero or negative side when the crop's limits
    // meet or cross.
    outline->geometry = boxOutline({std::max(b.x() - a.x(), 0.0001f), std::max(b.y() - a.y(), 0.0001f),
                                    std::max(b.z() - a.z(), 0.0001f)});
    auto material = constantMaterial({0.36f, 0.49f, 0.76f, 1});
    material->writesToDepthBuffer = false;
    outline->geometry->materials.push_back(material);
    outline->castsShadow = false;
    outline->transform.setToIdentity();
    // boxOutline() is centred on the origin, so moving it to the midpoint of a and b puts it on
    // the crop.
    outline->transform.translate((a + b) * 0.5f);
    if (isNew)
        scene.rootNode().addChild(outline);

    auto removed = Node::make(ViewportNodes::kCropRemoved);
    removed->castsShadow = false;
    for (int axis = 0; axis < 3; ++axis) {
        // Makes up to six slabs, one for each side that is cut. A slab spans the full model on the
        // other two axes, so slabs of neighbouring sides overlap at the edges and their hatching
        // adds up there.
        for (const bool low : {true, false}) {
            QVector3D slabMin = m, slabMax = M;
            if (low) {
                // A cut of 0.1% or less of the model's size counts as none and gets no slab.
                if (!(cropBox->min[axis] > 0.001f))
                    continue;
                slabMax[axis] = a[axis];
            } else {
                if (!(cropBox->max[axis] < 0.999f))
                    continue;
                slabMin[axis] = b[axis];
            }
            const QVector3D extent = slabMax - slabMin;
            if (extent.x() <= 0 || extent.y() <= 0 || extent.z() <= 0)
                continue;
            auto slab = Node::make();
            slab->geometry = boxGeometry(-extent * 0.5f, extent * 0.5f);
            slab->geometry->materials.push_back(hatchMaterial());
            slab->castsShadow = false;
            slab->transform.translate((slabMin + slabMax) * 0.5f);
            removed->addChild(slab);
        }
    }
    scene.rootNode().addChild(removed);
}

// Built on the first call, once even when several threads ask together. Each caller gets the same
// object, so a change made to it would show on all slabs.
scene::MaterialPtr hatchMaterial()
{
    static std::once_flag once;
    static scene::MaterialPtr material;
    std::call_once(once, [] {
        material = std::make_shared<Material>();
        material->lightingModel = Material::LightingModel::constant;
        material->diffuse.contents = scene::MaterialImage::fromImage(hatchImage(), QStringLiteral("crop-hatch"));
        material->diffuse.wrapS = scene::MaterialProperty::WrapMode::repeat;
        material->diffuse.wrapT = scene::MaterialProperty::WrapMode::repeat;
        // The faces have coordinates from 0 to 1, so this repeats the pattern six times across
        // each, whatever its size; the repeat modes above are needed for coordinates past 1.
        material->diffuse.contentsTransform.scale(6, 6, 1);
        material->doubleSided = true;
        // Lets the model and overlapping slabs show through the translucent hatching, whichever is
        // drawn first among the slabs.
        material->writesToDepthBuffer = false;
        material->blendMode = Material::BlendMode::alpha;
    });
    return material;
}

} // namespace sculptory::viewer::ViewportDressing
