#pragma once

// The glTF parser as this module compiles it: images are never decoded or written by it
// (the reader keeps their encoded bytes), so its image codecs are left out. Include this
// header, never <tiny_gltf.h> directly, so every translation unit sees the same settings.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#include <tiny_gltf.h>

#include <limits>
#include <optional>

namespace sculptory::scene::detail {

// The whole number an extension value holds, when it is a number within the range of int.
// tinygltf's own GetNumberAsInt converts a real of any size, which is undefined behaviour
// past that range (a file may say 4.19e9 or 1e300); such a value gives nothing here.
inline std::optional<int> intOf(const tinygltf::Value& value)
{
    if (value.IsInt())
        return value.Get<int>();
    if (!value.IsReal())
        return std::nullopt;
    const double real = value.Get<double>();
    if (!(real >= double(std::numeric_limits<int>::min()) && real <= double(std::numeric_limits<int>::max())))
        return std::nullopt;
    return int(real);
}

} // namespace sculptory::scene::detail
