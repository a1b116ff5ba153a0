/*
 * Draws a model file to images off screen, as one still or as a ring of frames. Both entry points
 * follow the same path: parse the file into a private scene, dress it and fill in a RenderFrame
 * under the scene lock, then hand both to the shared render thread with the lock released. Stills
 * get their camera from frameStill, which fits the world box or obeys the caller's overrides;
 * turntables use the bounding sphere instead. Materials are prepared and bounds measured before
 * the contact shadow joins the scene, since the shadow must affect neither.
 */
#include "export/ModelSnapshotRenderer.h"

#include "export/StudioEnvironment.h"

#include "render/RenderThread.h"
#include "render/SceneBounds.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"

#include "scene/ModelIOSerializer.h"
#include "scene/SceneReader.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace sculptory::exporting::ModelSnapshotRenderer {

namespace {

constexpr scene::Color kClay{0.84f, 0.82f, 0.79f, 1};
constexpr float kSmallest = 0.001f;     // smallest half-extent and radius
constexpr float kShortest = 0.0001f;    // shortest usable direction, up vector or height
constexpr float kMostlyParallel = 0.99f; // largest |cos| between view and up

scene::Camera snapshotCamera()
{
    scene::Camera camera;
    camera.fieldOfView = kFieldOfView;
    camera.automaticallyAdjustsZRange = true;
    return camera;
}

// Rounds to the nearest whole pixel, so 0.4 becomes 0. renderStill rejects such sizes beforehand,
// renderTurntable tests the rounded width.
int pixels(double length) { return int(std::lround(length)); }

} // namespace

void prepareMaterials(scene::Scene& scene, bool clay)
{
    // Materials shared by several nodes are visited more than once, which is harmless because the
    // values are set outright and not derived from the old ones.
    scene.rootNode().forEach([&](scene::Node& node) {
        if (!node.geometry)
            return;
        for (const auto& material : node.geometry->materials) {
            if (!material)
                continue;
            material->lightingModel = scene::Material::LightingModel::physicallyBased;
            material->transparency = 1.0f;
            material->doubleSided = true;
            if (clay) {
                // Makes a material drawn as lines show up as a solid surface in clay.
                material->fillMode = scene::Material::FillMode::fill;
                material->diffuse.contents = kClay;
                material->metalness.contents = 0.0f;
                material->roughness.contents = 0.7f;
            }
        }
    });
}

std::optional<scene::Scene> loadScene(const QString& modelPath)
{
    auto result = scene::SceneReader::read(modelPath);
    if (!result)
        return std::nullopt;
    return std::move(result).value();
}

scene::Color backgroundColor(const StillOptions& options)
{
    // Wins over the background choice, even over a transparent one.
    if (options.customColor)
        return *options.customColor;
    switch (options.background) {
    case RenderBackground::transparent: return {0, 0, 0, 0};
    case RenderBackground::dark: return {0.09f, 0.09f, 0.09f, 1};
    case RenderBackground::light: return {0.96f, 0.96f, 0.96f, 1};
    }
    return {0, 0, 0, 0};
}

StillFraming frameStill(const scene::Scene& scene, const StillOptions& options)
{
    StillFraming framing;
    // Divides by the height, so callers need a size above zero; renderStill has checked for at
    // least 1 by 1.
    const float aspect = float(options.size.width() / options.size.height());
    // The field of view is vertical, so the horizontal half-angle follows from the aspect. A 1024
    // × 512 picture has aspect 2 and gets atan(2 × 0.364), about 36° to each side instead of 20°.
    const float halfWidthAngle = std::atan(aspect * kTanHalfFieldOfView);

    const auto box = render::worldBoundingBox(scene);
    const auto sphere = render::boundingSphere(scene);
    framing.centre = box ? (box->min + box->max) / 2.0f : sphere.centre;

    // A zero or tiny vector has no usable direction and would spoil the division, so the named
    // angle takes over.
    if (options.viewDirection && options.viewDirection->length() > kShortest)
        framing.direction = *options.viewDirection / options.viewDirection->length();
    else
        framing.direction = direction(options.angle);
    const QVector3D forward = -framing.direction;

    // Looking almost straight up or down, within about 8° of vertical, world y is nearly parallel
    // to the view and the cross products below would collapse towards zero. World z serves as up
    // instead.
    framing.up = std::abs(forward.y()) > kMostlyParallel ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0);
    if (options.viewUp && options.viewUp->length() > kShortest) {
        const QVector3D up = options.viewUp->normalized();
        // A requested up vector that close to the view line is ignored for the same reason, and
        // the default stays.
        if (std::abs(QVector3D::dotProduct(forward, up)) < kMostlyParallel)
            framing.up = up;
    }
    // The order of the factors sets the signs. For a camera on +z, forward is (0, 0, -1) and up
    // (0, 1, 0), which gives side (-1, 0, 0), the picture's left, and screenUp (0, 1, 0).
    framing.side = QVector3D::crossProduct(framing.up, forward).normalized();
    framing.screenUp = QVector3D::crossProduct(forward, framing.side).normalized();

    float halfDepth = 0;
    float halfHeight = kSmallest;
    float halfWidth = kSmallest;
    if (box) {
        // The three bits of the counter pick max or min for x, y and z, so corner 5 (binary 101)
        // is max x, min y, max z. The largest projections on the view axes give the half-extents
        // as the camera sees them.
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D p((corner & 1) ? box->max.x() : box->min.x(), (corner & 2) ? box->max.y() : box->min.y(),
                              (corner & 4) ? box->max.z() : box->min.z());
            const QVector3D q = p - framing.centre;
            halfDepth = std::max(halfDepth, std::abs(QVector3D::dotProduct(q, forward)));
            halfHeight = std::max(halfHeight, std::abs(QVector3D::dotProduct(q, framing.screenUp)));
            halfWidth = std::max(halfWidth, std::abs(QVector3D::dotProduct(q, framing.side)));
        }
    } else {
        halfDepth = halfHeight = halfWidth = std::max(kSmallest, sphere.radius);
    }

    if (options.framedHeight && *options.framedHeight > kShortest) {
        // The 40° view then shows exactly that height at the model's centre.
        framing.distance = *options.framedHeight / kHeightToDistance;
    } else {
        // The extents must fit at the face nearest the camera, hence the added halfDepth. A unit
        // cube seen head-on in a square picture needs 0.5 + 0.5 / 0.364 = 1.87, or 1.99 with the
        // margin. The larger of the height and width demands wins.
        framing.distance = std::max(halfDepth + halfHeight / kTanHalfFieldOfView,
                                    halfDepth + halfWidth / std::tan(halfWidthAngle))
            * kFramingMargin;
        // Applies even when viewDirection has replaced the angle's own direction, but not when
        // framedHeight fixed the distance.
        if (options.angle == RenderAngle::closeUp)
            framing.distance *= kCloseUpFactor;
    }

    const QVector2D offset = options.framedOffset.value_or(QVector2D(0, 0));
    // The camera moves opposite to the wanted shift. Side points left, so a positive x aims
    // further left and the model appears further right; a positive y aims lower and the model
    // appears higher.
    framing.target = framing.centre + offset.x() * framing.side - offset.y() * framing.screenUp;
    framing.position = framing.target + framing.direction * framing.distance;
    return framing;
}

QImage renderStill(const QString& modelPath, const StillOptions& options)
{
    // Written as negated comparisons so that a NaN size is rejected as well.
    if (!(options.size.width() >= 1) || !(options.size.height() >= 1))
        return {};
    std::optional<scene::Scene> scene;
    render::RenderFrame frame;
    frame.width = pixels(options.size.width());
    frame.height = pixels(options.size.height());
    // The file is parsed into a scene nobody else sees before the lock is taken, so a slow
    // or stuck file never holds up other scene work.
    scene = loadScene(modelPath);
    if (!scene)
        return {};
    {
        // The lock covers the dressing of this call's own scene; the drawing below reads only
        // that scene, so the lock is not held while waiting for it.
        std::lock_guard lock(scene::ModelIOSerializer::lock());
        const scene::Color background = backgroundColor(options);
        frame.environment.background = background;
        prepareMaterials(*scene, options.clay);
        // Framing and box come before addContactShadow: its plane is 1.5 times the footprint and
        // would push the camera back if it were measured too.
        const StillFraming framing = frameStill(*scene, options);
        const auto box = render::worldBoundingBox(*scene);

        // Clay takes precedence over a look, so clay stills keep the studio lighting.
        if (options.look && !options.clay)
            options.look->apply(*scene, frame.environment, 1.0, background);
        else
            StudioEnvironment::apply(*scene, frame.environment, 1.0);
        // Must follow prepareMaterials, which would make the shadow's material physically lit and,
        // in clay mode, paint over its picture.
        if (options.shadow && box)
            addContactShadow(*scene, box->min, box->max);

        frame.camera.camera = snapshotCamera();
        frame.camera.worldTransform = render::lookAtTransform(framing.position, framing.target, framing.up);
    }
    // The scene and frame are captured by reference, which relies on run returning only after the
    // drawing is done.
    return render::RenderThread::shared().run(
        [&](render::SceneRenderer& renderer) { return renderer.render(*scene, frame); });
}

QList<QImage> renderTurntable(const QString& modelPath, int frames, double size)
{
    if (frames <= 0)
        return {};
    std::optional<scene::Scene> scene;
    render::RenderFrame frame;
    frame.width = frame.height = pixels(size);
    render::BoundingSphere sphere;
    scene = loadScene(modelPath); // parsed before the lock, as for a still
    if (!scene)
        return {};
    {
        std::lock_guard lock(scene::ModelIOSerializer::lock());
        frame.environment.background = scene::Color{0, 0, 0, 0};
        prepareMaterials(*scene, false);
        // A sphere looks the same from every side, so one distance serves the whole turn and the
        // model keeps its scale from frame to frame.
        sphere = render::boundingSphere(*scene);
        frame.camera.camera = snapshotCamera();
        StudioEnvironment::apply(*scene, frame.environment, 1.0);
    }
    if (frame.width < 1)
        return {};
    // At 4.1 radii the sphere fills about 14° on each side of the centre, inside the 20° half
    // field of view. The minimum radius keeps the camera off the target for a model without
    // extent.
    const float distance = std::max(kSmallest, sphere.radius) * kTurntableDistance;
    return render::RenderThread::shared().run([&](render::SceneRenderer& renderer) {
        QList<QImage> pictures;
        for (int i = 0; i < frames; ++i) {
            // Dividing by the frame count stops one step short of a full turn, so a looped ring
            // does not show its first picture twice. Four frames stand at 0.46, 2.03, 3.60 and
            // 5.17 radians.
            const float theta = float(i) / float(frames) * 2.0f * 3.1415925f + kTurntableStartAngle;
            // The height is set against a horizontal circle of radius 1, so the camera looks down
            // from about 19° above the centre.
            const QVector3D direction = QVector3D(std::sin(theta), kTurntableHeight, std::cos(theta)).normalized();
            frame.camera.worldTransform =
                render::lookAtTransform(sphere.centre + direction * distance, sphere.centre, QVector3D(0, 1, 0));
            QImage picture = renderer.render(*scene, frame);
            // Skipped frames close up the list, so a picture's index matches its angle only if
            // none failed.
            if (!picture.isNull())
                pictures.append(std::move(picture));
        }
        return pictures;
    });
}

QImage shadowBlob()
{
    static std::once_flag once;
    static QImage blob;
    // Stills may be rendered from several worker threads at once; call_once lets one of them paint
    // while the others wait for the finished picture.
    std::call_once(once, [] {
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(QPointF(128, 128), 128);
        gradient.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0.45f));
        gradient.setColorAt(0.45, QColor::fromRgbF(0, 0, 0, 0.18f));
        // Fully clear at the rim, so the edges of the square plane that carries the picture don't
        // show.
        gradient.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.0f));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QRectF(0, 0, 256, 256));
        painter.end();
        blob = image;
    });
    return blob;
}

void addContactShadow(scene::Scene& scene, const QVector3D& lo, const QVector3D& hi)
{
    // A box 2 wide and 1 deep gets a plane of 3 by 1.5; the minimum keeps the plane from
    // collapsing under a model with no width or depth.
    const float width = std::max(hi.x() - lo.x(), kSmallest) * 1.5f;
    const float depth = std::max(hi.z() - lo.z(), kSmallest) * 1.5f;

    // A plane in its local x-y, facing +z, with the picture's top row at +y.
    const float w = width / 2;
    const float h = depth / 2;
    const std::vector<float> positions{-w, -h, 0, w, -h, 0, w, h, 0, -w, h, 0};
    const std::vector<float> normals{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // v runs downwards from the picture's top row, so the two lower corners carry v = 1.
    const std::vector<float> texcoords{0, 1, 1, 1, 1, 0, 0, 0};
    auto plane = std::make_shared<scene::Geometry>();
    using Semantic = scene::GeometrySource::Semantic;
    plane->sources.push_back(scene::GeometrySource::fromFloats(Semantic::vertex, positions, 3));
    plane->sources.push_back(scene::GeometrySource::fromFloats(Semantic::normal, normals, 3));
    plane->sources.push_back(scene::GeometrySource::fromFloats(Semantic::texcoord, texcoords, 2));
    plane->elements.push_back(scene::GeometryElement::triangles({0, 1, 2, 0, 2, 3}));

    auto material = std::make_shared<scene::Material>();
    material->lightingModel = scene::Material::LightingModel::constant;
    material->diffuse.contents = scene::MaterialImage::fromImage(shadowBlob(), QStringLiteral("shadow.png"));
    material->blendMode = scene::Material::BlendMode::alpha;
    // The plane is mostly see-through, so it must not block what is drawn behind it through the
    // depth buffer.
    material->writesToDepthBuffer = false;
    material->doubleSided = true;
    plane->materials.push_back(material);

    auto node = scene::Node::make();
    node->geometry = plane;
    node->castsShadow = false;
    // Lying flat (turned −90° about x), a hair above the model's lowest point so that it
    // never fights with a floor at that height.
    node->transform.translate((lo.x() + hi.x()) / 2, lo.y() + 0.0005f, (lo.z() + hi.z()) / 2);
    // Called after translate, the rotation is applied to the points first, so the plane turns
    // about its own centre and is then moved. Local +z ends up facing world +y, and local y runs
    // along the depth.
    node->transform.rotate(-90.0f, 1, 0, 0);
    scene.rootNode().addChild(node);
}

} // namespace sculptory::exporting::ModelSnapshotRenderer
