#pragma once

#include "scene/Node.h"

#include <optional>

namespace sculptory::scene {

// A loaded model: a tree of nodes under one root node. Units and axes are the file's own
// (glTF: metres, Y up); readers make no axis change.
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
