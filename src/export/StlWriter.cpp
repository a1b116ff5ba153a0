/*
 * Builds a binary STL in memory from a triangle mesh and writes it to disk only once it is
 * complete. convert() loads and solidifies the model, hands the mesh to encode(), and passes the
 * bytes to the file writer if at least one facet came out. encode() reserves room for every
 * triangle, fills in the usable ones in order and then cuts the buffer to what was written.
 */
#include "export/StlWriter.h"

#include "export/ExportError.h"
#include "export/PrintPlacement.h"
#include "export/detail/LittleEndian.h"

#include <cmath>

namespace sculptory::exporting::StlWriter {

namespace {
constexpr int kHeaderSize = 80;
// Twelve 4-byte floats (normal and three corners) plus the 2-byte attribute count.
constexpr int kFacetSize = 50;
} // namespace

QByteArray encode(const mesh::BakedMesh& printReadyMesh)
{
    const auto& vertices = printReadyMesh.vertices;
    const auto& indices = printReadyMesh.indices;
    const PrintPlacement placement(printReadyMesh);
    const std::size_t triangles = indices.size() / 3;

    // The zero fill supplies the header and the attribute bytes, which are skipped over and not
    // written later.
    QByteArray bytes(qsizetype(kHeaderSize + 4 + kFacetSize * triangles), '\0');
    char* out = bytes.data() + kHeaderSize + 4;
    std::uint32_t written = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
            continue;
        const auto p0 = placement.place(vertices[a]);
        const auto p1 = placement.place(vertices[b]);
        const auto p2 = placement.place(vertices[c]);
        const float ux = p1[0] - p0[0], uy = p1[1] - p0[1], uz = p1[2] - p0[2];
        const float vx = p2[0] - p0[0], vy = p2[1] - p0[1], vz = p2[2] - p0[2];
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= length;
        ny /= length;
        nz /= length;
        // A zero cross product gives 0/0, which is NaN; a tiny one whose squares underflow gives
        // infinity. The finite check catches both.
        if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz)) { // zero area
            nx = 0.0f;
            ny = 0.0f;
            nz = 1.0f;
        }
        for (const float value : {nx, ny, nz, p0[0], p0[1], p0[2], p1[0], p1[1], p1[2], p2[0], p2[1], p2[2]})
            out = detail::putFloat(out, value);
        out += 2; // attribute byte count 0
        ++written;
    }
    // Skipped triangles leave unused room at the end. With 3 triangles and 1 skipped, 234 bytes
    // shrink to 184 and the count reads 2, so size and count agree.
    bytes.truncate(qsizetype(kHeaderSize + 4 + kFacetSize * std::size_t(written)));
    detail::putU32(bytes.data() + kHeaderSize, written);
    return bytes;
}

core::Result<PrintReport> convert(const QString& modelPath, const QString& targetPath, int resolution,
                                  mesh::MeshSolidify::LoosePieces loosePieces)
{
    const auto ready = loadPrintReady(modelPath, resolution, loosePieces);
    if (!ready)
        return ready.error();
    // As the 3MF writer does: a file of no triangles is refused, not written.
    const QByteArray stl = encode(ready->mesh);
    if (stl.size() <= kHeaderSize + 4)
        return mesh::BakedMesh::makeError(mesh::BakedMesh::MeshError::noGeometry);
    if (auto written = writeExportFile(targetPath, stl); !written)
        return written.error();
    return PrintReport{ready->droppedPieces};
}

} // namespace sculptory::exporting::StlWriter
