#pragma once

#include "render/PreviewMode.h"
#include "render/RenderFrame.h"

#include "scene/Scene.h"

#include "support/ImageChecks.h"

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

// The sample model in `mode` under a directional key light from above and the left.
scene::Scene keyLitSampleModel(render::PreviewMode mode);

// A 96 × 96 three-quarter view of the sample model from above, lit by the studio sky.
render::RenderFrame sampleModelFrame();

// A frame of `width` × `height` looking at the origin from `distance` along +z (40° field of
// view, automatic depth range, transparent clear).
render::RenderFrame frontFrame(int width, int height, float distance);

// Renders on the shared render thread; a failed test when the picture cannot be made.
QImage renderOnThread(const scene::Scene& scene, const render::RenderFrame& frame);

// How far two pictures are apart: the mean absolute difference of all channels on a 0…1
// scale (0 identical, about 0.01 hardly visible), 1 when the sizes differ.
double imageDifference(const QImage& a, const QImage& b);

// Compares `actual` with the reference picture tests/fixtures/render/<name>.png; on a
// difference above `tolerance` (or a missing reference) the actual picture is left in the
// test output folder as <name>-actual.png. Returns the difference.
double compareWithReference(const QImage& actual, const QString& name, double tolerance);

} // namespace sculptory::testing
