#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace sculptory::scene {

// One list of primitives of a geometry, laid out as SceneKit lays out its geometry
// elements: `data` holds unsigned little-endian vertex indices of `bytesPerIndex` bytes
// (1, 2 or 4), starting at byte 0, without gaps.
//
// How many indices a primitive uses depends on its type:
// - triangles: 3 per primitive; the front face is counter-clockwise.
// - triangleStrip: primitiveCount + 2 indices in all.
// - line: 2 per primitive.
// - point: 1 per primitive.
// - polygon: `data` first holds primitiveCount vertex counts (one per polygon, same index
//   width), then the indices of every polygon in turn.
//
// `data` is implicitly shared: copying an element never copies its bytes. The readers
// keep the index width the file uses; triangle fans, line strips and loops are turned
// into triangles and lines.
struct GeometryElement {
    enum class PrimitiveType { triangles, triangleStrip, line, point, polygon };

    PrimitiveType primitiveType = PrimitiveType::triangles;
    std::int64_t primitiveCount = 0;
    int bytesPerIndex = 4;
    QByteArray data;

    // A triangles element with 32-bit indices (the index count must be a multiple of 3).
    static GeometryElement triangles(const std::vector<std::uint32_t>& indices);
    // An element of any type over `indices`, stored with the smallest index width that
    // holds the largest index (1, 2 or 4 bytes) unless `bytesPerIndex` is given.
    static GeometryElement make(PrimitiveType type, const std::vector<std::uint32_t>& indices,
                                int bytesPerIndex = 0);

    // The number of index values the primitives use (polygon: counts not included).
    std::int64_t indexCount() const;

    // Every index value of the element, widened to 32 bits (for polygon elements the
    // indices after the counts). Nothing when the data is shorter than declared or the
    // index width is not 1, 2 or 4.
    std::optional<std::vector<std::uint32_t>> indices() const;

    // The vertex count of every polygon of a polygon element; nothing for other types or
    // when the data is too short.
    std::optional<std::vector<std::uint32_t>> polygonCounts() const;

    // The element's triangles as index triples, whatever the primitive type holds them:
    // triangles as they are, strips with every other triangle turned back so all face the
    // same way, polygons as fans around their first corner. Nothing for lines and points,
    // or when the data is shorter than declared.
    std::optional<std::vector<std::uint32_t>> triangleList() const;

    // The indices of a triangles element, for the mesh tools: only 2- and 4-byte indices are
    // taken (one-byte indices give nothing), the index count 3 × primitiveCount must be at
    // least 3, and the data must hold that many. Any other primitive type gives nothing.
    std::optional<std::vector<std::uint32_t>> triangleIndices() const;
};

} // namespace sculptory::scene
