/*
 * Collects a document in two shared parts, the JSON tree and one binary buffer, and joins them
 * only on export. The calls that add images, materials, meshes and nodes return an index for later
 * calls to use, so the natural order is images, materials, meshes, nodes, scene. Vertex and index
 * data pass through addView, which appends the bytes, and addAccessor, which describes them. The
 * exports work on a copy of the tree, so a fixture can be exported repeatedly and extended in
 * between.
 */
#pragma once

// Builds small glTF 2.0 documents in tests, as GLB or as a JSON file with a separate
// buffer, so every reader and converter test starts from a file made in front of it.

#include <QByteArray>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace sculptory::testing {

// The vertex count is taken from the positions alone. The other vertex arrays must have matching
// lengths, since addMesh writes that count for them without checking.
struct FixturePrimitive {
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex, or empty
    std::vector<float> uv0;       // 2 per vertex, or empty
    std::vector<float> uv1;       // 2 per vertex, or empty
    std::vector<float> colors;    // 4 per vertex (linear RGBA), or empty
    bool colorsAsBytes = false;   // store the colours as normalised unsigned bytes
    std::vector<std::uint32_t> indices; // empty: not indexed
    // Must be wide enough for the largest index: just the low bytes are stored, so 300 in one byte
    // would become 44.
    int indexBytes = 4;                 // 1, 2 or 4
    int mode = 4;                       // TRIANGLES
    // A negative value leaves the material out of the primitive.
    int material = -1;
};

// The defaults equal those glTF gives to absent properties, so an untouched material looks the
// same as none. A texture index of −1 omits that texture.
struct FixtureMaterial {
    std::vector<double> baseColorFactor = {1, 1, 1, 1};
    double metallicFactor = 1.0;
    double roughnessFactor = 1.0;
    int baseColorTexture = -1; // index of an image added with addImage
    int metallicRoughnessTexture = -1;
    int normalTexture = -1;
    std::vector<double> emissiveFactor = {0, 0, 0};
    std::string alphaMode = "OPAQUE";
    bool doubleSided = false;
    std::string name;
};

// Indices passed in are written as they are, without a check that they exist, so a test can also
// build a document with broken references.
class GltfFixture {
public:
    // Adds a mesh of the given primitives; returns its index.
    int addMesh(const std::vector<FixturePrimitive>& primitives, const std::string& name = "mesh")
    {
        nlohmann::json mesh{{"name", name}, {"primitives", nlohmann::json::array()}};
        for (const FixturePrimitive& p : primitives) {
            nlohmann::json primitive{{"attributes", nlohmann::json::object()}, {"mode", p.mode}};
            const auto vertexCount = p.positions.size() / 3;
            // glTF requires min and max on the position accessor, so this is the one attribute
            // that asks for bounds.
            primitive["attributes"]["POSITION"] = addFloats(p.positions, "VEC3", vertexCount, true);
            if (!p.normals.empty())
                primitive["attributes"]["NORMAL"] = addFloats(p.normals, "VEC3", vertexCount);
            if (!p.uv0.empty())
                primitive["attributes"]["TEXCOORD_0"] = addFloats(p.uv0, "VEC2", vertexCount);
            if (!p.uv1.empty())
                primitive["attributes"]["TEXCOORD_1"] = addFloats(p.uv1, "VEC2", vertexCount);
            if (!p.colors.empty())
                primitive["attributes"]["COLOR_0"] =
                    p.colorsAsBytes ? addColorBytes(p.colors, vertexCount) : addFloats(p.colors, "VEC4", vertexCount);
            if (!p.indices.empty())
                primitive["indices"] = addIndices(p.indices, p.indexBytes);
            if (p.material >= 0)
                primitive["material"] = p.material;
            mesh["primitives"].push_back(primitive);
        }
        // The first push_back turns the missing entry into an array, so nothing has to be set up
        // beforehand. The same holds for the other lists.
        m_json["meshes"].push_back(mesh);
        return int(m_json["meshes"].size()) - 1;
    }

    int addImage(const QImage& image, const std::string& name = "")
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
        return addImageBytes(png, "image/png", name);
    }

    int addImageBytes(const QByteArray& bytes, const std::string& mimeType, const std::string& name = "")
    {
        const int view = addView(bytes.constData(), bytes.size(), -1);
        nlohmann::json image{{"bufferView", view}, {"mimeType", mimeType}};
        if (!name.empty())
            image["name"] = name;
        m_json["images"].push_back(image);
        // Materials refer to textures, not images, so each image gets a texture of its own, and
        // the texture's index is the one returned.
        m_json["textures"].push_back({{"source", int(m_json["images"].size()) - 1}});
        return int(m_json["textures"].size()) - 1;
    }

    // Adds raw bytes (a compressed mesh, say) as a buffer view; returns the view's index.
    int addBytes(const QByteArray& bytes) { return addView(bytes.constData(), bytes.size(), -1); }

    int addMaterial(const FixtureMaterial& m)
    {
        nlohmann::json pbr{{"baseColorFactor", m.baseColorFactor},
                           {"metallicFactor", m.metallicFactor},
                           {"roughnessFactor", m.roughnessFactor}};
        if (m.baseColorTexture >= 0)
            pbr["baseColorTexture"] = {{"index", m.baseColorTexture}};
        if (m.metallicRoughnessTexture >= 0)
            pbr["metallicRoughnessTexture"] = {{"index", m.metallicRoughnessTexture}};
        nlohmann::json material{{"pbrMetallicRoughness", pbr},
                                {"emissiveFactor", m.emissiveFactor},
                                {"alphaMode", m.alphaMode},
                                {"doubleSided", m.doubleSided}};
        if (m.normalTexture >= 0)
            material["normalTexture"] = {{"index", m.normalTexture}};
        if (!m.name.empty())
            material["name"] = m.name;
        m_json["materials"].push_back(material);
        return int(m_json["materials"].size()) - 1;
    }

    // Adds a node; `extra` is merged into it (translation, rotation, scale, matrix,
    // children, camera).
    int addNode(const std::string& name, int mesh = -1, const nlohmann::json& extra = nlohmann::json::object())
    {
        nlohmann::json node{{"name", name}};
        if (mesh >= 0)
            node["mesh"] = mesh;
        // Keys in `extra` win over those set above, so it can replace the name or the mesh too.
        node.update(extra);
        m_json["nodes"].push_back(node);
        return int(m_json["nodes"].size()) - 1;
    }

    // The first scene added has index 0. None becomes the default until setDefaultScene names it.
    void addScene(const std::vector<int>& rootNodes) { m_json["scenes"].push_back({{"nodes", rootNodes}}); }
    void setDefaultScene(int index) { m_json["scene"] = index; }
    // Gives tests direct access for extensions or deliberate damage. Changes to "asset" and
    // "buffers" have no effect, because the exports overwrite both.
    nlohmann::json& json() { return m_json; }

    QByteArray glb() const
    {
        nlohmann::json document = finished();
        // The length is the one before padding. Three vertices and three two-byte indices give 36
        // + 6 = 42 bytes, while the chunk below grows to 44; glTF allows this difference of up to
        // three bytes.
        document["buffers"] = {{{"byteLength", m_bin.size()}}};
        QByteArray json = QByteArray::fromStdString(document.dump());
        // Chunks must end on a multiple of four. Spaces keep the JSON text valid, and the binary
        // chunk is filled with zeros instead.
        while (json.size() % 4)
            json.append(' ');
        QByteArray bin = m_bin;
        while (bin.size() % 4)
            bin.append('\0');
        QByteArray out;
        const auto u32 = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        u32(0x46546C67);
        u32(2);
        // The total counts the 12-byte header and 8 bytes before each chunk: with 400 bytes of
        // JSON and 44 of data it is 12 + 8 + 400 + 8 + 44 = 472.
        u32(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        // Each chunk is its padded length, its type and then its data, with the JSON chunk first
        // as the format requires.
        u32(std::uint32_t(json.size()));
        u32(0x4E4F534A);
        out.append(json);
        u32(std::uint32_t(bin.size()));
        u32(0x004E4942);
        out.append(bin);
        return out;
    }

    // The JSON document, its buffer referenced by `bufferUri`; write `binary()` there.
    QByteArray gltf(const std::string& bufferUri) const
    {
        nlohmann::json document = finished();
        document["buffers"] = {{{"byteLength", m_bin.size()}, {"uri", bufferUri}}};
        return QByteArray::fromStdString(document.dump(1));
    }
    const QByteArray& binary() const { return m_bin; }

    // Returns false if the file can't be opened or takes fewer bytes than given.
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private:
    nlohmann::json finished() const
    {
        nlohmann::json document = m_json;
        document["asset"] = {{"version", "2.0"}};
        // Merely looking up a missing key through json() creates a null entry. glTF expects arrays
        // here, so such leftovers are removed from the copy.
        for (const char* key : {"meshes", "nodes", "scenes", "materials", "images", "textures", "accessors", "bufferViews"})
            if (document.contains(key) && document[key].is_null())
                document.erase(key);
        return document;
    }

    int addView(const void* data, qsizetype size, int target)
    {
        // Starts each view on a multiple of four, as float and 32-bit data need. After 42 bytes
        // the next view begins at 44, and the two filler bytes belong to neither view.
        while (m_bin.size() % 4)
            m_bin.append('\0');
        // The offset is the buffer's size before the data goes in, so this has to come before the
        // append below.
        nlohmann::json view{{"buffer", 0}, {"byteOffset", m_bin.size()}, {"byteLength", size}};
        if (target > 0)
            view["target"] = target;
        m_bin.append(static_cast<const char*>(data), size);
        m_json["bufferViews"].push_back(view);
        return int(m_json["bufferViews"].size()) - 1;
    }

    // The count is in elements: a VEC3 accessor over 12 floats has a count of 4.
    int addAccessor(int view, int componentType, std::size_t count, const char* type, bool normalized = false)
    {
        nlohmann::json accessor{{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
        if (normalized)
            accessor["normalized"] = true;
        m_json["accessors"].push_back(accessor);
        return int(m_json["accessors"].size()) - 1;
    }

    int addFloats(const std::vector<float>& values, const char* type, std::size_t count, bool withBounds = false)
    {
        const int accessor =
            addAccessor(addView(values.data(), qsizetype(values.size() * 4), 34962), 5126, count, type);
        if (withBounds && count > 0) {
            // The bounds start from the first vertex, which is why an empty array is excluded
            // above. The loop steps by three floats, so bounds work for VEC3 data only.
            std::vector<float> low(values.begin(), values.begin() + 3), high = low;
            for (std::size_t i = 0; i < count; ++i)
                for (int a = 0; a < 3; ++a) {
                    low[a] = std::min(low[a], values[3 * i + a]);
                    high[a] = std::max(high[a], values[3 * i + a]);
                }
            m_json["accessors"][accessor]["min"] = low;
            m_json["accessors"][accessor]["max"] = high;
        }
        return accessor;
    }

    int addColorBytes(const std::vector<float>& colors, std::size_t count)
    {
        std::vector<std::uint8_t> bytes(colors.size());
        // Clamping comes first because a value outside 0 to 1 would not fit a byte. 0.5 gives
        // 127.5 and rounds to 128, and 2.0 is stored as 255. The normalised flag tells readers to
        // divide by 255 again.
        for (std::size_t i = 0; i < colors.size(); ++i)
            bytes[i] = std::uint8_t(std::lround(std::clamp(colors[i], 0.0f, 1.0f) * 255.0f));
        return addAccessor(addView(bytes.data(), qsizetype(bytes.size()), 34962), 5121, count, "VEC4", true);
    }

    int addIndices(const std::vector<std::uint32_t>& indices, int width)
    {
        QByteArray bytes;
        for (std::uint32_t index : indices)
            bytes.append(reinterpret_cast<const char*>(&index), width); // little-endian host
        // Any width other than 1 or 2 is labelled as four bytes, so the width has to be 1, 2 or 4.
        const int componentType = width == 1 ? 5121 : width == 2 ? 5123 : 5125;
        return addAccessor(addView(bytes.constData(), bytes.size(), 34963), componentType, indices.size(), "SCALAR");
    }

    nlohmann::json m_json = nlohmann::json::object();
    // Bytes are only ever appended, through addView, so the offsets of earlier views stay valid.
    QByteArray m_bin;
};

// A unit cube of 8 shared corners and 12 triangles wound counter-clockwise seen from
// outside (so it faces outward), centred on the origin.
//
//      7-------6
//     /|      /|      y
//    4-------5 |      |
//    | 3-----|-2      o-- x
//    |/      |/      /
//    0-------1      z
inline FixturePrimitive unitCube()
{
    // Normals, texture coordinates and colours stay empty, so addMesh writes positions and indices
    // alone unless a test fills them in.
    FixturePrimitive cube;
    cube.positions = {-0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f,
                      -0.5f, 0.5f,  0.5f,  0.5f, 0.5f,  0.5f,  0.5f, 0.5f,  -0.5f, -0.5f, 0.5f,  -0.5f};
    // For the first triangle, the edges from corner 0 to 1 and from 0 to 5 are (1, 0, 0) and (1,
    // 1, 0). Their cross product is (0, 0, 1), which points out of the front face.
    cube.indices = {0, 1, 5, 0, 5, 4,  // front (+z)
                    1, 2, 6, 1, 6, 5,  // right (+x)
                    2, 3, 7, 2, 7, 6,  // back (-z)
                    3, 0, 4, 3, 4, 7,  // left (-x)
                    4, 5, 6, 4, 6, 7,  // top (+y)
                    3, 2, 1, 3, 1, 0}; // bottom (-y)
    return cube;
}

} // namespace sculptory::testing
