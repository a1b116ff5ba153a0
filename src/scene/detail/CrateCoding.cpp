/*
 * Undoes the two packing layers of a crate file. decompress unwraps the chunk framing and gives
 * each LZ4 block to the library, and its output is what the integer decoders take as input. Both
 * integer widths share the decodeInts template and differ only in the delta sizes they name. No
 * state is kept between calls, and integer data that ends too soon throws Damaged instead of
 * giving a partial list.
 */
#include "scene/detail/CrateCoding.h"

#include <lz4.h>

#include <cstring>

namespace sculptory::scene::detail::Crate {

namespace {

// LZ4 refuses inputs above this size, so larger buffers are written as several chunks.
constexpr std::uint64_t kChunkSize = 0x7E000000;

// Copied with memcpy, since a chunk length can sit at any alignment.
std::int32_t readInt32(const char* p) { std::int32_t v; std::memcpy(&v, p, 4); return v; }

template<typename Out, typename Small, typename Medium, typename Large>
std::vector<Out> decodeInts(std::string_view encoded, std::uint64_t count)
{
    std::vector<Out> out;
    if (count == 0)
        return out;
    // Each integer has a 2-bit code, four to a byte from the low bits up, rounded to whole bytes:
    // 5 integers take (10 + 7) / 8 = 2 bytes.
    const std::uint64_t codeBytes = (count * 2 + 7) / 8;
    if (encoded.size() < sizeof(Out) || encoded.size() - sizeof(Out) < codeBytes)
        throw Damaged("an integer list is shorter than its codes");
    Out common;
    std::memcpy(&common, encoded.data(), sizeof(Out));
    const char* codes = encoded.data() + sizeof(Out);
    std::size_t at = sizeof(Out) + codeBytes;
    out.reserve(count);
    using Wide = std::make_unsigned_t<Out>; // wrapping arithmetic without undefined overflow
    Wide previous = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        // Code 0 repeats the common delta and takes no further bytes. With common 1 and code byte
        // 0x10 the codes are 0, 0, 1; if the third delta is 5, the running sums are 1, 2 and 7.
        const int code = (static_cast<unsigned char>(codes[k / 4]) >> (2 * (k % 4))) & 3;
        Out delta = common;
        auto take = [&](auto sample) {
            if (encoded.size() - at < sizeof(sample))
                throw Damaged("an integer list ends early");
            std::memcpy(&sample, encoded.data() + at, sizeof(sample));
            at += sizeof(sample);
            delta = static_cast<Out>(sample);
        };
        if (code == 1) take(Small{});
        else if (code == 2) take(Medium{});
        else if (code == 3) take(Large{});
        previous += static_cast<Wide>(delta);
        out.push_back(static_cast<Out>(previous));
    }
    return out;
}

} // namespace

std::string decompress(std::string_view wrapped, std::uint64_t size, bool exact)
{
    if (wrapped.empty())
        throw Damaged("a compressed block is empty");
    // LZ4 expands at most about 255 times; a larger claim is a lie about the data.
    const std::uint64_t reachable = (wrapped.size() + 16) * 255;
    if (size > reachable) {
        if (exact)
            throw Damaged("a compressed block claims more data than it can hold");
        size = reachable; // only a capacity: what the block can really hold is enough
    }
    std::string out(size, '\0');
    // A first byte of 0 means the rest is one bare block; any other value counts the chunks, each
    // led by its own 4-byte length.
    const unsigned chunks = static_cast<unsigned char>(wrapped[0]);
    std::size_t at = 1;
    std::uint64_t written = 0;
    auto block = [&](std::string_view source, std::uint64_t capacity) {
        if (source.size() > std::uint64_t(INT32_MAX) || capacity > std::uint64_t(INT32_MAX))
            throw Damaged("a compressed block is too large");
        const int n = LZ4_decompress_safe(source.data(), out.data() + written, int(source.size()), int(capacity));
        if (n < 0)
            throw Damaged("a compressed block does not decode");
        written += std::uint64_t(n);
    };
    if (chunks == 0) {
        block(wrapped.substr(1), size);
    } else {
        for (unsigned c = 0; c < chunks; ++c) {
            if (wrapped.size() - at < 4)
                throw Damaged("a compressed chunk is cut short");
            const std::int32_t length = readInt32(wrapped.data() + at);
            at += 4;
            if (length < 0 || std::uint64_t(length) > wrapped.size() - at)
                throw Damaged("a compressed chunk is larger than its block");
            // The capacity is at most what is left of the output, so the chunks together cannot
            // write past its end.
            block(wrapped.substr(at, std::size_t(length)), std::min<std::uint64_t>(size - written, kChunkSize));
            at += std::size_t(length);
        }
    }
    if (exact && written != size)
        throw Damaged("a compressed block decodes to the wrong size");
    out.resize(written);
    return out;
}

std::vector<std::int32_t> decodeInts32(std::string_view encoded, std::uint64_t count)
{
    return decodeInts<std::int32_t, std::int8_t, std::int16_t, std::int32_t>(encoded, count);
}

std::vector<std::int64_t> decodeInts64(std::string_view encoded, std::uint64_t count)
{
    return decodeInts<std::int64_t, std::int16_t, std::int32_t, std::int64_t>(encoded, count);
}

std::uint64_t encodedBound(std::uint64_t count, int width)
{
    // The worst case is the common value, the codes and a full-width delta for each integer: 5
    // integers of 4 bytes need at most 4 + 2 + 20 = 26.
    return width + (count * 2 + 7) / 8 + count * width;
}

} // namespace sculptory::scene::detail::Crate
