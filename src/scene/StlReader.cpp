/*
 * Turns the bytes of an STL file into a scene with at most one mesh node. parse() first decides
 * between binary and text. A binary file that holds all the facets it declares takes the direct
 * road through binaryGeometry(); when that yields nothing, or the file is text, readBinary() or
 * readText() fills a MeshArrays through addFacet(), and unusable triangles are dropped before the
 * geometry is made. Both roads share putTurned() and flatNormal(), so they agree on axes and
 * normals.
 */
#include "scene/StlReader.h"

#include "scene/SceneLimits.h"
#include "scene/detail/MeshArrays.h"
#include "scene/detail/ReadErrors.h"
#include "scene/detail/TextScanner.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace sculptory::scene::StlReader {

namespace {

constexpr qsizetype kHeaderSize = 80;
// Twelve 4-byte floats (48 bytes) and two more bytes that are skipped. Facet t begins at byte 84 +
// 50·t, so facet 2 is at byte 184.
constexpr qsizetype kFacetSize = 50;

// Z up to Y up: a −90° turn about X, which keeps handedness and so the winding.
inline void putTurned(float* out, float x, float y, float z)
{
    // For example, (1, 2, 3) becomes (1, 3, −2).
    out[0] = x;
    out[1] = z;
    out[2] = -y;
}

// The face normal from the corners (counter-clockwise front), or the stored one when the
// triangle has no area.
void flatNormal(const float* a, const float* b, const float* c, const float stored[3], float out[3])
{
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    // The cross product of two edges. Corners (0,0,0), (1,0,0), (0,1,0) give u = (1,0,0), v =
    // (0,1,0) and the normal (0,0,1); swapping two corners would flip it.
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The fallback also takes triangles so small that the length underflows to zero, and those
    // whose length overflows or is NaN. The stored normal is copied as it is, without scaling it
    // to length one.
    if (length > 0.0f && std::isfinite(length)) {
        out[0] = nx / length;
        out[1] = ny / length;
        out[2] = nz / length;
    } else {
        out[0] = stored[0];
        out[1] = stored[1];
        out[2] = stored[2];
    }
}

// Adds one facet: three fresh vertices with the facet's normal.
void addFacet(detail::MeshArrays& mesh, const float corners[9], const float storedNormal[3])
{
    // Both are taken before the arrays grow. With one facet already in the mesh, positions holds 9
    // floats, so the new vertices are 3, 4 and 5.
    const std::size_t first = mesh.positions.size() / 3;
    const std::size_t at = mesh.positions.size();
    mesh.positions.resize(at + 9);
    // Fetched after the resize, which may move the buffer.
    float* p = mesh.positions.data() + at;
    for (int k = 0; k < 3; ++k)
        putTurned(p + 3 * k, corners[3 * k], corners[3 * k + 1], corners[3 * k + 2]);
    float stored[3];
    // flatNormal() works on the turned corners, so the stored normal must be turned as well or the
    // fallback would point along the file's axes.
    putTurned(stored, storedNormal[0], storedNormal[1], storedNormal[2]);
    float normal[3];
    flatNormal(p, p + 3, p + 6, stored, normal);
    mesh.normals.insert(mesh.normals.end(), {normal[0], normal[1], normal[2], normal[0], normal[1], normal[2],
                                             normal[0], normal[1], normal[2]});
    mesh.triangles.insert(mesh.triangles.end(), {std::uint32_t(first), std::uint32_t(first + 1), std::uint32_t(first + 2)});
}

// The caller must have checked that the file has at least 84 bytes. The count is what the file
// claims, not yet compared with its size.
std::uint32_t facetCountOf(const QByteArray& bytes)
{
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.constData() + kHeaderSize, 4); // little-endian host
    return count;
}

// Decides by size first, then by the leading word. Twelve facets, for example, need exactly 80 + 4
// + 12·50 = 684 bytes. When the size doesn't match, a file is text only if it begins with "solid"
// after any white space.
bool looksBinary(const QByteArray& bytes)
{
    // Too short for a header and a count, which facetCountOf() would read past the end; such a
    // file goes to the text reader.
    if (bytes.size() < kHeaderSize + 4)
        return false;
    // A binary file whose size matches its facet count is binary whatever its header says
    // (many exporters begin the header with "solid" too).
    if (kHeaderSize + 4 + kFacetSize * qsizetype(facetCountOf(bytes)) == bytes.size())
        return true;
    qsizetype first = 0;
    while (first < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[first])))
        ++first;
    // fromRawData() wraps the bytes without copying them, which is enough for a view that ends
    // with this statement.
    return !QByteArray::fromRawData(bytes.constData() + first, bytes.size() - first).startsWith("solid");
}

// The common case, made without intermediate copies: a binary file whose coordinates are
// all finite becomes the geometry's buffers directly. Nothing when a coordinate is not
// finite (the general road then drops those facets).
GeometryPtr binaryGeometry(const QByteArray& bytes, std::uint32_t count, const QString& name)
{
    const qsizetype floatsPerFacet = 9;
    // Left uninitialized because the loop writes all nine floats of each facet in both buffers.
    QByteArray positions(qsizetype(count) * floatsPerFacet * 4, Qt::Uninitialized);
    QByteArray normals(qsizetype(count) * floatsPerFacet * 4, Qt::Uninitialized);
    auto* p = reinterpret_cast<float*>(positions.data());
    auto* n = reinterpret_cast<float*>(normals.data());
    const char* facet = bytes.constData() + kHeaderSize + 4;
    bool finite = true;
    for (std::uint32_t t = 0; t < count; ++t, facet += kFacetSize, p += 9, n += 9) {
        float values[12];
        std::memcpy(values, facet, sizeof values); // normal, then three corners, little-endian
        for (int k = 0; k < 3; ++k)
            putTurned(p + 3 * k, values[3 + 3 * k], values[4 + 3 * k], values[5 + 3 * k]);
        // x − x is 0 for every finite x and NaN otherwise: one test for all nine.
        float sum = 0.0f;
        // One NaN stays in the sum through the later additions. This relies on strict
        // floating-point rules: under a fast-math option the compiler may replace p[k] − p[k] with
        // 0.
        for (int k = 0; k < 9; ++k)
            sum += p[k] - p[k];
        finite = finite && sum == 0.0f;
        float stored[3];
        putTurned(stored, values[0], values[1], values[2]);
        flatNormal(p, p + 3, p + 6, stored, n);
        // The three corners share the face normal, which gives flat shading.
        std::memcpy(n + 3, n, 12);
        std::memcpy(n + 6, n, 12);
    }
    // With no facets there is nothing to build; parse() then goes on to the general road, which
    // ends in an empty scene rather than an error.
    if (!finite || count == 0)
        return nullptr;
    const std::uint64_t vertices = std::uint64_t(count) * 3;
    GeometryElement element;
    element.primitiveType = GeometryElement::PrimitiveType::triangles;
    element.primitiveCount = count;
    // 21845 facets make 65535 vertices, whose highest index 65534 fits 16 bits; one more facet
    // makes 65538 vertices and needs 32-bit indices.
    element.bytesPerIndex = vertices > 0xFFFF ? 4 : 2;
    element.data = QByteArray(qsizetype(vertices) * element.bytesPerIndex, Qt::Uninitialized);
    if (element.bytesPerIndex == 4) {
        auto* out = reinterpret_cast<std::uint32_t*>(element.data.data());
        // No vertex is shared, so the indices simply count up.
        for (std::uint32_t i = 0; i < vertices; ++i)
            out[i] = i;
    } else {
        auto* out = reinterpret_cast<std::uint16_t*>(element.data.data());
        for (std::uint32_t i = 0; i < vertices; ++i)
            out[i] = std::uint16_t(i);
    }
    using Semantic = GeometrySource::Semantic;
    auto geometry = std::make_shared<Geometry>();
    geometry->name = name;
    geometry->sources.push_back(GeometrySource::fromPackedFloats(Semantic::vertex, std::move(positions), 3));
    geometry->sources.push_back(GeometrySource::fromPackedFloats(Semantic::normal, std::move(normals), 3));
    geometry->elements.push_back(std::move(element));
    return geometry;
}

Scene sceneOf(GeometryPtr geometry, const QString& name)
{
    Scene scene;
    // A null geometry gives a scene without nodes.
    if (geometry) {
        NodePtr node = Node::make(name);
        node->geometry = std::move(geometry);
        scene.rootNode().addChild(std::move(node));
    }
    return scene;
}

core::Result<detail::MeshArrays> readBinary(const QByteArray& bytes, const QString& path)
{
    if (bytes.size() < kHeaderSize + 4)
        return detail::unreadableModel(path, QStringLiteral("it is too short to be an STL file"));
    const std::uint32_t count = facetCountOf(bytes);
    // The count is checked against what the file holds before anything is allocated.
    const qsizetype room = (bytes.size() - kHeaderSize - 4) / kFacetSize;
    // The file may hold more than it declares; bytes after the last declared facet are ignored.
    if (qsizetype(count) > room)
        return detail::unreadableModel(
            path, QStringLiteral("it declares %1 triangles but holds only %2; the file is cut short").arg(count).arg(room));
    detail::MeshArrays mesh;
    mesh.positions.reserve(std::size_t(count) * 9);
    mesh.normals.reserve(std::size_t(count) * 9);
    mesh.triangles.reserve(std::size_t(count) * 3);
    const char* facet = bytes.constData() + kHeaderSize + 4;
    for (std::uint32_t t = 0; t < count; ++t, facet += kFacetSize) {
        float values[12];
        std::memcpy(values, facet, sizeof values); // normal, then three corners, little-endian
        // The corners begin after the three floats of the normal.
        addFacet(mesh, values + 3, values);
    }
    return mesh;
}

core::Result<detail::MeshArrays> readText(const QByteArray& bytes, const QString& path)
{
    detail::TextScanner scanner(bytes.constData(), bytes.size());
    // Captures the scanner by reference, so the message names the line reached when the damage is
    // found.
    const auto damaged = [&]() {
        return detail::unreadableModel(path, QStringLiteral("its text is damaged near line %1").arg(scanner.line()));
    };
    detail::MeshArrays mesh;
    float normal[3] = {0, 0, 0};
    float corners[9];
    // The number of corners read since the last "endloop"; it is also the slot the next vertex
    // goes into.
    int corner = 0;
    while (!scanner.atEnd()) {
        const std::string_view word = scanner.word();
        if (word == "vertex") {
            // A fourth vertex in one loop would be written past the end of `corners`.
            if (corner >= 3)
                return damaged();
            for (int k = 0; k < 3; ++k)
                if (!scanner.number(corners[3 * corner + k]))
                    return damaged();
            ++corner;
        } else if (word == "normal") {
            for (float& value : normal)
                if (!scanner.number(value))
                    return damaged();
        } else if (word == "endloop") {
            // A loop of other than three corners is no triangle; it is left out.
            if (corner == 3)
                addFacet(mesh, corners, normal);
            // Reset even when the loop was left out, so that its corners don't run into the next
            // facet.
            corner = 0;
        } else if (word == "solid" || word == "endsolid") {
            // The name is free text: a word such as "vertex" in it would otherwise be taken for a
            // keyword.
            scanner.skipLine(); // the solid's name
        } else if (word == "facet" || word == "outer" || word == "loop" || word == "endfacet") {
        } else {
            return damaged();
        }
    }
    return mesh;
}

} // namespace

core::Result<Scene> parse(const QByteArray& bytes, const QString& path)
{
    const QString name = QFileInfo(path).completeBaseName();
    const bool binary = looksBinary(bytes);
    // This is the bounds check binaryGeometry() relies on. A file that declares too many facets
    // fails it and reaches readBinary(), which words the error.
    if (binary && bytes.size() >= kHeaderSize + 4 && qsizetype(facetCountOf(bytes)) <= (bytes.size() - kHeaderSize - 4) / kFacetSize)
        if (GeometryPtr geometry = binaryGeometry(bytes, facetCountOf(bytes), name))
            return sceneOf(std::move(geometry), name);
    auto read = binary ? readBinary(bytes, path) : readText(bytes, path);
    if (!read)
        return read.error();
    detail::MeshArrays mesh = std::move(read).value();
    // Counted before the unusable triangles are dropped, so that the error below can tell a file
    // that lost all its triangles from one that never had any.
    const std::size_t total = mesh.triangles.size() / 3;
    mesh.dropUnusableTriangles();
    GeometryPtr geometry = std::move(mesh).makeGeometry(name);
    if (!geometry && total > 0)
        return detail::unreadableModel(path, QStringLiteral("none of its %1 triangles has finite coordinates").arg(total));
    return sceneOf(std::move(geometry), name);
}

core::Result<Scene> read(const QString& path)
{
    // The limits are applied here and not in parse(), so a caller of parse() gets a scene that
    // hasn't been through them.
    return SceneLimits::checked(detail::parseMapped(path, parse), path);
}

} // namespace sculptory::scene::StlReader
