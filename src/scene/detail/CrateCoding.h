#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The compression layers of crate files: LZ4 blocks inside USD's chunk wrapper, and the
// delta coding of integer lists. Both throw Crate::Damaged on data that does not decode.
namespace sculptory::scene::detail::Crate {

struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decodes a chunk-wrapped LZ4 buffer into exactly `size` bytes (or at most `size` when
// `exact` is false; the result then holds what was decoded).
std::string decompress(std::string_view wrapped, std::uint64_t size, bool exact = true);

// Decodes `count` integers of the delta coding from `encoded` (32-bit or 64-bit variant).
std::vector<std::int32_t> decodeInts32(std::string_view encoded, std::uint64_t count);
std::vector<std::int64_t> decodeInts64(std::string_view encoded, std::uint64_t count);

// The largest encoded size of `count` integers of width `width` bytes.
std::uint64_t encodedBound(std::uint64_t count, int width);

} // namespace sculptory::scene::detail::Crate
