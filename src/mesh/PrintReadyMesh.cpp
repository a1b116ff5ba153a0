#include "mesh/PrintReadyMesh.h"

#include "mesh/MeshOrient.h"
#include "mesh/MeshRepair.h"
#include "mesh/VoxelRemesh.h"
#include "mesh/detail/EdgeTable.h"

#include <algorithm>

namespace sculptory::mesh::MeshSolidify {

namespace {

constexpr int kRepairRounds = 6;

Options remeshOptions(int resolution)
{
    Options options;
    options.resolution = resolution;
    options.closeRadius = 2;
    options.smoothPasses = 10;
    options.smoothStrength = 0.5f;
    options.maxVoxels = 48'000'000;
    return options;
}

// Makes every connected piece consistently wound and facing outward. The vertices stay as
// they are; only the second and third index of a face are ever swapped.
BakedMesh orientedOutward(BakedMesh mesh)
{
    if (mesh.indices.size() < 3)
        return mesh;
    std::vector<float> positions;
    positions.reserve(mesh.vertices.size() * 3);
    for (const auto& v : mesh.vertices)
        positions.insert(positions.end(), {v.x, v.y, v.z});
    mesh.indices.resize(mesh.indices.size() / 3 * 3);
    MeshOrient::orientOutward(positions, mesh.indices);
    return mesh;
}

} // namespace

BakedMesh printReady(BakedMesh mesh, int resolution)
{
    // Every repair step welds first, and welding a welded mesh changes nothing, so from here
    // on the welded mesh stands in for the input and the input's memory is given back.
    BakedMesh welded = MeshRepair::welding(std::move(mesh));
    const std::size_t openEdges = MeshRepair::boundaryEdgeCount(welded);
    const int workingResolution = std::max(kMinimumResolution, resolution);

    if (openEdges <= kRepairableOpenEdges) {
        BakedMesh working = MeshRepair::closingHoles(welded);
        const auto countEdges = [](const BakedMesh& m) { return detail::countEdges(m.indices, m.vertices.size()); };
        detail::EdgeCounts counts = countEdges(working);
        for (int round = 0; round < kRepairRounds && counts.nonManifold > 0; ++round) {
            working = MeshRepair::closingHoles(MeshRepair::removingNonManifoldFaces(std::move(working)));
            counts = countEdges(working);
        }
        if (counts.nonManifold == 0 && counts.boundary == 0)
            return orientedOutward(std::move(working));
    }

    std::optional<BakedMesh> solid = makeSolid(welded, remeshOptions(workingResolution));
    if (!solid)
        return orientedOutward(MeshRepair::closingHoles(std::move(welded)));
    return orientedOutward(std::move(*solid));
}

} // namespace sculptory::mesh::MeshSolidify
