#pragma once

#include "scene/detail/TinyGltf.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// Reading glTF accessors into flat arrays, with every bound checked against the buffers
// (a damaged file must give nothing, never a read past the data).
namespace sculptory::scene::detail::GltfAccessor {

// Number of components of the accessor's type (SCALAR 1 … MAT4 16), 0 for an unknown type.
int componentCount(const tinygltf::Accessor& accessor);

// The accessor's values as packed 32-bit floats, `count × componentCount` of them: float
// components as they are, integer ones converted (divided down to 0…1 or −1…1 when the
// accessor is normalised). Sparse substitutions are applied. Nothing when the accessor or
// its views do not fit their buffers.
std::optional<QByteArray> readFloats(const tinygltf::Model& model, const tinygltf::Accessor& accessor);

// The values of a scalar unsigned-integer accessor (an index list), widened to 32 bits,
// together with the width the file stores them in (1, 2 or 4 bytes). Nothing when the
// accessor is not an unsigned scalar or does not fit its buffer.
struct Indices {
    std::vector<std::uint32_t> values;
    int bytesPerIndex = 4;
};
std::optional<Indices> readIndices(const tinygltf::Model& model, const tinygltf::Accessor& accessor);

} // namespace sculptory::scene::detail::GltfAccessor
