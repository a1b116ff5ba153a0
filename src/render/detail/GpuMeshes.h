#pragma once

#include "render/detail/Gl.h"

#include "scene/Geometry.h"

#include <QVector3D>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sculptory::render::detail {

struct DrawList;

// Attribute locations shared with the mesh vertex shader.
enum AttributeLocation : GLuint {
    kPositionAttribute = 0,
    kNormalAttribute = 1,
    kColorAttribute = 2,
    kTexcoord0Attribute = 3,
    kTexcoord1Attribute = 4,
    kTangentAttribute = 5,
};

// One element of a geometry, ready to draw.
struct GpuElement {
    GlVertexArray vertexArray;
    GlBuffer indexBuffer;
    GLenum mode = GL_TRIANGLES;
    GLenum indexType = GL_UNSIGNED_INT;
    GLsizei indexCount = 0;
    bool filled = true; // triangles (as opposed to lines or points)
    // The wireframe's edges (GL_LINES, 32-bit indices), made on first request; -1 until then.
    GlBuffer edgeBuffer;
    GLsizei edgeCount = -1;
    // Whether the element is a closed surface seen from outside (see ClosedSurface.h), once
    // worked out; whether it has been asked for without being worked out.
    std::optional<bool> closedOutward;
    bool closedOutwardDeferred = false;
};

// The GPU copy of one geometry: its vertex buffers and one entry per element (null where an
// element cannot be drawn: indices out of range, unreadable data).
struct GpuMesh {
    std::vector<GlBuffer> vertexBuffers;
    std::vector<std::unique_ptr<GpuElement>> elements;
    std::optional<scene::Geometry::Bounds> bounds; // local space
    bool hasNormals = false;
    bool hasTangents = false;
    bool hasColors = false;
    bool colorsHaveAlpha = false; // the colours carry an alpha channel (else it reads 1)
    std::int64_t triangleCount = 0;
    std::uint64_t uploadId = 0; // different for every upload in the process
};

// Uploads geometries on first use and keeps them while the geometry object lives and its
// sources and elements stay the same (a changed buffer is uploaded again).
class GpuMeshes {
public:
    const GpuMesh& meshFor(const std::shared_ptr<scene::Geometry>& geometry);
    // The element with its wireframe edges uploaded (see WireEdges.h); they are worked out on
    // the first request only, as most models are never shown as a wireframe. Null when the
    // element cannot be drawn.
    const GpuElement* elementWithEdges(const std::shared_ptr<scene::Geometry>& geometry, std::size_t elementIndex);
    // Whether the element is a triangle list that closes around solid volumes with its front
    // faces outside (see ClosedSurface.h); worked out once per upload, as only double-sided
    // materials ask: on the first request when `now`, else on the second (the first answers
    // false). False when the element cannot be drawn.
    bool isClosedOutward(const std::shared_ptr<scene::Geometry>& geometry, std::size_t elementIndex, bool now);

    // Drops the copies of geometries that no longer exist.
    void collectGarbage();

private:
    struct Entry {
        std::weak_ptr<scene::Geometry> geometry;
        std::vector<const void*> signature;
        std::unique_ptr<GpuMesh> mesh;
    };
    std::map<const scene::Geometry*, Entry> m_entries;
};

// Which items of a draw list a measure takes in.
enum class DrawnItems { all, shadowCasters };

// The world bounds of the items of `list` (all, or only those that cast a shadow), from their
// meshes' local bounds; none when no item has bounds. Uploads meshes not uploaded yet.
std::optional<scene::Geometry::Bounds> drawnBounds(const DrawList& list, GpuMeshes& meshes, DrawnItems items);

} // namespace sculptory::render::detail
