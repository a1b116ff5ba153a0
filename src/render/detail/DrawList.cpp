#include "render/detail/DrawList.h"

#include "render/LightUnits.h"

#include <cmath>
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

void visit(const scene::Node& node, const QMatrix4x4& parentWorld, float parentOpacity,
           const scene::MaterialPtr& defaultMaterial, DrawList& list)
{
    if (node.hidden)
        return;
    const QMatrix4x4 world = parentWorld * node.transform;
    const float opacity = parentOpacity * node.opacity;
    if (node.light) {
        if (node.light->type == scene::Light::Type::ambient)
            list.ambient += linearRadiance(*node.light);
        else
            list.lights.push_back(worldLight(*node.light, world));
    }
    if (node.geometry && opacity > 0.0f) {
        for (std::size_t i = 0; i < node.geometry->elements.size(); ++i) {
            auto material = node.geometry->materialForElement(i);
            list.items.push_back(
                {node.geometry, i, material ? material : defaultMaterial, world, opacity, node.castsShadow});
        }
    }
    for (const auto& child : node.children())
        visit(*child, world, opacity, defaultMaterial, list);
}

} // namespace

DrawList collectDrawList(const scene::Scene& scene, const scene::MaterialPtr& defaultMaterial)
{
    DrawList list;
    visit(scene.rootNode(), QMatrix4x4(), 1.0f, defaultMaterial, list);
    return list;
}

} // namespace sculptory::render::detail
