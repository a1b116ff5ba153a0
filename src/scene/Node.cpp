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
    for (const NodePtr& child : m_children)
        if (NodePtr found = child->childNode(wanted, true))
            return found;
    return nullptr;
}

} // namespace sculptory::scene
