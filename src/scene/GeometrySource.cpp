/*
 * Builds float vertex attributes in a packed layout and reads them back from any offset and
 * stride. The builders set the layout fields to match the bytes they store. Reading first checks
 * the component format, then that the declared layout fits the data, and only then copies.
 */
#include "scene/GeometrySource.h"

#include <cstring>

namespace sculptory::scene {

GeometrySource GeometrySource::fromFloats(Semantic semantic, const float* values, std::int64_t vectorCount,
                                          int components)
{
    GeometrySource source;
    source.semantic = semantic;
    source.vectorCount = vectorCount;
    source.floatComponents = true;
    source.componentsPerVector = components;
    source.bytesPerComponent = 4;
    source.dataOffset = 0;
    source.dataStride = 4 * components;
    // This constructor copies the bytes, so `values` need not outlive the call.
    source.data = QByteArray(reinterpret_cast<const char*>(values),
                             static_cast<qsizetype>(vectorCount * components * 4));
    return source;
}

GeometrySource GeometrySource::fromFloats(Semantic semantic, const std::vector<float>& values, int components)
{
    // The division drops an unfinished last vector: 7 floats with 3 components make 2 vectors.
    // `components` must not be 0.
    return fromFloats(semantic, values.data(), static_cast<std::int64_t>(values.size()) / components, components);
}

GeometrySource GeometrySource::fromPackedFloats(Semantic semantic, QByteArray data, int components)
{
    GeometrySource source;
    source.semantic = semantic;
    // Spare bytes at the end stay in `data` but belong to no vector: 40 bytes with 3 components
    // make 3 vectors.
    source.vectorCount = data.size() / (4 * components);
    source.floatComponents = true;
    source.componentsPerVector = components;
    source.bytesPerComponent = 4;
    source.dataOffset = 0;
    source.dataStride = 4 * components;
    source.data = std::move(data);
    return source;
}

bool GeometrySource::isWellFormed() const
{
    if (vectorCount < 0 || componentsPerVector < 1 || bytesPerComponent < 1 || dataOffset < 0 || dataStride < 0)
        return false;
    if (vectorCount == 0)
        return true;
    const std::int64_t vectorBytes = std::int64_t(componentsPerVector) * bytesPerComponent;
    // The last vector needs only its own bytes, not a full stride: 2 vectors of 12 bytes with
    // stride 32 and offset 0 end at byte 44, not 64.
    const std::int64_t last = dataOffset + (vectorCount - 1) * dataStride + vectorBytes;
    return last <= data.size();
}

std::optional<std::vector<float>> GeometrySource::floatVectors(int components) const
{
    if (!floatComponents || bytesPerComponent != 4 || componentsPerVector < components || components < 1)
        return std::nullopt;
    if (!isWellFormed())
        return std::nullopt;
    std::vector<float> values(static_cast<std::size_t>(vectorCount) * components);
    const char* bytes = data.constData();
    const std::size_t rowBytes = std::size_t(components) * 4;
    // When the rows asked for lie back to back, one copy takes them all. Otherwise, as when 3 of 4
    // packed components are wanted, the loop below copies row by row and skips the rest.
    if (dataStride == std::int64_t(rowBytes)) {
        if (!values.empty())
            std::memcpy(values.data(), bytes + dataOffset, values.size() * 4);
        return values;
    }
    for (std::int64_t i = 0; i < vectorCount; ++i)
        std::memcpy(values.data() + i * components, bytes + dataOffset + i * dataStride, rowBytes);
    return values;
}

} // namespace sculptory::scene
