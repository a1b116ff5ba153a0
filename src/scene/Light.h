#pragma once

#include "scene/Color.h"

#include <QString>

#include <memory>

namespace sculptory::scene {

// A light attached to a node, as SceneKit's light. It shines along the node's −Z axis
// (directional and spot lights); omni and spot lights sit at the node's origin.
struct Light {
    enum class Type { ambient, directional, omni, spot };

    Type type = Type::omni;
    QString name;
    Color color = Color::white();
    // Lumens for omni and spot lights, lux for directional and ambient ones; 1000 is the
    // framework's neutral strength, which a renderer maps to an unscaled light.
    float intensity = 1000.0f;

    // Spot cone in degrees: full strength inside the inner angle, none outside the outer.
    float spotInnerAngle = 0.0f;
    float spotOuterAngle = 45.0f;
    // Distance fall-off for omni and spot lights in scene units; an end of 0 means none.
    float attenuationStartDistance = 0.0f;
    float attenuationEndDistance = 0.0f;

    bool castsShadow = false;
    Color shadowColor = {0.0f, 0.0f, 0.0f, 0.5f}; // alpha is the shadow's strength
    float shadowRadius = 3.0f;                    // softness, in shadow-map texels
    int shadowMapSize = 0;                        // texels per side; 0 lets the renderer choose
};

using LightPtr = std::shared_ptr<Light>;

} // namespace sculptory::scene
