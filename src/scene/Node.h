#pragma once

#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"

#include <QMatrix4x4>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace sculptory::scene {

class Node;
using NodePtr = std::shared_ptr<Node>;

// A node of the scene graph, as SceneKit's node: a transform relative to its parent,
// optional contents (geometry, light, camera) and child nodes. Nodes are reference
// objects owned by their parent (`std::shared_ptr`); a node has at most one parent.
//
// The plain fields may be set freely. The hierarchy changes only through `addChild` and
// `removeFromParent`, which keep parent and children consistent.
class Node {
public:
    static NodePtr make(QString name = {});

    Node() = default;
    // Releases the subtree without recursion: a chain of nodes thousands deep would otherwise
    // end each node's life inside its parent's destructor, one stack frame per level.
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    QString name;
    // Local transform: maps this node's coordinates into its parent's (column vectors,
    // world = parent world × transform).
    QMatrix4x4 transform;
    GeometryPtr geometry;
    LightPtr light;
    CameraPtr camera;
    // Hidden nodes and their children are not drawn; the mesh tools still read them.
    bool hidden = false;
    float opacity = 1.0f;
    bool castsShadow = true;

    Node* parent() const { return m_parent; }
    const std::vector<NodePtr>& children() const { return m_children; }

    // Appends `child`, first taking it from its previous parent.
    void addChild(NodePtr child);
    // Detaches this node from its parent (nothing when it has none).
    void removeFromParent();

    // Transform from this node's coordinates to the scene's: the product of the transforms
    // from the root down to this node.
    QMatrix4x4 worldTransform() const;

    // Calls `visit` for this node and every descendant, depth first, each node before its
    // children, children in order (the order the mesh tools bake in).
    void forEach(const std::function<void(Node&)>& visit);
    void forEach(const std::function<void(const Node&)>& visit) const;

    // The first node named `name` among the descendants (depth first), or null.
    NodePtr childNode(const QString& name, bool recursively = true) const;

private:
    Node* m_parent = nullptr;
    std::vector<NodePtr> m_children;
};

} // namespace sculptory::scene
