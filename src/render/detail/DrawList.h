#pragma once

#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/Scene.h"

#include <QMatrix4x4>
#include <QVector3D>

#include <memory>
#include <optional>
#include <vector>

namespace sculptory::render::detail {

// One element of one node's geometry with everything needed to draw it.
struct DrawItem {
    std::shared_ptr<scene::Geometry> geometry;
    std::size_t elementIndex = 0;
    scene::MaterialPtr material; // the default material when the geometry has none
    QMatrix4x4 world;
    float opacity = 1.0f; // the node's opacity times its ancestors'
    bool castsShadow = true; // the node's own setting
};

// A light in world space, in the shader's units (linear radiance; see LightUnits.h).
struct WorldLight {
    scene::Light::Type type = scene::Light::Type::directional;
    QVector3D radiance;  // linear colour × intensity scale
    QVector3D toLight;   // directional: unit vector towards the light
    QVector3D position;  // omni and spot
    QVector3D axis;      // spot: the direction it shines
    float cosInner = 1, cosOuter = 0;
    float falloffStart = 0, falloffEnd = 0;
    bool castsShadow = false; // directional lights only
    scene::Color shadowColor;
    float shadowRadius = 0;
    int shadowMapSize = 0;
};

// What a scene holds for drawing: visible geometry elements and lights (hidden nodes and
// their children left out).
struct DrawList {
    std::vector<DrawItem> items;
    std::vector<WorldLight> lights; // directional, omni and spot
    QVector3D ambient;              // the sum of the ambient lights
};

DrawList collectDrawList(const scene::Scene& scene, const scene::MaterialPtr& defaultMaterial);

} // namespace sculptory::render::detail
