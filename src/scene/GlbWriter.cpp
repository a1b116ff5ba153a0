#include "scene/GlbWriter.h"

#include "core/AtomicFile.h"
#include "scene/Material.h"
#include "scene/MaterialImage.h"
#include "scene/Node.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <map>

namespace sculptory::scene::GlbWriter {

namespace {

using json = nlohmann::json;

constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// Builds the JSON document and the one binary buffer side by side.
class Builder {
public:
    json document = {{"asset", {{"version", "2.0"}, {"generator", "Sculptory"}}}};
    QByteArray binary;

    int addNode(const Node& node)
    {
        json entry = json::object();
        if (!node.name.isEmpty())
            entry["name"] = node.name.toStdString();
        if (!node.transform.isIdentity()) {
            json matrix = json::array();
            const float* values = node.transform.constData(); // column-major, as glTF wants
            for (int i = 0; i < 16; ++i)
                matrix.push_back(values[i]);
            entry["matrix"] = matrix;
        }
        if (node.geometry) {
            if (const std::optional<int> mesh = addMesh(*node.geometry))
                entry["mesh"] = *mesh;
        }
        json children = json::array();
        for (const NodePtr& child : node.children())
            children.push_back(addNode(*child));
        if (!children.empty())
            entry["children"] = children;
        document["nodes"].push_back(entry);
        return int(document["nodes"].size()) - 1;
    }

private:
    std::map<const Material*, int> m_materials;

    int addView(const QByteArray& bytes, std::optional<int> target)
    {
        while (binary.size() % 4 != 0)
            binary.append('\0');
        json view = {{"buffer", 0}, {"byteOffset", binary.size()}, {"byteLength", bytes.size()}};
        if (target)
            view["target"] = *target;
        binary.append(bytes);
        document["bufferViews"].push_back(view);
        return int(document["bufferViews"].size()) - 1;
    }

    int addFloatAccessor(const std::vector<float>& values, int components, bool withBounds)
    {
        const QByteArray bytes(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float)));
        static const char* const kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        json accessor = {{"bufferView", addView(bytes, kArrayBuffer)},
                         {"componentType", kFloat},
                         {"count", values.size() / std::size_t(components)},
                         {"type", kTypes[components]}};
        if (withBounds) {
            std::vector<float> low(std::size_t(components), std::numeric_limits<float>::max());
            std::vector<float> high(std::size_t(components), std::numeric_limits<float>::lowest());
            for (std::size_t i = 0; i < values.size(); ++i) {
                low[i % std::size_t(components)] = std::min(low[i % std::size_t(components)], values[i]);
                high[i % std::size_t(components)] = std::max(high[i % std::size_t(components)], values[i]);
            }
            accessor["min"] = low;
            accessor["max"] = high;
        }
        document["accessors"].push_back(accessor);
        return int(document["accessors"].size()) - 1;
    }

    int addIndexAccessor(const std::vector<std::uint32_t>& indices)
    {
        const QByteArray bytes(reinterpret_cast<const char*>(indices.data()),
                               qsizetype(indices.size() * sizeof(std::uint32_t)));
        document["accessors"].push_back({{"bufferView", addView(bytes, kElementArrayBuffer)},
                                         {"componentType", kUnsignedInt},
                                         {"count", indices.size()},
                                         {"type", "SCALAR"}});
        return int(document["accessors"].size()) - 1;
    }

    std::optional<int> addMesh(const Geometry& geometry)
    {
        const std::vector<const GeometrySource*> positions = geometry.sourcesWith(GeometrySource::Semantic::vertex);
        if (positions.empty())
            return std::nullopt;
        const std::optional<std::vector<float>> points = positions.front()->floatVectors(3);
        if (!points || points->empty())
            return std::nullopt;
        const std::int64_t vertexCount = positions.front()->vectorCount;

        json attributes = {{"POSITION", addFloatAccessor(*points, 3, true)}};
        const auto addAttribute = [&](GeometrySource::Semantic semantic, int components, const std::string& name) {
            int set = 0;
            for (const GeometrySource* source : geometry.sourcesWith(semantic)) {
                if (source->vectorCount != vertexCount)
                    continue;
                int width = components;
                if (semantic == GeometrySource::Semantic::color)
                    width = source->componentsPerVector >= 4 ? 4 : 3;
                const std::optional<std::vector<float>> values = source->floatVectors(width);
                if (!values)
                    continue;
                attributes[name + (name == "NORMAL" ? std::string() : "_" + std::to_string(set))] =
                    addFloatAccessor(*values, width, false);
                if (name != "TEXCOORD")
                    break; // one normal set, one colour set
                ++set;
            }
        };
        addAttribute(GeometrySource::Semantic::normal, 3, "NORMAL");
        addAttribute(GeometrySource::Semantic::texcoord, 2, "TEXCOORD");
        addAttribute(GeometrySource::Semantic::color, 3, "COLOR");

        json primitives = json::array();
        for (std::size_t i = 0; i < geometry.elements.size(); ++i) {
            const std::optional<std::vector<std::uint32_t>> triangles = geometry.elements[i].triangleList();
            if (!triangles || triangles->empty())
                continue;
            bool inRange = true;
            for (std::uint32_t index : *triangles)
                inRange = inRange && std::int64_t(index) < vertexCount;
            if (!inRange)
                continue;
            json primitive = {{"attributes", attributes}, {"indices", addIndexAccessor(*triangles)}, {"mode", 4}};
            if (!geometry.materials.empty())
                primitive["material"] = addMaterial(*geometry.materials[i % geometry.materials.size()]);
            primitives.push_back(primitive);
        }
        if (primitives.empty())
            return std::nullopt;
        document["meshes"].push_back({{"primitives", primitives}});
        return int(document["meshes"].size()) - 1;
    }

    int addMaterial(const Material& material)
    {
        if (const auto known = m_materials.find(&material); known != m_materials.end())
            return known->second;
        json pbr = json::object();
        // Scene colours are sRGB; glTF's factors are linear.
        const auto factor = [](const Color& srgb) {
            const Color c = srgb.toLinear();
            return json::array({c.r, c.g, c.b, c.a});
        };
        if (const Color* colour = material.diffuse.color())
            pbr["baseColorFactor"] = factor(*colour);
        if (const MaterialImagePtr image = material.diffuse.image()) {
            if (const std::optional<int> texture = addTexture(*image))
                pbr["baseColorTexture"] = {{"index", *texture}};
            if (const Color* tint = material.multiply.color())
                pbr["baseColorFactor"] = factor(*tint);
        }
        pbr["metallicFactor"] = material.metalness.number() ? *material.metalness.number() : 0.0f;
        pbr["roughnessFactor"] = material.roughness.number() ? *material.roughness.number() : 1.0f;
        json entry = {{"pbrMetallicRoughness", pbr}};
        if (!material.name.isEmpty())
            entry["name"] = material.name.toStdString();
        if (material.doubleSided)
            entry["doubleSided"] = true;
        document["materials"].push_back(entry);
        const int index = int(document["materials"].size()) - 1;
        m_materials.emplace(&material, index);
        return index;
    }

    std::optional<int> addTexture(const MaterialImage& image)
    {
        const bool jpeg = image.format() == "jpeg" && !image.encodedData().isEmpty();
        const QByteArray bytes = jpeg ? image.encodedData() : image.pngData();
        if (bytes.isEmpty())
            return std::nullopt;
        document["images"].push_back(
            {{"bufferView", addView(bytes, std::nullopt)}, {"mimeType", jpeg ? "image/jpeg" : "image/png"}});
        document["textures"].push_back({{"source", int(document["images"].size()) - 1}});
        return int(document["textures"].size()) - 1;
    }
};

void appendChunk(QByteArray& file, const QByteArray& data, quint32 type, char padding)
{
    QByteArray padded = data;
    while (padded.size() % 4 != 0)
        padded.append(padding);
    quint32 header[2] = {qToLittleEndian(quint32(padded.size())), qToLittleEndian(type)};
    file.append(reinterpret_cast<const char*>(header), sizeof(header));
    file.append(padded);
}

} // namespace

QByteArray package(const Scene& scene)
{
    Builder builder;
    json roots = json::array();
    for (const NodePtr& child : scene.rootNode().children())
        roots.push_back(builder.addNode(*child));
    builder.document["scenes"] = json::array({{{"nodes", roots}}});
    builder.document["scene"] = 0;
    if (!builder.binary.isEmpty())
        builder.document["buffers"] = json::array({{{"byteLength", builder.binary.size()}}});

    const std::string text = builder.document.dump();
    QByteArray file;
    file.append("glTF", 4);
    const quint32 version = qToLittleEndian(quint32(2));
    file.append(reinterpret_cast<const char*>(&version), 4);
    file.append(4, '\0'); // total length, set below
    appendChunk(file, QByteArray::fromStdString(text), 0x4E4F534A, ' '); // "JSON"
    if (!builder.binary.isEmpty())
        appendChunk(file, builder.binary, 0x004E4942, '\0'); // "BIN"
    const quint32 length = qToLittleEndian(quint32(file.size()));
    std::memcpy(file.data() + 8, &length, 4);
    return file;
}

core::Status write(const Scene& scene, const QString& path)
{
    QString reason;
    if (!core::AtomicFile::write(path, package(scene), &reason))
        return core::AppError(QStringLiteral("Couldn’t save the model"),
                              QFileInfo(path).fileName() + QStringLiteral(" could not be written: ") + reason,
                              QStringLiteral("Check that the folder is writable and the disk has space."));
    return core::Done{};
}

} // namespace sculptory::scene::GlbWriter
