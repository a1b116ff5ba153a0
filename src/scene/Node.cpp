#include "scene/Node.h"

#include <algorithm>
#include <cassert>

namespace sculptory::scene {

NodePtr Node::make(QString name)
{
    auto node = std::make_shared<Node>();
    node->name = std::move(name);
    return node;
}

Node::~Node()
{
    std::vector<NodePtr> pending = std::move(m_children);
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        node->m_parent = nullptr;
        // A node held elsewhere too outlives this tree with its children; the last owner's
        // children move here, so that the node dies without any.
        if (node.use_count() == 1) {
            for (NodePtr& child : node->m_children)
                pending.push_back(std::move(child));
            node->m_children.clear();
        }
    }
}

void Node::addChild(NodePtr child)
{
    assert(child && child.get() != this);
    child->removeFromParent();
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void Node::removeFromParent()
{
    if (!m_parent)
        return;
    auto& siblings = m_parent->m_children;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [this](const NodePtr& sibling) { return sibling.get() == this; });
    m_parent = nullptr;
    if (found != siblings.end())
        siblings.erase(found); // may release this node last: touch no member afterwards
}

QMatrix4x4 Node::worldTransform() const
{
    QMatrix4x4 world = transform;
    for (const Node* up = m_parent; up; up = up->m_parent)
        world = up->transform * world;
    return world;
}

void Node::forEach(const std::function<void(Node&)>& visit)
{
    // An explicit stack: generated files can nest deeper than the call stack allows.
    std::vector<Node*> pending{this};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        visit(*node);
        for (auto child = node->m_children.rbegin(); child != node->m_children.rend(); ++child)
            pending.push_back(child->get());
    }
}

void Node::forEach(const std::function<void(const Node&)>& visit) const
{
    const_cast<Node*>(this)->forEach([&visit](Node& node) { visit(node); });
}

NodePtr Node::childNode(const QString& wanted, bool recursively) const
{
    for (const NodePtr& child : m_children)
        if (child->name == wanted)
            return child;
    if (!recursively)
        return nullptr;
    // Depth first, as SceneKit searches: the children of the first child (and theirs) before
    // the second child's; each node's own children are looked at before going deeper.
    std::vector<const Node*> pending;
    for (auto child = m_children.rbegin(); child != m_children.rend(); ++child)
        pending.push_back(child->get());
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        for (const NodePtr& child : node->m_children)
            if (child->name == wanted)
                return child;
        for (auto child = node->m_children.rbegin(); child != node->m_children.rend(); ++child)
            pending.push_back(child->get());
    }
    return nullptr;
}

} // namespace sculptory::scene
