#pragma once

#include "scene/Geometry.h"
#include "scene/Scene.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace sculptory::viewer {

// A model read for the viewer, with its box measured while still off the GUI thread.
struct LoadedModel {
    std::shared_ptr<scene::Scene> scene; // null when nothing could be read
    std::optional<scene::Geometry::Bounds> box;
    std::int64_t triangles = 0;
    QString error; // why nothing was read
};

namespace ModelLoading {

// Reads a model file for display. "glb" and "gltf" (any case) go to the glTF reader; when
// that fails, an OBJ file of the same name beside it is read instead (a console line says
// why the glTF file was refused). Other files go to the reader their extension picks.
// Blocks: call it from a worker thread. Takes no scene lock: the scene is new and private.
LoadedModel load(const QString& path);

// A lighter copy of a model's node tree for frames drawn while the camera moves: every
// geometry simplified towards `triangleBudget` triangles over the whole model (in
// proportion to its share), keeping its vertex sources and its materials' looks (the
// materials are copies, so a look applied to the model is applied to the copy separately).
// Geometries the simplifier cannot take are kept as they are. Nothing when the model already
// fits the budget. The copy's root is an unnamed node to hang under the scene; touches only
// the geometry data, which no one changes after loading, so it may run beside the GUI.
struct StandInInput; // the parts of a scene the stand-in is made from
std::shared_ptr<StandInInput> standInInput(const scene::Scene& scene);
scene::NodePtr makeStandIn(const StandInInput& input, std::int64_t triangleBudget);

} // namespace ModelLoading

} // namespace sculptory::viewer
