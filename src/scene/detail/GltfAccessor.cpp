/*
 * Turns glTF accessors into flat arrays whose layout no longer depends on the file's strides and
 * integer types. readFloats and readIndices work out an element's size, ask locate for a
 * bounds-checked start and stride, and read only from the span it gives; a span that does not fit
 * ends the call with nothing. Gapless data of the right type is copied in one block, the rest goes
 * through readComponent or readUnsigned. Those two check no bounds themselves, so locate has to
 * come first.
 */
#include "scene/detail/GltfAccessor.h"

#include <algorithm>
#include <cstring>

namespace sculptory::scene::detail::GltfAccessor {

namespace {

int componentBytes(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// Wider types go through memcpy because a component's address in the file need not be aligned. The
// caller guarantees that the whole component lies inside the buffer. 32-bit integers ignore
// `normalized` and keep only a float's precision, so 16777217 becomes 16777216.
float readComponent(const unsigned char* p, int componentType, bool normalized)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float value;
        std::memcpy(&value, p, 4);
        return value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0f : float(p[0]);
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const auto value = static_cast<std::int8_t>(p[0]);
        // The signed range has one more step below zero than above: -128 / 127 is about -1.008, so
        // the clamp makes -128 and -127 both give -1.
        return normalized ? std::max(value / 127.0f, -1.0f) : float(value);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t value;
        std::memcpy(&value, p, 2);
        return normalized ? value / 65535.0f : float(value);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t value;
        std::memcpy(&value, p, 2);
        return normalized ? std::max(value / 32767.0f, -1.0f) : float(value);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t value;
        std::memcpy(&value, p, 4);
        return float(value);
    }
    case TINYGLTF_COMPONENT_TYPE_INT: {
        std::int32_t value;
        std::memcpy(&value, p, 4);
        return float(value);
    }
    default: return 0.0f;
    }
}

// Width 2 is put together low byte first, so the bytes 0x34 0x12 give 0x1234. Widths other than 1
// and 2 read four bytes, so callers must pass only 1, 2 or 4.
std::uint32_t readUnsigned(const unsigned char* p, int width)
{
    switch (width) {
    case 1: return p[0];
    case 2: return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
    default: {
        std::uint32_t value;
        std::memcpy(&value, p, 4);
        return value;
    }
    }
}

// Where `count` elements of `elementBytes` bytes each start in a buffer view: the first
// byte and the stride. Nothing when any of them would lie outside the buffer.
struct Span {
    const unsigned char* first = nullptr;
    std::size_t stride = 0;
};

std::optional<Span> locate(const tinygltf::Model& model, int viewIndex, std::size_t byteOffset, std::size_t count,
                           std::size_t elementBytes, int declaredStride)
{
    if (viewIndex < 0 || std::size_t(viewIndex) >= model.bufferViews.size())
        return std::nullopt;
    const tinygltf::BufferView& view = model.bufferViews[viewIndex];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size())
        return std::nullopt;
    const std::vector<unsigned char>& data = model.buffers[view.buffer].data;
    // A stride of 0 means the elements are tightly packed.
    const std::size_t stride = declaredStride > 0 ? std::size_t(declaredStride) : elementBytes;
    // Testing the offset first keeps the subtraction from wrapping; a sum of offset and length
    // could overflow and pass.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
        return std::nullopt;
    // With no elements there is no last one, and count - 1 below would wrap. byteOffset is left
    // out here, so the pointer stays within the buffer.
    if (count == 0)
        return Span{data.data() + view.byteOffset, stride};
    // Everything the elements touch must lie inside the view, and so inside the buffer.
    const std::size_t span = byteOffset + (count - 1) * stride + elementBytes;
    // The last element needs only its own bytes, not a full stride: 3 elements of 12 bytes at
    // stride 16 from offset 4 need 4 + 2 * 16 + 12 = 48 bytes. The product above may wrap for a
    // huge count, but the division test refuses such a count, so a wrapped span is never accepted.
    if (byteOffset > view.byteLength || (count - 1) > (view.byteLength / std::max<std::size_t>(stride, 1))
        || span > view.byteLength)
        return std::nullopt;
    return Span{data.data() + view.byteOffset + byteOffset, stride};
}

} // namespace

int componentCount(const tinygltf::Accessor& accessor)
{
    switch (accessor.type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

std::optional<QByteArray> readFloats(const tinygltf::Model& model, const tinygltf::Accessor& accessor)
{
    const int components = componentCount(accessor);
    const int width = componentBytes(accessor.componentType);
    if (components == 0 || width == 0)
        return std::nullopt;
    const std::size_t count = accessor.count;
    const std::size_t elementBytes = std::size_t(components) * width;
    // Limits the result to 2^31 floats, so the byte count below cannot overflow a 64-bit size; for
    // VEC3 the largest count is 715827882.
    if (count > (std::size_t(1) << 31) / std::size_t(components))
        return std::nullopt;
    // Values from a buffer view overwrite every float; without one they start as zeros.
    const auto size = qsizetype(count * components * sizeof(float));
    QByteArray bytes = accessor.bufferView >= 0 ? QByteArray(size, Qt::Uninitialized) : QByteArray(size, '\0');
    float* values = reinterpret_cast<float*>(bytes.data());

    // Without a buffer view the values start as zeros (a sparse accessor may fill some).
    if (accessor.bufferView >= 0) {
        const int stride = model.bufferViews.size() > std::size_t(accessor.bufferView)
                               ? model.bufferViews[accessor.bufferView].byteStride
                               : 0;
        const auto span = locate(model, accessor.bufferView, accessor.byteOffset, count, elementBytes, stride);
        if (!span)
            return std::nullopt;
        // Float data without gaps already has the output's layout. The count test keeps memcpy
        // from getting the null pointer an empty buffer can give.
        if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && span->stride == elementBytes) {
            if (count > 0)
                std::memcpy(values, span->first, count * elementBytes);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char* element = span->first + i * span->stride;
                for (int c = 0; c < components; ++c)
                    values[i * components + c] = readComponent(element + c * width, accessor.componentType,
                                                               accessor.normalized);
            }
        }
    }

    // Sparse entries overwrite values already in place, so they must come after the view has been
    // read. Entry k names an element by index and supplies all its components; if an index occurs
    // twice, the later entry wins.
    if (accessor.sparse.isSparse && accessor.sparse.count > 0) {
        const auto& sparse = accessor.sparse;
        const int indexWidth = componentBytes(sparse.indices.componentType);
        // Float indices have to be refused by type, since their width of 4 would pass for a 32-bit
        // integer.
        if (indexWidth == 0 || sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT
            || std::size_t(sparse.count) > count)
            return std::nullopt;
        const auto indexSpan = locate(model, sparse.indices.bufferView, std::size_t(std::max(sparse.indices.byteOffset, 0)),
                                      std::size_t(sparse.count), std::size_t(indexWidth), 0);
        const auto valueSpan = locate(model, sparse.values.bufferView, std::size_t(std::max(sparse.values.byteOffset, 0)),
                                      std::size_t(sparse.count), elementBytes, 0);
        if (!indexSpan || !valueSpan)
            return std::nullopt;
        for (int k = 0; k < sparse.count; ++k) {
            const std::uint32_t target = readUnsigned(indexSpan->first + std::size_t(k) * indexWidth, indexWidth);
            // One bad index drops the whole result, including what was written before it.
            if (target >= count)
                return std::nullopt;
            const unsigned char* element = valueSpan->first + std::size_t(k) * elementBytes;
            for (int c = 0; c < components; ++c)
                values[std::size_t(target) * components + c] =
                    readComponent(element + c * width, accessor.componentType, accessor.normalized);
        }
    }
    return bytes;
}

std::optional<Indices> readIndices(const tinygltf::Model& model, const tinygltf::Accessor& accessor)
{
    int width = 0;
    switch (accessor.componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: width = 1; break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: width = 2; break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: width = 4; break;
    default: return std::nullopt;
    }
    if (accessor.type != TINYGLTF_TYPE_SCALAR || accessor.sparse.isSparse || accessor.bufferView < 0)
        return std::nullopt;
    const int stride = model.bufferViews.size() > std::size_t(accessor.bufferView)
                           ? model.bufferViews[accessor.bufferView].byteStride
                           : 0;
    const auto span = locate(model, accessor.bufferView, accessor.byteOffset, accessor.count, std::size_t(width), stride);
    if (!span)
        return std::nullopt;
    // The values are widened but not compared with a vertex count; that is left to the caller.
    Indices indices;
    indices.bytesPerIndex = width;
    indices.values.resize(accessor.count);
    if (width == 4 && span->stride == 4) {
        if (accessor.count > 0)
            std::memcpy(indices.values.data(), span->first, accessor.count * 4);
    } else {
        for (std::size_t i = 0; i < accessor.count; ++i)
            indices.values[i] = readUnsigned(span->first + i * span->stride, width);
    }
    return indices;
}

} // namespace sculptory::scene::detail::GltfAccessor
