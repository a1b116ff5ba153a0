#pragma once

#include "core/Result.h"
#include "mesh/BakedMesh.h"
#include "mesh/PrintReadyMesh.h"

#include <QString>

#include <array>
#include <cstddef>

namespace sculptory::core {
struct GenerationJob;
}

namespace sculptory::exporting {

// Where a model goes on a print bed: scaled so that its largest extent measures 100
// millimetres, turned from Y up to Z up (a rotation by +90° about X, which keeps handedness
// and so outward winding), centred over the origin in X and Y, lowest point at Z = 0.
struct PrintPlacement {
    float scale = 1.0f;                 // 100 / the largest extent, or 1 when that is 0 or not finite
    std::array<float, 3> center{};      // middle of the bounding box
    std::array<float, 3> minimum{};     // smallest x, y and z

    explicit PrintPlacement(const mesh::BakedMesh& mesh);

    // The printed position (X, Y, Z) of a vertex: ((x − cx) s, −(z − cz) s, (y − min y) s).
    std::array<float, 3> place(const mesh::BakedMesh::Vertex& v) const
    {
        return {(v.x - center[0]) * scale, -(v.z - center[2]) * scale, (v.y - minimum[1]) * scale};
    }
};

// What a print export did beyond writing the model: how many specks it left out.
struct PrintReport {
    std::size_t droppedPieces = 0;
};

// The outcome of a writer that leaves nothing out, as a report.
core::Result<PrintReport> reportOf(core::Status written);

// "2 loose specks left out", or empty when none were.
QString looseSpecksText(std::size_t droppedPieces);

// A generated model's specks are noise; every piece of an opened model is a part of it.
mesh::MeshSolidify::LoosePieces loosePiecesOf(const core::GenerationJob& job);

// Reads a model file and makes it print-ready at `resolution` (closed, manifold, wound
// outward; not yet placed). Fails with the loader's "Export failed" error.
core::Result<mesh::MeshSolidify::PrintReadyResult> loadPrintReady(const QString& modelPath, int resolution,
                                                                   mesh::MeshSolidify::LoosePieces loosePieces);

} // namespace sculptory::exporting
