/*
 * Turns a scene tree into the bytes of a binary glTF file and stores them. package() sends each
 * child of the root node through one Builder, which fills a JSON document and a binary buffer
 * together: a node pulls in its mesh, the mesh its accessors and materials, a material its image,
 * and each step returns an index that its caller writes down as a reference. Maps keyed by address
 * let shared geometry, materials and images appear once. The JSON is complete only after the last
 * node; then it is dumped, framed as chunks and given its lengths, and write() passes the result
 * to an atomic file.
 */
#include "scene/GlbWriter.h"

#include "core/AtomicFile.h"
#include "scene/Material.h"
#include "scene/MaterialImage.h"
#include "scene/Node.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

namespace sculptory::scene::GlbWriter {

namespace {

using json = nlohmann::json;

// glTF uses the numeric values of the OpenGL enums, so these numbers go into the JSON as they are
// and must not be renumbered.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// Builds the JSON document and the one binary buffer side by side.
class Builder {
public:
    // The other top-level arrays come into being on their first push_back. A scene without
    // materials therefore has no "materials" member at all, which matters because glTF forbids
    // empty arrays there.
    json document = {{"asset", {{"version", "2.0"}, {"generator", "Sculptory"}}}};
    QByteArray binary;

    // Adds `top` and the nodes below it, each after its children (so a node's entry lists
    // its children's numbers); its number. A stack of our own instead of recursion: a scene
    // may nest deeper than a thread's stack allows calls.
    int addNode(const Node& top)
    {
        // One node whose children are still being written: its entry so far, the numbers its
        // finished children got, and which child comes next. The vector of these is the path from
        // `top` down to the current node.
        struct Open {
            const Node* node;
            json entry;
            json children = json::array();
            std::size_t nextChild = 0;
        };
        std::vector<Open> open;
        open.push_back({&top, entryFor(top)});
        int number = -1;
        while (!open.empty()) {
            Open& last = open.back();
            if (last.nextChild < last.node->children().size()) {
                const Node& child = *last.node->children()[last.nextChild++];
                open.push_back({&child, entryFor(child)}); // `last` may move: not used after this
                continue;
            }
            // A leaf gets no "children" member, since glTF does not allow an empty list.
            if (!last.children.empty())
                last.entry["children"] = std::move(last.children);
            // Numbers follow the order of finishing. For A with children B and C the entries land
            // as B = 0, C = 1, A = 2, and A lists [0, 1].
            document["nodes"].push_back(std::move(last.entry));
            number = int(document["nodes"].size()) - 1;
            // After the pop, back() is the parent, which is the one that must learn this number.
            // `top` is popped last, so the value left in `number` at the end is its own.
            open.pop_back();
            if (!open.empty())
                open.back().children.push_back(number);
        }
        return number;
    }

private:
    // A node's entry without its children, its mesh added.
    json entryFor(const Node& node)
    {
        json entry = json::object();
        if (!node.name.isEmpty())
            entry["name"] = node.name.toStdString();
        // glTF takes a missing matrix as identity, so leaving it out loses nothing.
        if (!node.transform.isIdentity()) {
            json matrix = json::array();
            const float* values = node.transform.constData(); // column-major, as glTF wants
            for (int i = 0; i < 16; ++i)
                matrix.push_back(values[i]);
            entry["matrix"] = matrix;
        }
        if (node.geometry) {
            // A geometry several nodes place is written once, as glTF instances it.
            const auto [known, isNew] = m_meshOf.try_emplace(node.geometry.get());
            // The map entry stays empty until addMesh answers. A geometry that yields no mesh
            // keeps that empty value, so further nodes placing it skip the attempt and are written
            // without a "mesh" member.
            if (isNew)
                known->second = addMesh(*node.geometry);
            if (known->second)
                entry["mesh"] = *known->second;
        }
        return entry;
    }

    // These maps are keyed by raw pointers into the scene, so the scene must stay alive and
    // unchanged for as long as the Builder is in use.
    std::map<const Material*, int> m_materials;
    // One texture per image, however many materials show it.
    std::map<const MaterialImage*, std::optional<int>> m_textures;
    std::unordered_map<const Geometry*, std::optional<int>> m_meshOf;

    // Appends `size` bytes written by `fill` as one buffer view, 4-byte aligned.
    template <typename Fill>
    int addView(qsizetype size, std::optional<int> target, Fill fill)
    {
        // Zero bytes are added before the view, not after it, and are not part of its byteLength.
        // With 10 bytes in the buffer, two zeros follow and the view starts at offset 12.
        while (binary.size() % 4 != 0)
            binary.append('\0');
        json view = {{"buffer", 0}, {"byteOffset", binary.size()}, {"byteLength", size}};
        // Only vertex and index data have a target in glTF; views that hold images pass none.
        if (target)
            view["target"] = *target;
        // The start is kept as an offset because the resize may move the bytes. The pointer for
        // `fill` is taken only afterwards, and `fill` must write exactly `size` bytes.
        const qsizetype start = binary.size();
        binary.resize(start + size);
        fill(binary.data() + start);
        document["bufferViews"].push_back(view);
        return int(document["bufferViews"].size()) - 1;
    }
    int addView(const QByteArray& bytes, std::optional<int> target)
    {
        return addView(bytes.size(), target, [&bytes](char* out) { std::memcpy(out, bytes.constData(), std::size_t(bytes.size())); });
    }

    int addFloatAccessor(const float* values, std::size_t count, int components, bool withBounds)
    {
        // `components` indexes this table directly, so it must lie between 1 and 4; the empty
        // first entry only keeps the names aligned with their counts.
        static const char* const kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        const std::size_t floats = count * std::size_t(components);
        const int view = addView(qsizetype(floats * sizeof(float)), kArrayBuffer,
                                 [&](char* out) { std::memcpy(out, values, floats * sizeof(float)); });
        json accessor = {{"bufferView", view}, {"componentType", kFloat}, {"count", count}, {"type", kTypes[components]}};
        if (withBounds) {
            // Bounds are kept per component, with i % components choosing the slot. The points (1,
            // 5, 2) and (3, 0, 2) give low (1, 0, 2) and high (3, 5, 2). The start for `high` is
            // lowest(), because min() of a float is the smallest positive value and would spoil
            // the maximum of negative coordinates.
            std::vector<float> low(std::size_t(components), std::numeric_limits<float>::max());
            std::vector<float> high(std::size_t(components), std::numeric_limits<float>::lowest());
            for (std::size_t i = 0; i < floats; ++i) {
                low[i % std::size_t(components)] = std::min(low[i % std::size_t(components)], values[i]);
                high[i % std::size_t(components)] = std::max(high[i % std::size_t(components)], values[i]);
            }
            accessor["min"] = low;
            accessor["max"] = high;
        }
        document["accessors"].push_back(accessor);
        return int(document["accessors"].size()) - 1;
    }

    // 16-bit indices when every index fits, as the format allows and other writers do:
    // half the bytes for meshes of up to 65,536 vertices.
    int addIndexAccessor(const std::vector<std::uint32_t>& indices)
    {
        const bool narrow = std::all_of(indices.begin(), indices.end(), [](std::uint32_t i) { return i <= 0xFFFF; });
        const int view = addView(qsizetype(indices.size() * (narrow ? 2 : 4)), kElementArrayBuffer, [&](char* out) {
            if (!narrow) {
                std::memcpy(out, indices.data(), indices.size() * 4);
                return;
            }
            for (std::size_t i = 0; i < indices.size(); ++i) {
                const auto value = std::uint16_t(indices[i]);
                std::memcpy(out + 2 * i, &value, 2);
            }
        });
        document["accessors"].push_back({{"bufferView", view},
                                         {"componentType", narrow ? kUnsignedShort : kUnsignedInt},
                                         {"count", indices.size()},
                                         {"type", "SCALAR"}});
        return int(document["accessors"].size()) - 1;
    }

    // The source's first `components` floats per vector: its own bytes when they are packed
    // exactly so, otherwise a packed copy in `copy`. Null when the source cannot give them.
    static const float* floatsOf(const GeometrySource& source, int components, std::vector<float>& copy)
    {
        // The pointer handed back borrows from the source or from `copy`, so the caller must keep
        // both alive and untouched while it reads. For three components the packed case means a
        // stride of 12 bytes and no offset.
        const bool packed = source.floatComponents && source.bytesPerComponent == 4 && source.componentsPerVector == components
                            && source.dataOffset == 0 && source.dataStride == 4 * components && source.isWellFormed();
        if (packed)
            return reinterpret_cast<const float*>(source.data.constData());
        std::optional<std::vector<float>> values = source.floatVectors(components);
        if (!values)
            return nullptr;
        copy = std::move(*values);
        return copy.data();
    }

    // glTF wants every normal of unit length. Imported meshes carry zero normals (degenerate
    // faces of an STL, vertices an OBJ gives none) and slightly long ones: the long ones are
    // scaled, and a zero or broken one becomes the area-weighted normal of the triangles
    // around its vertex (straight up when those have no area either).
    static std::vector<float> unitNormals(const float* normals, const float* points, std::size_t count,
                                          const std::vector<std::uint32_t>& triangles)
    {
        std::vector<float> out(normals, normals + 3 * count);
        std::vector<bool> broken(count, false);
        bool anyBroken = false;
        for (std::size_t v = 0; v < count; ++v) {
            float* n = &out[3 * v];
            // The squares are formed as doubles: a component of 1e30 would overflow when squared
            // as a float, although its direction is usable.
            const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            // The finite test also catches NaN, which would slip through the length comparison.
            // The broken value stays in `out` until the last loop replaces it.
            if (!std::isfinite(length) || length < 1e-12) {
                broken[v] = anyBroken = true;
                continue;
            }
            for (int c = 0; c < 3; ++c)
                n[c] = float(n[c] / length);
        }
        if (!anyBroken)
            return out;
        std::vector<double> faces(3 * count, 0.0);
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            const std::uint32_t i[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
            // The triangles come straight from the elements and addMesh checks their range only
            // later, so an index past the points has to be skipped here before it is used as an
            // offset.
            if (i[0] >= count || i[1] >= count || i[2] >= count)
                continue;
            const float* a = points + 3 * i[0];
            const float* b = points + 3 * i[1];
            const float* c = points + 3 * i[2];
            const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
            const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
            // The cross product is as long as twice the triangle's area, so adding it unscaled
            // gives the area weighting. A right triangle with legs 2 and 3 has area 3 and
            // contributes a vector of length 6.
            const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            for (const std::uint32_t corner : i)
                if (broken[corner])
                    for (int k = 0; k < 3; ++k)
                        faces[3 * corner + k] += cross[k];
        }
        for (std::size_t v = 0; v < count; ++v) {
            if (!broken[v])
                continue;
            const double* f = &faces[3 * v];
            const double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
            float* n = &out[3 * v];
            // The sum is zero for a vertex that no triangle uses, and also where triangles facing
            // opposite ways cancel each other out. Dividing by that length would give NaN.
            if (!std::isfinite(length) || length < 1e-30) {
                n[0] = 0.0f, n[1] = 1.0f, n[2] = 0.0f;
                continue;
            }
            for (int k = 0; k < 3; ++k)
                n[k] = float(f[k] / length);
        }
        return out;
    }

    // Gives one mesh with one primitive per element that yields triangles, or nothing when there
    // are no readable positions or no such element. The first position source sets the vertex
    // count that the other attributes and the indices are measured against.
    std::optional<int> addMesh(const Geometry& geometry)
    {
        const std::vector<const GeometrySource*> positions = geometry.sourcesWith(GeometrySource::Semantic::vertex);
        if (positions.empty())
            return std::nullopt;
        const std::int64_t vertexCount = positions.front()->vectorCount;
        std::vector<float> pointCopy;
        const float* points = floatsOf(*positions.front(), 3, pointCopy);
        if (!points || vertexCount <= 0)
            return std::nullopt;

        // All primitives refer to these same accessors. glTF demands min and max for positions, so
        // bounds are asked for here and not for the other attributes.
        json attributes = {{"POSITION", addFloatAccessor(points, std::size_t(vertexCount), 3, true)}};
        std::vector<std::uint32_t> allTriangles; // of every element, for normals that must be made anew
        for (const auto& element : geometry.elements)
            if (const auto triangles = element.triangleList())
                allTriangles.insert(allTriangles.end(), triangles->begin(), triangles->end());
        const auto addAttribute = [&](GeometrySource::Semantic semantic, int components, const std::string& name) {
            int set = 0;
            for (const GeometrySource* source : geometry.sourcesWith(semantic)) {
                // glTF requires the attributes of a primitive to have equal counts, so a source of
                // another length is passed over and the next one of its kind gets its chance.
                if (source->vectorCount != vertexCount)
                    continue;
                int width = components;
                if (semantic == GeometrySource::Semantic::color)
                    width = source->componentsPerVector >= 4 ? 4 : 3;
                std::vector<float> copy;
                const float* values = floatsOf(*source, width, copy);
                if (!values)
                    continue;
                // Declared outside the branch because `values` may point into it until
                // addFloatAccessor has copied the floats.
                std::vector<float> unit;
                if (semantic == GeometrySource::Semantic::normal) {
                    unit = unitNormals(values, points, std::size_t(vertexCount), allTriangles);
                    values = unit.data();
                }
                // Gives NORMAL, TEXCOORD_0, TEXCOORD_1 and COLOR_0. The number grows only after a
                // set has been written, so the names have no gaps.
                attributes[name + (name == "NORMAL" ? std::string() : "_" + std::to_string(set))] =
                    addFloatAccessor(values, std::size_t(vertexCount), width, false);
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
            // One index past the last vertex drops the whole element. The comparison is done in 64
            // bits so that a large unsigned index cannot turn negative and pass.
            for (std::uint32_t index : *triangles)
                inRange = inRange && std::int64_t(index) < vertexCount;
            if (!inRange)
                continue;
            json primitive = {{"attributes", attributes}, {"indices", addIndexAccessor(*triangles)}, {"mode", 4}};
            // Materials repeat when there are fewer of them than elements: three elements with two
            // materials use 0, 1, 0. `i` counts skipped elements too, so leaving one out does not
            // shift the materials of the rest.
            if (!geometry.materials.empty())
                primitive["material"] = addMaterial(*geometry.materials[i % geometry.materials.size()]);
            primitives.push_back(primitive);
        }
        // A glTF mesh must have at least one primitive.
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
        // glTF multiplies the factor with the texture, so the tint of an image goes there, taking
        // the place of any plain colour. GltfReader does the reverse and puts the factor into
        // `multiply`.
        if (const MaterialImagePtr image = material.diffuse.image()) {
            if (const std::optional<int> texture = addTexture(*image))
                pbr["baseColorTexture"] = {{"index", *texture}};
            if (const Color* tint = material.multiply.color())
                pbr["baseColorFactor"] = factor(*tint);
        }
        // A missing metallicFactor means 1 in glTF, so a material without a metalness number must
        // state 0 or it would turn into metal.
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
        if (const auto known = m_textures.find(&image); known != m_textures.end())
            return known->second;
        // A failed attempt is remembered as well, so an image that gives no bytes is not encoded
        // again for the next material.
        const std::optional<int> added = addImage(image);
        m_textures.emplace(&image, added);
        return added;
    }

    // The image's own bytes when glTF takes them (PNG, JPEG), else a PNG of its pixels.
    std::optional<int> addImage(const MaterialImage& image)
    {
        const bool jpeg = image.format() == "jpeg" && !image.encodedData().isEmpty();
        const QByteArray bytes = jpeg ? image.encodedData() : image.pngData();
        if (bytes.isEmpty())
            return std::nullopt;
        document["images"].push_back(
            {{"bufferView", addView(bytes, std::nullopt)}, {"mimeType", jpeg ? "image/jpeg" : "image/png"}});
        // An image and its texture are pushed in pairs, so the newest image is the one this
        // texture has to name.
        document["textures"].push_back({{"source", int(document["images"].size()) - 1}});
        return int(document["textures"].size()) - 1;
    }
};

// Rounds up to a multiple of four: 5 becomes 8, while 0 and 8 stay as they are.
qsizetype paddedSize(qsizetype size)
{
    return (size + 3) / 4 * 4;
}

// The length in the chunk header includes the padding but not the 8 header bytes. Five bytes of
// data state a length of 8 and add 16 bytes to the file.
void appendChunk(QByteArray& file, const QByteArray& data, quint32 type, char padding)
{
    const qsizetype padded = paddedSize(data.size());
    quint32 header[2] = {qToLittleEndian(quint32(padded)), qToLittleEndian(type)};
    file.append(reinterpret_cast<const char*>(header), sizeof(header));
    file.append(data);
    file.append(padded - data.size(), padding);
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
    // A buffer without a "uri" means the binary chunk of the same file. Its byteLength is the size
    // before padding; glTF lets the chunk be up to three bytes longer.
    if (!builder.binary.isEmpty())
        builder.document["buffers"] = json::array({{{"byteLength", builder.binary.size()}}});

    const QByteArray text = QByteArray::fromStdString(builder.document.dump());
    QByteArray file;
    file.reserve(12 + 8 + paddedSize(text.size()) + 8 + paddedSize(builder.binary.size()));
    file.append("glTF", 4);
    const quint32 version = qToLittleEndian(quint32(2));
    file.append(reinterpret_cast<const char*>(&version), 4);
    file.append(4, '\0'); // total length, set below
    // JSON is padded with spaces because zero bytes would not be valid JSON text.
    appendChunk(file, text, 0x4E4F534A, ' '); // "JSON"
    if (!builder.binary.isEmpty())
        appendChunk(file, builder.binary, 0x004E4942, '\0'); // "BIN"
    // The total covers the header and the chunks, so it is known only now. It goes to offset 8,
    // behind the four bytes of magic and the four of version.
    const quint32 length = qToLittleEndian(quint32(file.size()));
    std::memcpy(file.data() + 8, &length, 4);
    return file;
}

core::Status write(const Scene& scene, const QString& path)
{
    QString reason;
    // package() has finished before the file function is entered, so an exception while building
    // leaves the disk untouched.
    if (!core::AtomicFile::write(path, package(scene), &reason))
        return core::AppError(QStringLiteral("Couldn’t save the model"),
                              QFileInfo(path).fileName() + QStringLiteral(" could not be written: ") + reason,
                              QStringLiteral("Check that the folder is writable and the disk has space."));
    return core::Done{};
}

} // namespace sculptory::scene::GlbWriter
