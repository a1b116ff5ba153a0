/*
 * Packs vertex indices into a byte array and unpacks them again as 32-bit values, for each
 * primitive type. Reading goes through one bounds-checked helper, so data shorter than declared
 * gives nothing instead of a read past the end. The number of indices follows from the primitive
 * count, except for polygons, whose corner counts stand first in the data and must be read before
 * the indices can be found. The triangle list is built on top of these unpacked indices.
 */
#include "scene/GeometryElement.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace sculptory::scene {

namespace {

// Widens `count` values starting at value number `first`. Both are counted in values, not bytes:
// first 2, count 6 and width 2 need 16 bytes.
std::optional<std::vector<std::uint32_t>> readUnsigned(const QByteArray& data, std::int64_t first,
                                                       std::int64_t count, int width)
{
    if (width != 1 && width != 2 && width != 4)
        return std::nullopt;
    if (first < 0 || count < 0 || (first + count) * width > data.size())
        return std::nullopt;
    std::vector<std::uint32_t> result(static_cast<std::size_t>(count));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData()) + first * width;
    switch (width) {
    case 1:
        std::copy(bytes, bytes + count, result.begin());
        break;
    case 2:
        // Joining single bytes, low byte first, needs no aligned address: 0x2C, 0x01 gives 300.
        for (std::int64_t i = 0; i < count; ++i)
            result[i] = std::uint32_t(bytes[2 * i]) | std::uint32_t(bytes[2 * i + 1]) << 8;
        break;
    case 4:
        // An empty vector may have a null `data()`, which memcpy must not be given even for zero
        // bytes.
        if (count > 0)
            std::memcpy(result.data(), bytes, std::size_t(count) * 4); // little-endian host
        break;
    }
    return result;
}

} // namespace

GeometryElement GeometryElement::triangles(const std::vector<std::uint32_t>& indices)
{
    assert(indices.size() % 3 == 0);
    // The width is fixed at 4 because the automatic choice would store a small mesh in single
    // bytes, which `triangleIndices` refuses.
    return make(PrimitiveType::triangles, indices, 4);
}

GeometryElement GeometryElement::make(PrimitiveType type, const std::vector<std::uint32_t>& indices,
                                      int bytesPerIndex)
{
    assert(type != PrimitiveType::polygon);
    if (bytesPerIndex == 0) {
        const std::uint32_t largest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
        // A largest index of 255 still fits 1 byte, 256 takes 2 and 65536 takes 4.
        bytesPerIndex = largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : 4;
    }
    GeometryElement element;
    element.primitiveType = type;
    element.bytesPerIndex = bytesPerIndex;
    const auto count = static_cast<std::int64_t>(indices.size());
    // Indices that don't fill a primitive stay in the data but are not counted: 7 indices make 2
    // triangles. A strip shorter than 3 indices would go negative without the clamp.
    switch (type) {
    case PrimitiveType::triangles: element.primitiveCount = count / 3; break;
    case PrimitiveType::triangleStrip: element.primitiveCount = std::max<std::int64_t>(count - 2, 0); break;
    case PrimitiveType::line: element.primitiveCount = count / 2; break;
    case PrimitiveType::point: element.primitiveCount = count; break;
    case PrimitiveType::polygon: break;
    }
    // Leaving the bytes unset is fine because the code below writes each one.
    element.data = QByteArray(static_cast<qsizetype>(count * bytesPerIndex), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(element.data.data());
    if (bytesPerIndex == 4) {
        if (count > 0)
            std::memcpy(out, indices.data(), std::size_t(count) * 4); // little-endian host
        return element;
    }
    // Writes the low byte first, the order `readUnsigned` expects. A caller who passes a width
    // must pick one that holds the largest index, since higher bytes are dropped.
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint32_t value = indices[i];
        for (int b = 0; b < bytesPerIndex; ++b)
            out[i * bytesPerIndex + b] = static_cast<unsigned char>(value >> (8 * b));
    }
    return element;
}

std::int64_t GeometryElement::indexCount() const
{
    switch (primitiveType) {
    case PrimitiveType::triangles: return primitiveCount * 3;
    // An empty strip has no indices at all, not the 2 that the formula would give.
    case PrimitiveType::triangleStrip: return primitiveCount > 0 ? primitiveCount + 2 : 0;
    case PrimitiveType::line: return primitiveCount * 2;
    case PrimitiveType::point: return primitiveCount;
    case PrimitiveType::polygon: {
        const auto counts = polygonCounts();
        if (!counts)
            return 0;
        std::int64_t total = 0;
        for (std::uint32_t c : *counts)
            total += c;
        return total;
    }
    }
    return 0;
}

std::optional<std::vector<std::uint32_t>> GeometryElement::indices() const
{
    // A strip with a negative count has an `indexCount` of 0 and would otherwise pass as a valid
    // empty list.
    if (primitiveCount < 0)
        return std::nullopt;
    if (primitiveType == PrimitiveType::polygon) {
        // `indexCount` returns 0 both for unreadable counts and for polygons without corners, so
        // the counts are checked on their own.
        if (!polygonCounts())
            return std::nullopt;
        // The corner counts take up the first `primitiveCount` values, so the indices start right
        // after them.
        return readUnsigned(data, primitiveCount, indexCount(), bytesPerIndex);
    }
    return readUnsigned(data, 0, indexCount(), bytesPerIndex);
}

std::optional<std::vector<std::uint32_t>> GeometryElement::polygonCounts() const
{
    if (primitiveType != PrimitiveType::polygon)
        return std::nullopt;
    return readUnsigned(data, 0, primitiveCount, bytesPerIndex);
}

std::optional<std::vector<std::uint32_t>> GeometryElement::triangleList() const
{
    if (primitiveType == PrimitiveType::line || primitiveType == PrimitiveType::point)
        return std::nullopt;
    auto all = indices();
    if (!all)
        return std::nullopt;
    if (primitiveType == PrimitiveType::triangles) {
        all->resize(all->size() - all->size() % 3);
        return all;
    }
    std::vector<std::uint32_t> triangles;
    if (primitiveType == PrimitiveType::triangleStrip) {
        for (std::size_t i = 0; i + 2 < all->size(); ++i) {
            // Odd triangles swap their first two corners to keep the winding: the strip 0, 1, 2, 3
            // gives (0, 1, 2) and (2, 1, 3).
            const bool even = i % 2 == 0;
            triangles.insert(triangles.end(), {(*all)[even ? i : i + 1], (*all)[even ? i + 1 : i], (*all)[i + 2]});
        }
        return triangles;
    }
    const auto counts = polygonCounts();
    std::size_t next = 0;
    for (std::uint32_t count : counts.value_or(std::vector<std::uint32_t>{})) {
        if (next + count > all->size())
            break;
        // Corners a, b, c, d give (a, b, c) and (a, c, d). A polygon with fewer than 3 corners
        // adds no triangle, but `next` must still move past its indices.
        for (std::uint32_t k = 1; k + 1 < count; ++k)
            triangles.insert(triangles.end(), {(*all)[next], (*all)[next + k], (*all)[next + k + 1]});
        next += count;
    }
    return triangles;
}

std::optional<std::vector<std::uint32_t>> GeometryElement::triangleIndices() const
{
    if (primitiveType != PrimitiveType::triangles || (bytesPerIndex != 2 && bytesPerIndex != 4))
        return std::nullopt;
    if (primitiveCount < 1)
        return std::nullopt;
    return readUnsigned(data, 0, primitiveCount * 3, bytesPerIndex);
}

} // namespace sculptory::scene
