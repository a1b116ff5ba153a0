#include "render/detail/DrawList.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace sculptory;

// A scene nested a hundred thousand levels deep (which no reader opens, but code may build)
// is collected without a call per level, on a stack far smaller than a render thread's,
// with each node's transform, opacity and visibility passed down as before.
TEST(DeepSceneDrawList, CollectsAHundredThousandLevelsWithoutRecursion)
{
    scene::Scene scene;
    scene::Node* parent = &scene.rootNode();
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(
        scene::GeometrySource::fromFloats(scene::GeometrySource::Semantic::vertex, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3));
    geometry->elements.push_back(scene::GeometryElement::triangles({0, 1, 2}));
    for (int i = 0; i < 100'000; ++i) {
        scene::NodePtr node = scene::Node::make();
        node->transform.translate(0.001f, 0, 0);
        if (i == 50'000)
            node->opacity = 0.5f;
        scene::Node* next = node.get();
        parent->addChild(std::move(node));
        parent = next;
    }
    parent->geometry = geometry;
    scene::NodePtr hidden = scene::Node::make();
    hidden->hidden = true;
    hidden->addChild(scene::Node::make());
    hidden->children().front()->geometry = geometry;
    scene.rootNode().addChild(hidden);

    render::detail::DrawList list;
    QThread* thread = QThread::create([&] { list = render::detail::collectDrawList(scene, nullptr); });
    thread->setStackSize(512 * 1024);
    thread->start();
    thread->wait();
    delete thread;

    ASSERT_EQ(list.items.size(), 1u); // the hidden node's child is not drawn
    EXPECT_NEAR(list.items[0].world.column(3).x(), 100.0f, 0.1f); // float sums drift a little
    EXPECT_FLOAT_EQ(list.items[0].opacity, 0.5f);
}
