#pragma once

#include "core/Result.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace sculptory::scene {
class Scene;
}

namespace sculptory::mesh {

// One world-space triangle mesh with an sRGB colour per vertex: every triangle of a model
// gathered into one list, node transforms applied, each vertex coloured from its
// geometry's texture (nearest texel under its first texture-coordinate pair), else its own
// vertex colour tinted by the flat material colour, else that flat colour. The print and geometry writers and the print-ready pipeline work on it.
//
// Invariants: `indices.size()` is a multiple of 3; every index is below `vertices.size()`
// and points at a vertex of its own node (vertices of different nodes are never merged);
// every position is finite. The winding is the source's. Positions keep the scene's own
// units and axes (glTF: metres, Y up).
struct BakedMesh {
    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        std::uint8_t r = 200;
        std::uint8_t g = 200;
        std::uint8_t b = 200;
    };

    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    enum class MeshError {
        unreadable, // "The model couldn't be loaded for export."
        noGeometry, // "The model has no mesh to export."
    };

    // The user-facing sentence of `error`.
    static QString description(MeshError error);
    // The "Export failed" error whose explanation is `error`'s sentence.
    static core::AppError makeError(MeshError error);

    // Reads the model file at `modelPath` (any format the scene readers know) and bakes it.
    // Holds the scene access lock for the whole call. Fails with `unreadable` when no scene
    // can be built and with `noGeometry` when it yields no vertex or no triangle.
    static core::Result<BakedMesh> load(const QString& modelPath);

    // Bakes an already loaded scene (the caller holds the scene access lock). Fails only with
    // `noGeometry`.
    static core::Result<BakedMesh> bake(const scene::Scene& scene);

    std::size_t triangleCount() const { return indices.size() / 3; }
};

} // namespace sculptory::mesh
