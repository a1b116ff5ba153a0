/*
 * Builds a binary PLY completely in memory and then stores it. convert loads the mesh, passes it
 * to encode and gives the finished buffer to writeExportFile, so a failed load returns before the
 * target is touched. The header text, the two record sizes and the write loops in encode describe
 * one layout and must change together.
 */
#include "export/PlyWriter.h"

#include "export/ExportError.h"
#include "export/ProductAddress.h"
#include "export/detail/LittleEndian.h"

namespace sculptory::exporting::PlyWriter {

namespace {
// Three 4-byte floats and four colour bytes: 12 + 4 = 16.
constexpr int kVertexRecordSize = 16;
// One count byte and three 4-byte indices: 1 + 12 = 13.
constexpr int kFaceRecordSize = 13;
} // namespace

QByteArray encode(const mesh::BakedMesh& mesh)
{
    // Integer division drops an incomplete last triangle: 8 indices give 2 faces, and the last two
    // indices are not written.
    const std::size_t faces = mesh.indices.size() / 3;
    // QByteArray::number never uses the user's locale.
    QByteArray bytes = "ply\n"
                       "format binary_little_endian 1.0\n"
                       "comment Made with " + QByteArray(kProductWebAddress) + "\n"
                       "element vertex " + QByteArray::number(qulonglong(mesh.vertices.size())) + "\n"
                       "property float x\n"
                       "property float y\n"
                       "property float z\n"
                       "property uchar red\n"
                       "property uchar green\n"
                       "property uchar blue\n"
                       "property uchar alpha\n"
                       "element face " + QByteArray::number(qulonglong(faces)) + "\n"
                       "property list uchar int vertex_indices\n"
                       "end_header\n";
    const qsizetype headerSize = bytes.size();
    // The loops below write through a raw pointer with no bounds check, so this size must be
    // exact: 4 vertices and 2 faces add 64 + 26 = 90 bytes.
    bytes.resize(headerSize + qsizetype(kVertexRecordSize * mesh.vertices.size() + kFaceRecordSize * faces));
    // Taken after the resize, which may move the buffer.
    char* out = bytes.data() + headerSize;
    for (const auto& v : mesh.vertices) {
        out = detail::putFloat(out, v.x);
        out = detail::putFloat(out, v.y);
        out = detail::putFloat(out, v.z);
        *out++ = char(v.r);
        *out++ = char(v.g);
        *out++ = char(v.b);
        *out++ = char(0xFF);
    }
    for (std::size_t t = 0; t < faces; ++t) {
        *out++ = 3;
        for (std::size_t k = 0; k < 3; ++k)
            out = detail::putU32(out, mesh.indices[3 * t + k]);
    }
    return bytes;
}

core::Status convert(const QString& modelPath, const QString& targetPath)
{
    const auto baked = mesh::BakedMesh::load(modelPath);
    if (!baked)
        return baked.error();
    return writeExportFile(targetPath, encode(baked.value()));
}

} // namespace sculptory::exporting::PlyWriter
