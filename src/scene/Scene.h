#pragma once

#include "scene/Node.h"

#include <optional>

namespace sculptory::scene {

// A loaded model: a tree of nodes under one root node, Y up. Readers of formats that are Z up
// (STL by convention, 3MF by the format's definition, USD stages whose upAxis is Z) turn them to
// Y up; units are the file's own (glTF: metres; STL and 3MF: millimetres), except USD stages,
// which are scaled by their metersPerUnit to metres.
//
// A scene is not thread-safe. Every load, render or write of a scene runs while its caller
// holds the process-wide scene access lock (ModelIOSerializer.h). A scene is moved, not
// copied: copies would share their nodes, which is never what a caller means.
class Scene {
public:
    Scene();
    Scene(Scene&&) noexcept = default;
    Scene& operator=(Scene&&) noexcept = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Node& rootNode() { return *m_root; }
    const Node& rootNode() const { return *m_root; }
    const NodePtr& rootNodePtr() const { return m_root; }

    // World-space bounds of every geometry's finite positions (hidden nodes included), or
    // nothing when the scene has no positions.
    std::optional<Geometry::Bounds> boundingBox() const;

private:
    NodePtr m_root;
};

} // namespace sculptory::scene
