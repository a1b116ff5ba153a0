/*
 * Keeps GPU copies of scene geometry and answers questions about them. meshFor is the way in: it
 * compares a geometry with the entry stored under its address and uploads again when the two
 * differ. elementWithEdges and isClosedOutward call it first, then add results worked out on
 * demand to the same GpuElement, so those results vanish with the copy they describe. Mesh
 * elements keep the positions of the geometry's elements, with null for one that cannot be drawn.
 * Uploading and freeing both need the owning context current.
 */
#include "render/detail/GpuMeshes.h"

#include "render/detail/ClosedSurface.h"
#include "render/detail/DrawList.h"
#include "render/detail/WireEdges.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace sculptory::render::detail {

namespace {

using scene::GeometryElement;
using scene::GeometrySource;

// What identifies the data a GPU copy was made from: the byte buffers and their sizes.
std::vector<const void*> signatureOf(const scene::Geometry& geometry)
{
    // Sizes and counts are cast to pointers just to share one vector with the addresses; the
    // entries are compared, never dereferenced.
    std::vector<const void*> signature;
    for (const auto& source : geometry.sources) {
        signature.push_back(source.data.constData());
        signature.push_back(reinterpret_cast<const void*>(std::intptr_t(source.data.size())));
        signature.push_back(reinterpret_cast<const void*>(std::intptr_t(source.vectorCount)));
    }
    for (const auto& element : geometry.elements) {
        signature.push_back(element.data.constData());
        signature.push_back(reinterpret_cast<const void*>(std::intptr_t(element.data.size())));
        signature.push_back(reinterpret_cast<const void*>(std::intptr_t(element.primitiveCount)));
    }
    return signature;
}

// One vertex buffer and how the shader reads it.
struct Attribute {
    GLuint location = 0;
    GLint components = 0;
    // A borrowed name: the GlBuffer in GpuMesh::vertexBuffers owns it, and moving that owner
    // leaves the name unchanged.
    GLuint buffer = 0;
};

// Uploads `components` floats of each of `vertexCount` vectors; false when the source
// cannot give them (absent, too short, not floats).
bool uploadAttribute(GpuMesh& mesh, std::vector<Attribute>& attributes, const GeometrySource* source,
                     GLuint location, int components, std::int64_t vertexCount)
{
    if (!source || source->vectorCount < vertexCount)
        return false;
    auto values = source->floatVectors(components);
    if (!values)
        return false;
    // Vectors beyond vertexCount are cut off, so the attribute buffers all cover the same
    // vertices; no accepted index can reach the rest.
    values->resize(std::size_t(vertexCount) * components);
    GlBuffer buffer = makeBuffer();
    glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(values->size() * sizeof(float)), values->data(), GL_STATIC_DRAW);
    attributes.push_back({location, components, buffer.get()});
    mesh.vertexBuffers.push_back(std::move(buffer));
    return true;
}

// The element's indices as the GPU takes them, triangulating polygons as fans. Nothing
// when the data is malformed or an index names a vertex that does not exist.
std::optional<std::vector<std::uint32_t>> drawableIndices(const GeometryElement& element, std::int64_t vertexCount,
                                                          GLenum& mode)
{
    auto indices = element.indices();
    if (!indices)
        return std::nullopt;
    if (!indices->empty()) {
        // One index out of range rejects the whole element, since drawing it would read past the
        // end of the vertex buffers.
        const auto largest = *std::max_element(indices->begin(), indices->end());
        if (std::int64_t(largest) >= vertexCount)
            return std::nullopt;
    }
    switch (element.primitiveType) {
    case GeometryElement::PrimitiveType::triangles:
        mode = GL_TRIANGLES;
        // Indices that do not fill a last triangle are dropped: 7 become 6.
        indices->resize(indices->size() / 3 * 3);
        return indices;
    case GeometryElement::PrimitiveType::triangleStrip:
        mode = GL_TRIANGLE_STRIP;
        return indices;
    case GeometryElement::PrimitiveType::line:
        mode = GL_LINES;
        indices->resize(indices->size() / 2 * 2);
        return indices;
    case GeometryElement::PrimitiveType::point:
        mode = GL_POINTS;
        return indices;
    case GeometryElement::PrimitiveType::polygon: {
        mode = GL_TRIANGLES;
        // The counts precede the indices in the element's data, in the same index width.
        const int width = element.bytesPerIndex;
        const auto* bytes = reinterpret_cast<const unsigned char*>(element.data.constData());
        // Puts a count together from its lowest byte up: with a width of 2, the bytes 4 and 1 give
        // 4 + 256 = 260.
        auto countAt = [&](std::int64_t i) {
            std::uint32_t value = 0;
            for (int b = 0; b < width; ++b)
                value |= std::uint32_t(bytes[i * width + b]) << (8 * b);
            return value;
        };
        std::vector<std::uint32_t> triangles;
        std::size_t next = 0;
        for (std::int64_t polygon = 0; polygon < element.primitiveCount; ++polygon) {
            const std::uint32_t count = countAt(polygon);
            if (next + count > indices->size())
                return std::nullopt;
            // Each triangle joins the polygon's first corner to two neighbours: corners 0 1 2 3
            // give 0 1 2 and 0 2 3. The test is k + 1 < count because count - 1 would wrap around
            // in unsigned arithmetic for a count of 0. Polygons of fewer than three corners give
            // no triangles, but their indices are still stepped over.
            for (std::uint32_t k = 1; k + 1 < count; ++k) {
                triangles.push_back((*indices)[next]);
                triangles.push_back((*indices)[next + k]);
                triangles.push_back((*indices)[next + k + 1]);
            }
            next += count;
        }
        return triangles;
    }
    }
    return std::nullopt;
}

// The result is never null. Without usable positions it has bounds at most and no elements, so
// callers check an element index against the mesh as well as the geometry.
std::unique_ptr<GpuMesh> upload(const scene::Geometry& geometry)
{
    static std::atomic<std::uint64_t> uploads{0};
    auto mesh = std::make_unique<GpuMesh>();
    // The counter is shared by all GpuMeshes objects, so ids start at 1 and tell any two uploads
    // of a run apart.
    mesh->uploadId = ++uploads;
    mesh->bounds = geometry.boundingBox();
    const std::int64_t vertexCount = geometry.vertexCount();
    if (vertexCount <= 0 || vertexCount > std::numeric_limits<std::uint32_t>::max())
        return mesh;

    using Semantic = GeometrySource::Semantic;
    std::vector<Attribute> attributes;
    if (!uploadAttribute(*mesh, attributes, geometry.firstSource(Semantic::vertex), kPositionAttribute, 3,
                         vertexCount))
        return mesh;
    mesh->hasNormals = uploadAttribute(*mesh, attributes, geometry.firstSource(Semantic::normal),
                                       kNormalAttribute, 3, vertexCount);
    const auto* colors = geometry.firstSource(Semantic::color);
    const int colorComponents = colors && colors->componentsPerVector >= 4 ? 4 : 3;
    mesh->hasColors = uploadAttribute(*mesh, attributes, colors, kColorAttribute, colorComponents, vertexCount);
    mesh->colorsHaveAlpha = mesh->hasColors && colorComponents == 4;
    const auto texcoords = geometry.sourcesWith(Semantic::texcoord);
    if (!texcoords.empty())
        uploadAttribute(*mesh, attributes, texcoords[0], kTexcoord0Attribute, 2, vertexCount);
    if (texcoords.size() > 1)
        uploadAttribute(*mesh, attributes, texcoords[1], kTexcoord1Attribute, 2, vertexCount);
    mesh->hasTangents = uploadAttribute(*mesh, attributes, geometry.firstSource(Semantic::tangent),
                                        kTangentAttribute, 4, vertexCount);

    for (const auto& sourceElement : geometry.elements) {
        GLenum mode = GL_TRIANGLES;
        const auto indices = drawableIndices(sourceElement, vertexCount, mode);
        if (!indices || indices->empty()) {
            // The null keeps later elements at their own index.
            mesh->elements.push_back(nullptr);
            continue;
        }
        auto element = std::make_unique<GpuElement>();
        element->vertexArray = makeVertexArray();
        element->mode = mode;
        element->filled = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP;
        element->indexCount = GLsizei(indices->size());
        if (mode == GL_TRIANGLES)
            mesh->triangleCount += std::int64_t(indices->size() / 3);
        else if (mode == GL_TRIANGLE_STRIP)
            mesh->triangleCount += std::max<std::int64_t>(0, std::int64_t(indices->size()) - 2);

        glBindVertexArray(element->vertexArray.get());
        for (const auto& attribute : attributes) {
            // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the
            // call, so each buffer is bound before its pointer is set. The elements have vertex
            // arrays of their own over the same vertex buffers.
            glBindBuffer(GL_ARRAY_BUFFER, attribute.buffer);
            glEnableVertexAttribArray(attribute.location);
            glVertexAttribPointer(attribute.location, attribute.components, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        element->indexBuffer = makeBuffer();
        // This binding is stored in the vertex array, which therefore has to stay bound until the
        // indices are uploaded.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, element->indexBuffer.get());
        // The smallest index type that holds the largest index keeps memory low.
        const std::uint32_t largest = *std::max_element(indices->begin(), indices->end());
        if (largest <= 0xFFFF) {
            const std::vector<std::uint16_t> narrow(indices->begin(), indices->end());
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(narrow.size() * 2), narrow.data(), GL_STATIC_DRAW);
            element->indexType = GL_UNSIGNED_SHORT;
        } else {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices->size() * 4), indices->data(), GL_STATIC_DRAW);
            element->indexType = GL_UNSIGNED_INT;
        }
        glBindVertexArray(0);
        mesh->elements.push_back(std::move(element));
    }
    return mesh;
}

} // namespace

// The map key is a bare address, which a new geometry can take over after an old one is freed;
// comparing the locked weak pointer catches that case. A refresh replaces the mesh, so references
// and element pointers from earlier calls do not outlive it.
const GpuMesh& GpuMeshes::meshFor(const std::shared_ptr<scene::Geometry>& geometry)
{
    auto& entry = m_entries[geometry.get()];
    auto signature = signatureOf(*geometry);
    const bool stale = !entry.mesh || entry.geometry.lock() != geometry || entry.signature != signature;
    if (stale) {
        entry.geometry = geometry;
        entry.signature = std::move(signature);
        entry.mesh = upload(*geometry);
    }
    return *entry.mesh;
}

const GpuElement* GpuMeshes::elementWithEdges(const std::shared_ptr<scene::Geometry>& geometry,
                                              std::size_t elementIndex)
{
    meshFor(geometry);
    GpuMesh& mesh = *m_entries[geometry.get()].mesh;
    if (elementIndex >= mesh.elements.size() || !mesh.elements[elementIndex]
        || elementIndex >= geometry->elements.size())
        return nullptr;
    GpuElement& element = *mesh.elements[elementIndex];
    // A negative count means not worked out yet. An element without edges gets 0 and is not tried
    // again.
    if (element.edgeCount < 0) {
        const GeometrySource* source = geometry->firstSource(GeometrySource::Semantic::vertex);
        const auto positions = source ? source->floatVectors(3) : std::nullopt;
        const std::vector<std::uint32_t> lines =
            positions ? wireEdges(geometry->elements[elementIndex], *positions) : std::vector<std::uint32_t>{};
        element.edgeBuffer = makeBuffer();
        // Uploaded through the array target: the element-array binding belongs to whichever
        // vertex array is bound, and none should change here.
        glBindBuffer(GL_ARRAY_BUFFER, element.edgeBuffer.get());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(std::uint32_t)), lines.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        element.edgeCount = GLsizei(lines.size());
    }
    return &element;
}

// With `now` false, the first question about an element is put off: it answers false and sets
// closedOutwardDeferred, and the next call does the work. With `now` true the work is done at
// once. The worked-out answer is kept for later calls.
bool GpuMeshes::isClosedOutward(const std::shared_ptr<scene::Geometry>& geometry, std::size_t elementIndex, bool now)
{
    meshFor(geometry);
    GpuMesh& mesh = *m_entries[geometry.get()].mesh;
    if (elementIndex >= mesh.elements.size() || !mesh.elements[elementIndex]
        || elementIndex >= geometry->elements.size())
        return false;
    GpuElement& element = *mesh.elements[elementIndex];
    if (!element.closedOutward && !now && !element.closedOutwardDeferred) {
        element.closedOutwardDeferred = true;
        return false;
    }
    // closedOutward is an optional, so this tests for no answer yet, not for the answer false.
    // Storing false first gives the paths below that cannot decide a lasting answer; triangle
    // strips, lines and points end there.
    if (!element.closedOutward) {
        element.closedOutward = false;
        const GeometrySource* source = geometry->firstSource(GeometrySource::Semantic::vertex);
        const auto positions = source ? source->floatVectors(3) : std::nullopt;
        GLenum mode = GL_TRIANGLES;
        const auto indices = positions ? drawableIndices(geometry->elements[elementIndex],
                                                         std::int64_t(positions->size() / 3), mode)
                                       : std::nullopt;
        if (indices && mode == GL_TRIANGLES)
            element.closedOutward = isClosedOutwardSurface(*indices, *positions);
    }
    return *element.closedOutward;
}

// Entries hold their geometry weakly, so they do not keep it alive; their GL objects are deleted
// here once the geometry is gone.
void GpuMeshes::collectGarbage()
{
    std::erase_if(m_entries, [](const auto& item) { return item.second.geometry.expired(); });
}

// Gives nothing when no item that counts has bounds. It calls meshFor, so it may upload geometry
// along the way.
std::optional<scene::Geometry::Bounds> drawnBounds(const DrawList& list, GpuMeshes& meshes, DrawnItems items)
{
    std::optional<scene::Geometry::Bounds> bounds;
    for (const DrawItem& item : list.items) {
        if (items == DrawnItems::shadowCasters && !item.castsShadow)
            continue;
        const auto& local = meshes.meshFor(item.geometry).bounds;
        if (!local)
            continue;
        // The three bits of `corner` choose max or min for x, y and z: 5 is binary 101, so max x,
        // min y, max z. All eight are mapped, because a rotation can make any of them the
        // outermost.
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D p((corner & 1) ? local->max.x() : local->min.x(),
                              (corner & 2) ? local->max.y() : local->min.y(),
                              (corner & 4) ? local->max.z() : local->min.z());
            scene::Geometry::Bounds::extend(bounds, item.world.map(p));
        }
    }
    return bounds;
}

} // namespace sculptory::render::detail
