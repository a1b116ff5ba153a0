#pragma once

#include "scene/Scene.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <string>
#include <vector>

// Small helpers the reader tests share: the first geometry of a scene, its arrays, and
// little-endian number writing for hand-made binary files.
namespace sculptory::scene::testing {

inline const Geometry* firstGeometry(const Scene& scene)
{
    const Geometry* found = nullptr;
    scene.rootNode().forEach([&found](const Node& node) {
        if (!found && node.geometry)
            found = node.geometry.get();
    });
    return found;
}

// The nodes that carry a geometry, depth first.
inline std::vector<const Node*> meshNodes(const Scene& scene)
{
    std::vector<const Node*> nodes;
    scene.rootNode().forEach([&nodes](const Node& node) {
        if (node.geometry)
            nodes.push_back(&node);
    });
    return nodes;
}

inline std::vector<float> floatsOf(const Geometry& geometry, GeometrySource::Semantic semantic, int components)
{
    const GeometrySource* source = geometry.firstSource(semantic);
    return source ? source->floatVectors(components).value_or(std::vector<float>{}) : std::vector<float>{};
}

// Every triangle of the geometry's triangle elements, as index triples.
inline std::vector<std::uint32_t> trianglesOf(const Geometry& geometry)
{
    std::vector<std::uint32_t> all;
    for (const GeometryElement& element : geometry.elements) {
        if (element.primitiveType != GeometryElement::PrimitiveType::triangles)
            continue;
        const auto indices = element.indices().value_or(std::vector<std::uint32_t>{});
        all.insert(all.end(), indices.begin(), indices.end());
    }
    return all;
}

inline std::int64_t triangleCount(const Scene& scene)
{
    std::int64_t count = 0;
    scene.rootNode().forEach([&count](const Node& node) {
        if (node.geometry)
            count += std::int64_t(trianglesOf(*node.geometry).size() / 3);
    });
    return count;
}

template <typename T>
void append(QByteArray& bytes, T value, bool bigEndian = false)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (bigEndian)
        std::reverse(raw, raw + sizeof(T));
    bytes.append(raw, sizeof(T));
}

} // namespace sculptory::scene::testing
