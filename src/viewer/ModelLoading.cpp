/*
 * Reads model files into scenes and builds reduced copies of them to a triangle budget. The
 * reduced copy takes two steps: standInInput flattens the live node tree into a list, and
 * makeStandIn later rebuilds a tree from that list alone, without going back to the scene. In
 * between, each geometry has its triangle elements simplified and is then stripped of vertices no
 * longer used. A geometry that cannot be stripped keeps its full vertex data.
 */
#include "viewer/ModelLoading.h"

#include "viewer/ModelBounds.h"

#include "mesh/MeshSimplifier.h"
#include "scene/GltfReader.h"
#include "scene/SceneReader.h"

#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace sculptory::viewer::ModelLoading {

namespace {

// Only elements made of triangles count; lines, points or strips add nothing, which matches what
// simplified can reduce.
std::int64_t triangleCount(const scene::Geometry& geometry)
{
    std::int64_t count = 0;
    for (const auto& element : geometry.elements)
        if (element.primitiveType == scene::GeometryElement::PrimitiveType::triangles)
            count += element.primitiveCount;
    return count;
}

// A geometry hung under several nodes is counted once per node, so the total reflects what is
// drawn rather than what is stored.
std::int64_t triangleCount(const scene::Scene& scene)
{
    std::int64_t count = 0;
    scene.rootNode().forEach([&](const scene::Node& node) {
        if (node.geometry)
            count += triangleCount(*node.geometry);
    });
    return count;
}

scene::GeometryPtr compacted(const scene::Geometry& geometry);

// One simplified geometry: each triangles element on its own through the simplifier (which
// takes one element at a time), sharing the sources; materials copied.
scene::GeometryPtr simplified(const scene::GeometryPtr& geometry, float ratio)
{
    auto out = std::make_shared<scene::Geometry>();
    out->name = geometry->name;
    out->sources = geometry->sources;
    // Null materials keep their slot, so the positions in the list do not shift.
    for (const auto& material : geometry->materials)
        out->materials.push_back(material ? std::make_shared<scene::Material>(*material) : nullptr);
    for (const auto& element : geometry->elements) {
        scene::GeometryElement kept = element;
        if (element.primitiveType == scene::GeometryElement::PrimitiveType::triangles && ratio < 1.0f) {
            auto single = std::make_shared<scene::Geometry>();
            single->sources = geometry->sources;
            single->elements.push_back(element);
            // A null result, the same object back or one without elements leaves the original
            // element in place. Otherwise only the first element is taken, and its indices are
            // read against the original sources held by out.
            const auto smaller = mesh::MeshSimplifier::simplify(single, ratio, 0.02f);
            if (smaller && smaller != single && !smaller->elements.empty())
                kept = smaller->elements.front();
        }
        out->elements.push_back(std::move(kept));
    }
    // Packing comes last because only the finished elements show which vertices are still in use.
    // When it refuses, the unpacked geometry is still a valid result.
    if (auto packed = compacted(*out))
        return packed;
    return out;
}

// The geometry with only the vertices its triangles use, packed in the order they are first
// used. A software renderer shades every vertex in the range a draw refers to, so a
// simplified mesh that kept all its vertices would cost nearly as much as the original.
// Nothing when an element is not made of triangles or a source does not fit its data.
scene::GeometryPtr compacted(const scene::Geometry& geometry)
{
    const std::int64_t vertexCount = geometry.vertexCount();
    if (vertexCount <= 0)
        return nullptr;
    // The copy loop below reads every source at the same vertex numbers without checking, so each
    // source must hold at least vertexCount vectors.
    for (const auto& source : geometry.sources)
        if (!source.isWellFormed() || source.vectorCount < vertexCount)
            return nullptr;
    constexpr std::uint32_t kUnused = 0xffffffffu;
    // remap leads from old vertex number to new, order from new to old. Indices 5, 2, 7, 7, 2, 9
    // become 0, 1, 2, 2, 1, 3 and order ends as 5, 2, 7, 9. Both are shared by all elements, so a
    // vertex used by two of them is stored once.
    std::vector<std::uint32_t> remap(std::size_t(vertexCount), kUnused);
    std::vector<std::uint32_t> order;
    std::vector<std::vector<std::uint32_t>> elements;
    for (const auto& element : geometry.elements) {
        if (element.primitiveType != scene::GeometryElement::PrimitiveType::triangles)
            return nullptr;
        auto indices = element.indices();
        if (!indices)
            return nullptr;
        for (std::uint32_t& index : *indices) {
            // An index beyond the vertices would read outside remap; the whole geometry is then
            // refused rather than one triangle dropped.
            if (index >= remap.size())
                return nullptr;
            if (remap[index] == kUnused) {
                remap[index] = std::uint32_t(order.size());
                order.push_back(index);
            }
            index = remap[index];
        }
        elements.push_back(std::move(*indices));
    }
    auto out = std::make_shared<scene::Geometry>();
    out->name = geometry.name;
    out->materials = geometry.materials;
    for (const auto& source : geometry.sources) {
        // Width counts only the vector's own bytes, so interleaved input comes out tightly packed:
        // three 4-byte floats with a stride of 32 are written 12 bytes apart.
        const std::int64_t width = std::int64_t(source.componentsPerVector) * source.bytesPerComponent;
        QByteArray data(qsizetype(width) * qsizetype(order.size()), Qt::Uninitialized);
        for (std::size_t k = 0; k < order.size(); ++k)
            std::memcpy(data.data() + std::int64_t(k) * width,
                        source.data.constData() + source.dataOffset + std::int64_t(order[k]) * source.dataStride,
                        std::size_t(width));
        // Copying the source first carries over its remaining description; the four fields that
        // depend on the byte layout are then replaced together and must agree with each other.
        scene::GeometrySource packed = source;
        packed.data = data;
        packed.vectorCount = std::int64_t(order.size());
        packed.dataOffset = 0;
        packed.dataStride = width;
        out->sources.push_back(std::move(packed));
    }
    for (const auto& indices : elements)
        out->elements.push_back(scene::GeometryElement::triangles(indices));
    return out;
}

} // namespace

// The scene's nodes below its root, flat: parents before their children and siblings in
// order, so that neither copying, rebuilding nor releasing them takes a call per level.
struct StandInInput {
    // One node's own values, with the transform still relative to its parent. Holding copies lets
    // the tree be rebuilt without reading the live nodes.
    struct Entry {
        QString name;
        QMatrix4x4 transform;
        bool hidden = false;
        float opacity = 1;
        bool castsShadow = true;
        scene::GeometryPtr geometry;
        std::ptrdiff_t parent = -1; // into entries; -1: a child of the root
    };
    std::vector<Entry> entries;
    // Sum over the entries, the figure makeStandIn compares with its budget.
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
            // Only the last suffix is replaced: "part.v2.glb" looks for "part.v2.obj". Without
            // such a file the glTF error is returned; with one, the outcome of the OBJ read
            // stands, including its error.
            const QString obj = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".obj");
            if (!QFileInfo::exists(obj))
                return gltf;
            return scene::SceneReader::read(obj);
        }
        return scene::SceneReader::read(path);
    }();
    // On failure the scene stays null and only the error is set.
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
    std::vector<std::pair<const scene::Node*, std::ptrdiff_t>> pending;
    const auto& roots = scene.rootNode().children();
    // The stack hands back the last node pushed first, so children go on in reverse to come off in
    // order. For a root with A (child A1) and B, the entries are A, A1, B with parents -1, 0, -1.
    for (auto child = roots.rbegin(); child != roots.rend(); ++child)
        pending.emplace_back(child->get(), -1);
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        StandInInput::Entry entry;
        entry.name = node->name;
        entry.transform = node->transform;
        entry.hidden = node->hidden;
        entry.opacity = node->opacity;
        entry.castsShadow = node->castsShadow;
        entry.parent = parent;
        if (node->geometry) {
            // A shallow copy: the same source bytes and elements, copied material objects,
            // so later looks applied to the model do not race with the simplifier.
            auto geometry = std::make_shared<scene::Geometry>(*node->geometry);
            for (auto& material : geometry->materials)
                material = material ? std::make_shared<scene::Material>(*material) : nullptr;
            entry.geometry = geometry;
            input->triangles += triangleCount(*geometry);
        }
        input->entries.push_back(std::move(entry));
        // The index is taken after the push, since the children refer to their parent by its place
        // in entries.
        const auto index = std::ptrdiff_t(input->entries.size()) - 1;
        const auto& children = node->children();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(child->get(), index);
    }
    return input;
}

scene::NodePtr makeStandIn(const StandInInput& input, std::int64_t triangleBudget)
{
    // Past this check the budget is above zero and below the triangle count, so the ratio lies
    // between 0 and 1: 250,000 out of 1,000,000 gives 0.25. It also keeps an empty model from
    // dividing by zero.
    if (input.triangles <= triangleBudget || triangleBudget <= 0)
        return nullptr;
    const float ratio = float(double(triangleBudget) / double(input.triangles));
    std::map<const scene::Geometry*, scene::GeometryPtr> done; // shared geometries stay shared
    auto root = scene::Node::make();
    // Plain pointers for looking up parents; the tree under root owns the nodes.
    std::vector<scene::Node*> made; // per entry
    made.reserve(input.entries.size());
    for (const StandInInput::Entry& entry : input.entries) {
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
        // The pointer is noted before the node is moved into its parent. A parent's entry precedes
        // its children's, so made already holds it when they need it.
        made.push_back(node.get());
        (entry.parent < 0 ? root.get() : made[std::size_t(entry.parent)])->addChild(std::move(node));
    }
    return root;
}

} // namespace sculptory::viewer::ModelLoading
