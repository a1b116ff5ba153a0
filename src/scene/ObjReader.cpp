#include "scene/ObjReader.h"

#include "scene/Color.h"
#include "scene/SceneLimits.h"
#include "scene/detail/MeshArrays.h"
#include "scene/detail/ModelFolder.h"
#include "scene/detail/MtlLibrary.h"
#include "scene/detail/ReadErrors.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <limits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sculptory::scene::ObjReader {

namespace {

constexpr std::uint32_t kAbsent = 0xFFFFFFFFu; // a corner without texture coordinate or normal
constexpr std::uint32_t kEnd = 0xFFFFFFFFu;    // no vertex
// A mesh holds 32-bit indices; one more vertex would wrap them.
constexpr std::size_t kMostVertices = 0xFFFFFFF0u;
// Every mesh becomes a node and a geometry of its own: a file of a few bytes per object
// must not cost gigabytes of them.
constexpr std::size_t kMostMeshes = 100'000;

class ReadError {
public:
    explicit ReadError(QString reason) : reason(std::move(reason)) {}
    QString reason;
};

// Appends a few values one by one: a ranged insert pays a call and a move for each.
template <typename T, std::size_t N>
inline void append(std::vector<T>& values, const T (&added)[N])
{
    for (const T& value : added)
        values.push_back(value);
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// One line of the file, read from the front. It never reads past its end.
struct Line {
    const char* at;
    const char* end;

    void skipBlanks()
    {
        while (at < end && isBlank(*at))
            ++at;
    }
    bool atEnd()
    {
        skipBlanks();
        return at >= end || *at == '#';
    }
    std::string_view word()
    {
        skipBlanks();
        const char* first = at;
        while (at < end && !isBlank(*at))
            ++at;
        return {first, std::size_t(at - first)};
    }
    std::string_view rest()
    {
        skipBlanks();
        const char* last = end;
        while (last > at && isBlank(last[-1]))
            --last;
        return {at, std::size_t(last - at)};
    }
    // A number ending at a blank or the line's end. A value beyond a float's range reads
    // as infinite, so that its vertex is dropped like any other that is not finite.
    bool number(float& value)
    {
        skipBlanks();
        if (at < end && *at == '+')
            ++at;
        const auto [next, error] = std::from_chars(at, end, value);
        if (next == at || (next < end && !isBlank(*next)))
            return false;
        if (error == std::errc::result_out_of_range)
            value = std::numeric_limits<float>::infinity();
        else if (error != std::errc())
            return false;
        at = next;
        return true;
    }
    // An index: digits with an optional sign. Values past any real count saturate.
    bool index(std::int64_t& value)
    {
        bool negative = false;
        if (at < end && (*at == '-' || *at == '+'))
            negative = *at++ == '-';
        const char* first = at;
        std::int64_t magnitude = 0;
        while (at < end && *at >= '0' && *at <= '9') {
            magnitude = std::min<std::int64_t>(magnitude * 10 + (*at - '0'), std::int64_t(1) << 40);
            ++at;
        }
        value = negative ? -magnitude : magnitude;
        return at > first;
    }
};

// Where a 1-based index (negative: counted back from the last one read so far) points among
// `count` items; kAbsent when it points at none.
std::uint32_t resolve(std::int64_t index, std::size_t count)
{
    const std::int64_t at = index > 0 ? index - 1 : std::int64_t(count) + index;
    return index != 0 && at >= 0 && at < std::int64_t(count) ? std::uint32_t(at) : kAbsent;
}

// One mesh: the faces of one object drawn with one material, over vertices of its own.
struct Mesh {
    std::string material;
    std::vector<std::uint32_t> corners; // per vertex: position, texture coordinate, normal
    std::vector<std::uint32_t> triangles;
};

// An object or group of the file and its meshes.
struct Part {
    std::string name;
    std::vector<Mesh> meshes;

    bool hasFaces() const
    {
        return std::any_of(meshes.begin(), meshes.end(), [](const Mesh& m) { return !m.triangles.empty(); });
    }
};

// What the statements read so far build up.
class Parser {
public:
    void parse(const char* begin, const char* end);

    std::vector<Part> parts;
    std::vector<float> positions;     // 3 per position
    std::vector<float> colours;       // 3 per position (sRGB), or empty when no position has one
    std::vector<float> texcoords;     // 2 per texture coordinate
    std::vector<float> normals;       // 3 per normal
    std::vector<std::string> libraries; // the "mtllib" statements
    std::size_t statements = 0; // lines that hold a statement of the format
    std::size_t faces = 0;
    std::size_t droppedFaces = 0;

private:
    void position(Line& line);
    void face(Line& line);
    void startPart(std::string_view name);
    void useMaterial(std::string_view name);
    std::uint32_t vertexFor(std::uint32_t position, std::uint32_t texcoord, std::uint32_t normal);
    void countMesh();
    [[noreturn]] void damaged() const
    {
        throw ReadError(QStringLiteral("its contents are damaged on line %1").arg(m_line));
    }

    // Corners already made into vertices of the current part. Most positions become one
    // vertex: the first made from each position is kept beside it (read in the order the
    // faces name them, close together). Any other corner of the position (a seam, another
    // material) is looked up in a table by position, texture coordinate, normal and mesh:
    // open addressing over a power-of-two table, which a file cannot push into long searches
    // the way chains or scans of its repeated statements could. Both are dropped when the
    // part ends (no later face can use its vertices).
    struct CornerKey {
        std::uint32_t position, texcoord, normal, mesh;
        bool operator==(const CornerKey&) const = default;
    };
    struct First {
        std::uint32_t texcoord, normal, mesh, vertex; // vertex kEnd: none yet
    };
    std::vector<First> m_first;           // by position
    std::vector<std::uint32_t> m_touched; // positions with a first vertex, to clear
    struct Slot {
        CornerKey key;
        std::uint32_t vertex; // kEnd: empty
    };
    std::size_t slotOf(const CornerKey& key) const;
    void growVertexTable();
    std::vector<Slot> m_vertexTable;
    std::size_t m_verticesKnown = 0;
    // Mixed into every hash, so that a file cannot be made to collide on purpose.
    std::uint64_t m_salt = QRandomGenerator::global()->generate64();
    // The meshes of the current part by material name.
    std::unordered_map<std::string, std::size_t> m_meshByMaterial;
    std::size_t m_mesh = 0; // in the current (last) part
    std::size_t m_meshes = 1; // in all parts
    std::int64_t m_line = 0;
    // The face being read: its corners' indices, then its vertices.
    struct Corner {
        std::uint32_t position, texcoord, normal;
    };
    std::vector<Corner> m_corners;
    std::vector<std::uint32_t> m_polygon;
};

void Parser::parse(const char* at, const char* end)
{
    if (end - at >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0) // a byte-order mark
        at += 3;
    parts.push_back({});
    parts.back().meshes.push_back({});
    m_meshByMaterial.emplace(std::string(), 0);
    while (at < end) {
        ++m_line;
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
        Line line{at, newline ? newline : end};
        at = newline ? newline + 1 : end;
        line.skipBlanks();
        if (line.at >= line.end)
            continue;
        const std::string_view keyword = line.word();
        if (keyword == "v") {
            position(line);
        } else if (keyword == "f") {
            face(line);
        } else if (keyword == "vt") {
            float uv[2] = {0.0f, 0.0f};
            if (!line.number(uv[0]))
                damaged();
            if (!line.atEnd() && !line.number(uv[1]))
                damaged();
            append(texcoords, {uv[0], uv[1]});
        } else if (keyword == "vn") {
            float n[3];
            if (!line.number(n[0]) || !line.number(n[1]) || !line.number(n[2]))
                damaged();
            append(normals, {n[0], n[1], n[2]});
        } else if (keyword == "o" || keyword == "g") {
            startPart(line.rest());
        } else if (keyword == "usemtl") {
            useMaterial(line.rest());
        } else if (keyword == "mtllib") {
            libraries.emplace_back(line.rest());
        } else if (keyword != "s" && keyword != "l" && keyword != "p" && keyword != "vp") {
            continue; // comments, curves and surfaces, or not OBJ at all
        }
        // Smoothing groups, lines and points hold nothing to read, but they are OBJ.
        ++statements;
    }
}

void Parser::position(Line& line)
{
    float p[3];
    if (!line.number(p[0]) || !line.number(p[1]) || !line.number(p[2]))
        damaged();
    append(positions, {p[0], p[1], p[2]});
    // Three more numbers are a colour; one alone is a weight, which no mesh format uses.
    float extra[3];
    int read = 0;
    while (read < 3 && !line.atEnd()) {
        if (!line.number(extra[read]))
            damaged();
        ++read;
    }
    if (read == 3) {
        if (colours.empty())
            colours.assign(positions.size() - 3, 1.0f);
        append(colours, {extra[0], extra[1], extra[2]});
    } else if (!colours.empty()) {
        append(colours, {1.0f, 1.0f, 1.0f});
    }
}

void Parser::face(Line& line)
{
    ++faces;
    const std::size_t positionCount = positions.size() / 3;
    bool usable = true;
    std::vector<Corner>& corners = m_corners;
    corners.clear();
    while (!line.atEnd()) {
        std::int64_t v = 0, vt = 0, vn = 0;
        if (!line.index(v))
            damaged();
        if (line.at < line.end && *line.at == '/') {
            ++line.at;
            if (line.at < line.end && *line.at != '/' && !line.index(vt))
                damaged();
            if (line.at < line.end && *line.at == '/') {
                ++line.at;
                if (!line.index(vn))
                    damaged();
            }
        }
        if (line.at < line.end && !isBlank(*line.at))
            damaged();
        const Corner corner{resolve(v, positionCount), vt != 0 ? resolve(vt, texcoords.size() / 2) : kAbsent,
                            vn != 0 ? resolve(vn, normals.size() / 3) : kAbsent};
        usable = usable && corner.position != kAbsent && (vt == 0 || corner.texcoord != kAbsent)
                 && (vn == 0 || corner.normal != kAbsent);
        corners.push_back(corner);
    }
    if (corners.size() < 3) // a line or a point written as a face
        return;
    if (!usable) {
        ++droppedFaces;
        return;
    }
    if (m_first.size() < positionCount)
        m_first.resize(positionCount, First{0, 0, 0, kEnd});
    m_polygon.clear();
    for (const Corner& corner : corners)
        m_polygon.push_back(vertexFor(corner.position, corner.texcoord, corner.normal));
    detail::appendFan(parts.back().meshes[m_mesh].triangles, m_polygon.data(), m_polygon.size());
}

std::size_t Parser::slotOf(const CornerKey& key) const
{
    std::uint64_t h = (std::uint64_t(key.position) << 32 | key.texcoord) ^ m_salt;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h ^= std::uint64_t(key.normal) << 32 | key.mesh;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    return std::size_t(h) & (m_vertexTable.size() - 1);
}

void Parser::growVertexTable()
{
    std::vector<Slot> old(std::max<std::size_t>(64, m_vertexTable.size() * 2), Slot{{}, kEnd});
    old.swap(m_vertexTable);
    const std::size_t mask = m_vertexTable.size() - 1;
    for (const Slot& slot : old) {
        if (slot.vertex == kEnd)
            continue;
        std::size_t at = slotOf(slot.key);
        while (m_vertexTable[at].vertex != kEnd)
            at = (at + 1) & mask;
        m_vertexTable[at] = slot;
    }
}

std::uint32_t Parser::vertexFor(std::uint32_t position, std::uint32_t texcoord, std::uint32_t normal)
{
    const auto mesh = std::uint32_t(m_mesh);
    First& first = m_first[position];
    if (first.vertex != kEnd && first.texcoord == texcoord && first.normal == normal && first.mesh == mesh)
        return first.vertex;
    const CornerKey key{position, texcoord, normal, mesh};
    std::size_t at = 0;
    if (first.vertex != kEnd) {
        if ((m_verticesKnown + 1) * 10 > m_vertexTable.size() * 7) // kept at most 70 % full
            growVertexTable();
        const std::size_t mask = m_vertexTable.size() - 1;
        for (at = slotOf(key); m_vertexTable[at].vertex != kEnd; at = (at + 1) & mask)
            if (m_vertexTable[at].key == key)
                return m_vertexTable[at].vertex;
    }
    std::vector<std::uint32_t>& corners = parts.back().meshes[m_mesh].corners;
    if (corners.size() / 3 >= kMostVertices)
        throw ReadError(QStringLiteral("one of its meshes has more vertices than Sculptory can hold"));
    const auto vertex = std::uint32_t(corners.size() / 3);
    append(corners, {position, texcoord, normal});
    if (first.vertex == kEnd) {
        first = {texcoord, normal, mesh, vertex};
        m_touched.push_back(position);
    } else {
        m_vertexTable[at] = {key, vertex};
        ++m_verticesKnown;
    }
    return vertex;
}

void Parser::startPart(std::string_view name)
{
    Part& current = parts.back();
    if (!current.hasFaces()) { // names given before any face only rename the part
        current.name = std::string(name);
        return;
    }
    for (const std::uint32_t position : m_touched)
        m_first[position].vertex = kEnd;
    m_touched.clear();
    std::vector<Slot>().swap(m_vertexTable);
    m_verticesKnown = 0;
    const std::string material = current.meshes[m_mesh].material;
    countMesh();
    parts.push_back({std::string(name), {}});
    parts.back().meshes.push_back({material, {}, {}});
    m_mesh = 0;
    std::unordered_map<std::string, std::size_t>().swap(m_meshByMaterial); // its buckets too: clear() keeps them
    m_meshByMaterial.emplace(material, 0);
}

void Parser::useMaterial(std::string_view name)
{
    std::vector<Mesh>& meshes = parts.back().meshes;
    const std::string key(name);
    if (const auto known = m_meshByMaterial.find(key); known != m_meshByMaterial.end()) {
        m_mesh = known->second;
        return;
    }
    if (meshes.size() == 1 && meshes.front().corners.empty()) { // nothing drawn yet
        m_meshByMaterial.erase(meshes.front().material);
        meshes.front().material = key;
        m_meshByMaterial.emplace(key, 0);
        return;
    }
    countMesh();
    meshes.push_back({key, {}, {}});
    m_mesh = meshes.size() - 1;
    m_meshByMaterial.emplace(key, m_mesh);
}

void Parser::countMesh()
{
    if (++m_meshes >= kMostMeshes)
        throw ReadError(QStringLiteral("it holds more than %1 separate meshes").arg(kMostMeshes));
}

// The mesh's vertices from its corners, its triangles checked; null when none is left.
GeometryPtr makeGeometry(Mesh& mesh, const Parser& parser, const QString& name)
{
    detail::MeshArrays arrays;
    const std::size_t count = mesh.corners.size() / 3;
    arrays.positions.resize(count * 3);
    bool allNormals = true, anyTexcoords = false;
    for (std::size_t v = 0; v < count; ++v) {
        std::memcpy(&arrays.positions[3 * v], &parser.positions[3 * std::size_t(mesh.corners[3 * v])], 12);
        anyTexcoords = anyTexcoords || mesh.corners[3 * v + 1] != kAbsent;
        allNormals = allNormals && mesh.corners[3 * v + 2] != kAbsent;
    }
    if (allNormals) {
        arrays.normals.resize(count * 3);
        for (std::size_t v = 0; v < count; ++v)
            std::memcpy(&arrays.normals[3 * v], &parser.normals[3 * std::size_t(mesh.corners[3 * v + 2])], 12);
    }
    if (anyTexcoords) {
        arrays.texcoords.resize(count * 2);
        for (std::size_t v = 0; v < count; ++v) {
            const std::uint32_t t = mesh.corners[3 * v + 1];
            arrays.texcoords[2 * v] = t == kAbsent ? 0.0f : parser.texcoords[2 * std::size_t(t)];
            arrays.texcoords[2 * v + 1] = t == kAbsent ? 1.0f : 1.0f - parser.texcoords[2 * std::size_t(t) + 1];
        }
    }
    if (!parser.colours.empty()) {
        arrays.colors.resize(count * 4);
        for (std::size_t v = 0; v < count; ++v) {
            const float* c = &parser.colours[3 * std::size_t(mesh.corners[3 * v])];
            for (int k = 0; k < 3; ++k)
                arrays.colors[4 * v + std::size_t(k)] = Color::srgbToLinear(std::clamp(c[k], 0.0f, 1.0f));
            arrays.colors[4 * v + 3] = 1.0f;
        }
    }
    std::vector<std::uint32_t>().swap(mesh.corners);
    arrays.triangles = std::move(mesh.triangles);
    arrays.dropUnusableTriangles();
    return std::move(arrays).makeGeometry(name);
}

} // namespace

core::Result<Scene> parse(const QByteArray& bytes, const QString& path)
{
    Parser parser;
    try {
        parser.parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const ReadError& error) {
        return detail::unreadableModel(path, error.reason);
    }

    const QFileInfo info(path);
    const detail::ModelFolder folder(info.absolutePath());
    detail::MtlLibrary library(folder);
    for (const std::string& statement : parser.libraries)
        library.load(QString::fromStdString(statement));

    Scene scene;
    const QString fileName = info.completeBaseName();
    std::size_t kept = 0;
    for (Part& part : parser.parts) {
        const QString partName = part.name.empty() ? fileName : QString::fromStdString(part.name);
        std::vector<GeometryPtr> shown;
        for (Mesh& mesh : part.meshes) {
            const std::string material = mesh.material;
            if (GeometryPtr geometry = makeGeometry(mesh, parser, partName)) {
                kept += std::size_t(geometry->elements.front().primitiveCount);
                geometry->materials.push_back(library.material(material));
                shown.push_back(std::move(geometry));
            }
        }
        if (shown.empty())
            continue;
        NodePtr node = Node::make(partName);
        if (shown.size() == 1) {
            node->geometry = std::move(shown.front());
        } else {
            for (GeometryPtr& geometry : shown) {
                NodePtr child = Node::make(partName + QLatin1Char('_') + geometry->materials.front()->name);
                child->geometry = std::move(geometry);
                node->addChild(std::move(child));
            }
        }
        scene.rootNode().addChild(std::move(node));
    }
    if (kept > 0)
        return scene;
    if (bytes.isEmpty())
        return detail::unreadableModel(path, QStringLiteral("the file is empty"));
    if (parser.statements == 0)
        return detail::unreadableModel(path, QStringLiteral("it isn't an OBJ file"));
    // Points and lines alone make a scene without a mesh, which callers judge for themselves.
    if (parser.faces == 0)
        return scene;
    return detail::unreadableModel(
        path, QStringLiteral("none of its %1 faces uses vertices that exist and have finite coordinates").arg(parser.faces));
}

core::Result<Scene> read(const QString& path)
{
    return SceneLimits::checked(detail::parseMapped(path, parse), path);
}

} // namespace sculptory::scene::ObjReader
