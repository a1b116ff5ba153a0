#pragma once

#include "scene/Scene.h"

#include <QImage>
#include <QString>

#include <memory>

namespace sculptory::testing {

// Small scenes made in code for the render tests.

// A UV sphere centred on the origin, with normals and texture coordinates.
std::shared_ptr<scene::Geometry> makeSphere(float radius, int rings = 24, int segments = 48);

// An axis-aligned cube centred on the origin, with flat normals per face.
std::shared_ptr<scene::Geometry> makeCube(float size);

// A physically based material of one sRGB colour.
scene::MaterialPtr makeMaterial(scene::Color color, float metalness = 0.0f, float roughness = 0.6f);

// A scene holding one node with `geometry`.
scene::Scene sceneWith(std::shared_ptr<scene::Geometry> geometry);

// The sample model the rendered pictures show: a sphere resting on a cube, with a
// checker-textured sphere and a vertex-coloured cube.
scene::Scene makeSampleModel();

// Writes `image` as PNG under build/test-output/render/ for a person to look at; returns the path.
QString saveTestOutput(const QImage& image, const QString& name);

} // namespace sculptory::testing
