#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace sculptory::scene {

// One per-vertex attribute of a geometry, laid out as SceneKit lays out its geometry
// sources: `vectorCount` vectors of `componentsPerVector` components, each component
// `bytesPerComponent` bytes wide (floats when `floatComponents`, unsigned integers
// otherwise), little-endian. Vector i starts at byte `dataOffset + i * dataStride` of
// `data`; the components of one vector are packed.
//
// Consumers must honour offset and stride: several sources may share one interleaved
// buffer. `data` is implicitly shared, so copying a source never copies its bytes; two
// sources whose `data.constData()` agree hold the very same bytes.
//
// What the readers produce: every source they make uses 32-bit float components, packed
// (offset 0, stride = 4 × components). Integer data in a file (normalised colours or
// texture coordinates) is converted to floats on reading.
//
// Conventions per semantic:
// - vertex: positions, 3 components, in the scene's units (glTF: metres), Y up.
// - normal: 3 components, unit length.
// - color: 3 (RGB) or 4 (RGBA) components, linear light, 0 to 1.
// - texcoord: 2 components; v = 0 is the top row of the image (glTF's convention; USD's
//   flipped v is converted by the USDZ reader and writer). A geometry's texcoord sources
//   in order are its texture-coordinate sets 0, 1, …
// - tangent: 4 components (xyz and the bitangent sign in w).
struct GeometrySource {
    enum class Semantic {
        vertex,
        normal,
        color,
        texcoord,
        tangent,
        vertexCrease,
        edgeCrease,
        boneWeights,
        boneIndices,
    };

    Semantic semantic = Semantic::vertex;
    QByteArray data;
    std::int64_t vectorCount = 0;
    bool floatComponents = true;
    int componentsPerVector = 3;
    int bytesPerComponent = 4;
    std::int64_t dataOffset = 0;
    std::int64_t dataStride = 12;

    // A packed float source from `vectorCount * components` floats.
    static GeometrySource fromFloats(Semantic semantic, const float* values, std::int64_t vectorCount,
                                     int components);
    static GeometrySource fromFloats(Semantic semantic, const std::vector<float>& values, int components);
    // A packed float source over `data` (4 × components bytes per vector), without a copy.
    static GeometrySource fromPackedFloats(Semantic semantic, QByteArray data, int components);

    // The first `components` floats of every vector, packed (vectorCount × components
    // values). Nothing when the source does not hold 32-bit floats, has fewer components
    // per vector, or when its data is too short for its vector count, offset and stride.
    // Further components of a vector are ignored.
    std::optional<std::vector<float>> floatVectors(int components) const;

    // True when the declared layout fits inside `data` (every vector's bytes lie inside).
    bool isWellFormed() const;
};

} // namespace sculptory::scene
