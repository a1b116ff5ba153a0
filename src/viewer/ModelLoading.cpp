#include "viewer/ModelLoading.h"

#include "viewer/ModelBounds.h"

#include "mesh/MeshSimplifier.h"
#include "scene/GltfReader.h"
#include "scene/SceneReader.h"

#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <functional>
#include <map>

namespace sculptory::viewer::ModelLoading {

namespace {

std::int64_t triangleCount(const scene::Geometry& geometry)
{
    std::int64_t count = 0;
    for (const auto& element : geometry.elements)
        if (element.primitiveType == scene::GeometryElement::PrimitiveType::triangles)
            count += element.primitiveCount;
    return count;
}

std::int64_t triangleCount(const scene::Scene& scene)
{
    std::int64_t count = 0;
    scene.rootNode().forEach([&](const scene::Node& node) {
        if (node.geometry)
            count += triangleCount(*node.geometry);
    });
    return count;
}

// One simplified geometry: each triangles element on its own through the simplifier (which
// takes one element at a time), sharing the sources; materials copied.
scene::GeometryPtr simplified(const scene::GeometryPtr& geometry, float ratio)
{
    auto out = std::make_shared<scene::Geometry>();
    out->name = geometry->name;
    out->sources = geometry->sources;
    for (const auto& material : geometry->materials)
        out->materials.push_back(material ? std::make_shared<scene::Material>(*material) : nullptr);
    for (const auto& element : geometry->elements) {
        scene::GeometryElement kept = element;
        if (element.primitiveType == scene::GeometryElement::PrimitiveType::triangles && ratio < 1.0f) {
            auto single = std::make_shared<scene::Geometry>();
            single->sources = geometry->sources;
            single->elements.push_back(element);
            const auto smaller = mesh::MeshSimplifier::simplify(single, ratio, 0.02f);
            if (smaller && smaller != single && !smaller->elements.empty())
                kept = smaller->elements.front();
        }
        out->elements.push_back(std::move(kept));
    }
    return out;
}

} // namespace

struct StandInInput {
    struct Entry {
        QString name;
        QMatrix4x4 transform;
        bool hidden = false;
        float opacity = 1;
        bool castsShadow = true;
        scene::GeometryPtr geometry;
        std::vector<std::shared_ptr<Entry>> children;
    };
    std::vector<std::shared_ptr<Entry>> roots;
    std::int64_t triangles = 0;
};

LoadedModel load(const QString& path)
{
    LoadedModel model;
    const QFileInfo info(path);
    const QString extension = info.suffix().toLower();
    core::Result<scene::Scene> read = [&]() -> core::Result<scene::Scene> {
        if (extension == QLatin1StringView("glb") || extension == QLatin1StringView("gltf")) {
            auto gltf = scene::GltfReader::read(path);
            if (gltf)
                return gltf;
            qWarning().noquote() << "Sculptory: GLB load failed:" << gltf.error().explanation();
            const QString obj = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".obj");
            if (!QFileInfo::exists(obj))
                return gltf;
            return scene::SceneReader::read(obj);
        }
        return scene::SceneReader::read(path);
    }();
    if (!read) {
        model.error = read.error().explanation();
        return model;
    }
    model.scene = std::make_shared<scene::Scene>(std::move(read).value());
    model.box = modelBoundingBox(*model.scene);
    model.triangles = triangleCount(*model.scene);
    return model;
}

std::shared_ptr<StandInInput> standInInput(const scene::Scene& scene)
{
    auto input = std::make_shared<StandInInput>();
    std::function<std::shared_ptr<StandInInput::Entry>(const scene::Node&)> copy = [&](const scene::Node& node) {
        auto entry = std::make_shared<StandInInput::Entry>();
        entry->name = node.name;
        entry->transform = node.transform;
        entry->hidden = node.hidden;
        entry->opacity = node.opacity;
        entry->castsShadow = node.castsShadow;
        if (node.geometry) {
            // A shallow copy: the same source bytes and elements, copied material objects,
            // so later looks applied to the model do not race with the simplifier.
            auto geometry = std::make_shared<scene::Geometry>(*node.geometry);
            for (auto& material : geometry->materials)
                material = material ? std::make_shared<scene::Material>(*material) : nullptr;
            entry->geometry = geometry;
            input->triangles += triangleCount(*geometry);
        }
        for (const auto& child : node.children())
            entry->children.push_back(copy(*child));
        return entry;
    };
    for (const auto& child : scene.rootNode().children())
        input->roots.push_back(copy(*child));
    return input;
}

scene::NodePtr makeStandIn(const StandInInput& input, std::int64_t triangleBudget)
{
    if (input.triangles <= triangleBudget || triangleBudget <= 0)
        return nullptr;
    const float ratio = float(double(triangleBudget) / double(input.triangles));
    std::map<const scene::Geometry*, scene::GeometryPtr> done; // shared geometries stay shared
    std::function<scene::NodePtr(const StandInInput::Entry&)> build = [&](const StandInInput::Entry& entry) {
        auto node = scene::Node::make(entry.name);
        node->transform = entry.transform;
        node->hidden = entry.hidden;
        node->opacity = entry.opacity;
        node->castsShadow = entry.castsShadow;
        if (entry.geometry) {
            auto& geometry = done[entry.geometry.get()];
            if (!geometry)
                geometry = simplified(entry.geometry, ratio);
            node->geometry = geometry;
        }
        for (const auto& child : entry.children)
            node->addChild(build(*child));
        return node;
    };
    auto root = scene::Node::make();
    for (const auto& entry : input.roots)
        root->addChild(build(*entry));
    return root;
}

} // namespace sculptory::viewer::ModelLoading
