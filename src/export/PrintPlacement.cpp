/*
 * Measures a mesh to find the scale and offsets that PrintPlacement::place applies, and holds
 * helpers for preparing a model and reporting the outcome. loadPrintReady returns a mesh still in
 * its own units and axes, so placement is a separate step.
 */
#include "export/PrintPlacement.h"

#include "core/GenerationJob.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sculptory::exporting {

namespace {
constexpr float kPrintedExtentMillimetres = 100.0f;
}

PrintPlacement::PrintPlacement(const mesh::BakedMesh& mesh)
{
    // The box starts inverted so that the first vertex replaces both bounds. With no vertices the
    // extents come out as negative infinity, which leaves the scale at 1 and the centre at 0.
    constexpr float kLargest = std::numeric_limits<float>::max();
    std::array<float, 3> low{kLargest, kLargest, kLargest};
    std::array<float, 3> high{-kLargest, -kLargest, -kLargest};
    for (const auto& v : mesh.vertices) {
        const std::array<float, 3> p{v.x, v.y, v.z};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    }
    const float largest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    // Extents of 2, 4 and 1 give 100 / 4 = 25; a single point has extent 0 and must not be divided
    // by.
    scale = largest > 0.0f && std::isfinite(largest) ? kPrintedExtentMillimetres / largest : 1.0f;
    for (std::size_t axis = 0; axis < 3; ++axis)
        center[axis] = (low[axis] + high[axis]) * 0.5f;
    minimum = low;
}

core::Result<PrintReport> reportOf(core::Status written)
{
    if (!written)
        return written.error();
    return PrintReport{};
}

QString looseSpecksText(std::size_t droppedPieces)
{
    if (droppedPieces == 0)
        return {};
    return droppedPieces == 1 ? QStringLiteral("1 loose speck left out")
                              : QStringLiteral("%1 loose specks left out").arg(droppedPieces);
}

mesh::MeshSolidify::LoosePieces loosePiecesOf(const core::GenerationJob& job)
{
    // A job whose imported flag is unset counts as generated, so it loses its specks.
    return job.imported.value_or(false) ? mesh::MeshSolidify::LoosePieces::keepAll
                                        : mesh::MeshSolidify::LoosePieces::dropSpecks;
}

core::Result<mesh::MeshSolidify::PrintReadyResult> loadPrintReady(const QString& modelPath, int resolution,
                                                                   mesh::MeshSolidify::LoosePieces loosePieces)
{
    auto baked = mesh::BakedMesh::load(modelPath);
    if (!baked)
        return baked.error();
    // The mesh is moved out of baked, which must not be read afterwards.
    return mesh::MeshSolidify::preparePrint(std::move(baked).value(), resolution, loosePieces);
}

} // namespace sculptory::exporting
