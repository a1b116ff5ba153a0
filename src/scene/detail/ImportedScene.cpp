/*
 * Packs an ImportedScene into one string of bytes and unpacks it again. encode and decode walk the
 * records in the same order, and nothing in the bytes names a field, so a change to one has to be
 * made in the other. Variable-length data carries a 64-bit count in front, optional values a flag
 * byte. decode reads through a Reader whose first failure sticks, looks at that state once after
 * the last read, and only then checks that sizes and indices agree with each other.
 */
#include "scene/detail/ImportedScene.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace sculptory::scene::detail {

namespace {

// Appends values in the machine's own byte order: the bytes never leave the process pair.
class Writer {
public:
    std::string bytes;

    template <typename T>
    void value(const T& v)
    {
        // Only types that are plain memory may be copied this way; a string or vector would write
        // its pointers instead of its contents.
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void text(const std::string& s)
    {
        value(std::uint64_t(s.size()));
        bytes.append(s);
    }
    template <typename T>
    void array(const std::vector<T>& values)
    {
        value(std::uint64_t(values.size()));
        bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    template <typename T>
    void optional(const std::optional<T>& v)
    {
        value(std::uint8_t(v.has_value()));
        if (v)
            value(*v);
    }
};

// Reads what Writer wrote; every read is checked against the end, and a failed read stops
// every later one.
class Reader {
public:
    // Keeps pointers into `bytes`, so the string must outlive the reader.
    explicit Reader(const std::string& bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    bool ok() const { return m_ok; }

    template <typename T>
    T value()
    {
        T v{};
        if (!take(&v, sizeof v))
            return T{};
        return v;
    }
    std::string text()
    {
        const auto size = value<std::uint64_t>();
        if (!fits(size, 1))
            return {};
        std::string s(m_at, std::size_t(size));
        m_at += size;
        return s;
    }
    template <typename T>
    std::vector<T> array()
    {
        const auto count = value<std::uint64_t>();
        // Tested before allocating, so a false count cannot ask for a huge vector: a count of 1000
        // floats with 100 bytes left fails, as 100 / 4 = 25.
        if (!fits(count, sizeof(T)))
            return {};
        std::vector<T> values(static_cast<std::size_t>(count));
        take(values.data(), std::size_t(count) * sizeof(T));
        return values;
    }
    template <typename T>
    std::optional<T> optional()
    {
        if (!value<std::uint8_t>())
            return std::nullopt;
        return value<T>();
    }
    // A count of records that each take at least `smallest` bytes.
    std::size_t count(std::size_t smallest)
    {
        // Gives 0 on failure, so the caller's resize and loop do nothing, and a short input cannot
        // make decode create masses of records.
        const auto n = value<std::uint64_t>();
        return fits(n, smallest) ? std::size_t(n) : 0;
    }

private:
    bool fits(std::uint64_t count, std::size_t size)
    {
        // Dividing the bytes left avoids the overflow that count * size could have, and needs a
        // `size` above 0. Once m_ok is false it stays false, whatever is asked later.
        m_ok = m_ok && count <= std::uint64_t(m_end - m_at) / size;
        return m_ok;
    }
    bool take(void* out, std::size_t size)
    {
        m_ok = m_ok && size <= std::size_t(m_end - m_at);
        if (m_ok) {
            std::memcpy(out, m_at, size);
            m_at += size;
        }
        return m_ok;
    }

    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};

bool indicesBelow(const std::vector<std::uint32_t>& indices, std::size_t count)
{
    return std::all_of(indices.begin(), indices.end(), [count](std::uint32_t i) { return i < count; });
}

} // namespace

std::string encode(const ImportedScene& scene)
{
    Writer out;
    out.value(std::uint64_t(scene.nodes.size()));
    for (const ImportedNode& node : scene.nodes) {
        out.text(node.name);
        out.value(node.transform);
        out.array(node.meshes);
        out.array(node.children);
    }
    out.value(std::uint64_t(scene.meshes.size()));
    for (const ImportedMesh& mesh : scene.meshes) {
        out.text(mesh.name);
        out.array(mesh.positions);
        out.array(mesh.normals);
        out.value(std::uint64_t(mesh.texcoordSets.size()));
        for (const auto& set : mesh.texcoordSets)
            out.array(set);
        out.array(mesh.colors);
        out.array(mesh.triangles);
        out.array(mesh.lines);
        out.array(mesh.points);
        out.value(mesh.material);
    }
    out.value(std::uint64_t(scene.materials.size()));
    for (const ImportedMaterial& material : scene.materials) {
        // Written out as a flag and a text, since optional() goes through value(), which takes
        // only plain-memory types.
        out.value(std::uint8_t(material.name.has_value()));
        if (material.name)
            out.text(*material.name);
        out.optional(material.diffuse);
        out.optional(material.emissive);
        out.optional(material.opacity);
        out.text(material.diffuseTexture);
        out.text(material.normalTexture);
    }
    out.value(std::uint64_t(scene.embeddedTextures.size()));
    for (const std::string& texture : scene.embeddedTextures)
        out.text(texture);
    // A member isn't moved implicitly on return, so without std::move the whole encoding would be
    // copied.
    return std::move(out.bytes);
}

std::optional<ImportedScene> decode(const std::string& bytes)
{
    Reader in(bytes);
    ImportedScene scene;
    // The least a node takes: 8 bytes for the name's length, 64 for the 16 floats and 16 for two
    // array counts, 88 in all. With 880 bytes left, at most 10 nodes are accepted.
    scene.nodes.resize(in.count(8 + 64 + 16));
    for (ImportedNode& node : scene.nodes) {
        node.name = in.text();
        node.transform = in.value<std::array<float, 16>>();
        node.meshes = in.array<std::uint32_t>();
        node.children = in.array<std::uint32_t>();
    }
    scene.meshes.resize(in.count(8 * 9));
    for (ImportedMesh& mesh : scene.meshes) {
        mesh.name = in.text();
        mesh.positions = in.array<float>();
        mesh.normals = in.array<float>();
        mesh.texcoordSets.resize(in.count(8));
        for (auto& set : mesh.texcoordSets)
            set = in.array<float>();
        mesh.colors = in.array<float>();
        mesh.triangles = in.array<std::uint32_t>();
        mesh.lines = in.array<std::uint32_t>();
        mesh.points = in.array<std::uint32_t>();
        mesh.material = in.value<std::uint32_t>();
    }
    // One name flag, three flags for the optional values and two 8-byte text lengths make at least
    // 20 bytes.
    scene.materials.resize(in.count(1 + 3 + 16));
    for (ImportedMaterial& material : scene.materials) {
        if (in.value<std::uint8_t>())
            material.name = in.text();
        material.diffuse = in.optional<std::array<float, 3>>();
        material.emissive = in.optional<std::array<float, 3>>();
        material.opacity = in.optional<float>();
        material.diffuseTexture = in.text();
        material.normalTexture = in.text();
    }
    scene.embeddedTextures.resize(in.count(8));
    for (std::string& texture : scene.embeddedTextures)
        texture = in.text();
    // Reads after a failure gave empty values, so nothing read above may be relied on before this
    // test. A scene without nodes is refused too.
    if (!in.ok() || scene.nodes.empty())
        return std::nullopt;

    // Every reference inside the records must land on a record; children only point
    // forward, so the tree has no cycles.
    for (std::size_t n = 0; n < scene.nodes.size(); ++n) {
        const ImportedNode& node = scene.nodes[n];
        if (!indicesBelow(node.meshes, scene.meshes.size()))
            return std::nullopt;
        // Node 2 may name node 3 but not 1 or 2. As a child's index is larger than its parent's, a
        // walk down the tree must end.
        for (const std::uint32_t child : node.children)
            if (child <= n || child >= scene.nodes.size())
                return std::nullopt;
    }
    for (const ImportedMesh& mesh : scene.meshes) {
        const std::size_t vertices = mesh.positions.size() / 3;
        // Normals and colours may be missing, but a texture coordinate set that exists must cover
        // all vertices. 12 position floats make 4 vertices, so normals need 12 floats, colours 16
        // and each set 8.
        const bool sized = mesh.positions.size() % 3 == 0 && (mesh.normals.empty() || mesh.normals.size() == vertices * 3)
                           && (mesh.colors.empty() || mesh.colors.size() == vertices * 4)
                           && std::all_of(mesh.texcoordSets.begin(), mesh.texcoordSets.end(),
                                          [&](const std::vector<float>& set) { return set.size() == vertices * 2; })
                           && mesh.triangles.size() % 3 == 0 && mesh.lines.size() % 2 == 0;
        if (!sized || !indicesBelow(mesh.triangles, vertices) || !indicesBelow(mesh.lines, vertices)
            || !indicesBelow(mesh.points, vertices))
            return std::nullopt;
    }
    return scene;
}

} // namespace sculptory::scene::detail
