#pragma once

#include "scene/detail/DracoMesh.h"
#include "scene/detail/TinyGltf.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The two mesh compressions web glTF files use: Draco (KHR_draco_mesh_compression, decoded
// by Debian's libdraco in a plug-in loaded on first use) and meshoptimizer's codecs (EXT_meshopt_compression). Every range
// is checked against its buffer before a decoder sees it; a decoder's failure becomes a
// plain sentence.
namespace sculptory::scene::detail::GltfCompression {

// The file (GLB or JSON) with what the glTF parser would refuse in a compressed file mended:
// meshopt's placeholder buffers get a harmless size (the views that use them are decoded by
// decodeMeshoptViews) and Draco primitives lose their index accessor (the compressed data
// holds the faces). Files without compression come back unchanged.
QByteArray prepareForParser(const QByteArray& file);

// Decodes every buffer view compressed with EXT_meshopt_compression into a buffer of its
// own and points the view at it, so accessors read it like any other view. Nothing on
// success; the reason otherwise.
std::optional<QString> decodeMeshoptViews(tinygltf::Model& model);

// One Draco-compressed primitive, decoded (by the Draco plug-in; see DracoMesh.h).
using DecodedPrimitive = DracoPrimitive;

// True when the primitive carries KHR_draco_mesh_compression.
bool isDraco(const tinygltf::Primitive& primitive);

// The decoded primitive, or the reason it cannot be decoded.
std::variant<DecodedPrimitive, QString> decodeDraco(const tinygltf::Model& model, const tinygltf::Primitive& primitive);

// The bytes of a buffer view, or nothing when the view or its range lies outside its buffer.
struct ViewBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};
std::optional<ViewBytes> viewBytes(const tinygltf::Model& model, int viewIndex);

} // namespace sculptory::scene::detail::GltfCompression
