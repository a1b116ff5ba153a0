/*
 * Flattens a scene's node tree into the lists a renderer draws from: placed geometry elements,
 * world-space lights and one summed ambient term. The walk in collectDrawList carries transform
 * and opacity down from parent to child and hands each node that is not hidden to add, which files
 * its light and its elements. The two light helpers convert colours and directions on the way.
 */
#include "render/detail/DrawList.h"

#include "render/LightUnits.h"

#include <cmath>
#include <vector>
#include <numbers>

namespace sculptory::render::detail {

namespace {

QVector3D linearRadiance(const scene::Light& light)
{
    const scene::Color linear = light.color.toLinear();
    const float scale = float(radianceScale(light.intensity));
    return QVector3D(linear.r, linear.g, linear.b) * scale;
}

WorldLight worldLight(const scene::Light& light, const QMatrix4x4& world)
{
    WorldLight result;
    result.type = light.type;
    result.radiance = linearRadiance(light);
    // Lights shine along their node's −Z axis.
    const QVector3D forward = world.mapVector(QVector3D(0, 0, -1)).normalized();
    result.toLight = -forward;
    result.axis = forward;
    result.position = world.map(QVector3D(0, 0, 0));
    // Spot angles are full cone angles in degrees, while the cosines are measured from the axis: a
    // 90 degree cone is halved to 45 and gives about 0.707.
    const float degrees = std::numbers::pi_v<float> / 180.0f;
    result.cosInner = std::cos(light.spotInnerAngle * 0.5f * degrees);
    result.cosOuter = std::cos(light.spotOuterAngle * 0.5f * degrees);
    result.falloffStart = light.attenuationStartDistance;
    result.falloffEnd = light.attenuationEndDistance;
    result.castsShadow = light.castsShadow && light.type == scene::Light::Type::directional;
    result.shadowColor = light.shadowColor;
    result.shadowRadius = light.shadowRadius;
    result.shadowMapSize = light.shadowMapSize;
    return result;
}

// Adds one node's lights and meshes, placed by `world`.
void add(const scene::Node& node, const QMatrix4x4& world, float opacity, const scene::MaterialPtr& defaultMaterial,
         DrawList& list)
{
    if (node.light) {
        if (node.light->type == scene::Light::Type::ambient)
            list.ambient += linearRadiance(*node.light);
        else
            list.lights.push_back(worldLight(*node.light, world));
    }
    // A fully transparent node drops its meshes but has already added its light above.
    if (node.geometry && opacity > 0.0f) {
        for (std::size_t i = 0; i < node.geometry->elements.size(); ++i) {
            auto material = node.geometry->materialForElement(i);
            list.items.push_back(
                {node.geometry, i, material ? material : defaultMaterial, world, opacity, node.castsShadow});
        }
    }
}

} // namespace

DrawList collectDrawList(const scene::Scene& scene, const scene::MaterialPtr& defaultMaterial)
{
    DrawList list;
    // Depth first with a stack of our own, each node before its children and children in
    // order: a scene may nest deeper than a render thread's stack allows calls.
    struct Pending {
        const scene::Node* node;
        QMatrix4x4 parentWorld;
        float parentOpacity;
    };
    std::vector<Pending> pending{{&scene.rootNode(), QMatrix4x4(), 1.0f}};
    while (!pending.empty()) {
        // Moved out rather than referenced, because the pop and the pushes below would invalidate
        // a reference into the vector.
        const Pending next = std::move(pending.back());
        pending.pop_back();
        const scene::Node& node = *next.node;
        if (node.hidden) // hides its children too
            continue;
        const QMatrix4x4 world = next.parentWorld * node.transform;
        // Opacities multiply down the tree: 0.5 under 0.5 draws at 0.25.
        const float opacity = next.parentOpacity * node.opacity;
        add(node, world, opacity, defaultMaterial, list);
        // Pushed last to first, so the first child is popped next and its whole subtree comes
        // before its siblings.
        for (auto child = node.children().rbegin(); child != node.children().rend(); ++child)
            pending.push_back({child->get(), world, opacity});
    }
    return list;
}

} // namespace sculptory::render::detail
