#pragma once

// Model files for the print writers, built in front of the test: a ball with texture seams
// and a few holes beside an inside-out box, and a ball so perforated that only the voxel
// remesh can close it.

#include "mesh/MeshBuilders.h"
#include "scene/GltfFixture.h"
#include "support/TempDir.h"

namespace sculptory::testing {

enum class PrintFixture {
    repairable, // three one-triangle holes, split seams, an inverted box: repaired in place
    perforated, // every third triangle missing: thousands of open edges, so remeshed
};

inline FixturePrimitive primitiveOf(const BakedMesh& mesh)
{
    FixturePrimitive primitive;
    for (const auto& v : mesh.vertices)
        primitive.positions.insert(primitive.positions.end(), {v.x, v.y, v.z});
    primitive.indices = mesh.indices;
    return primitive;
}

inline QString writePrintFixture(const TempDir& dir, const QString& name, PrintFixture kind)
{
    BakedMesh ball = sphere(0.5f, kind == PrintFixture::repairable ? 32 : 64, kind == PrintFixture::repairable ? 16 : 32,
                            /*splitSeam=*/true);
    std::vector<std::uint32_t> kept;
    const std::size_t triangles = ball.indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const bool hole = kind == PrintFixture::repairable ? (t == 100 || t == 400 || t == 700) : t % 3 == 1;
        if (!hole)
            kept.insert(kept.end(), ball.indices.begin() + std::ptrdiff_t(3 * t), ball.indices.begin() + std::ptrdiff_t(3 * t + 3));
    }
    ball.indices = kept;

    GltfFixture gltf;
    const int ballMesh = gltf.addMesh({primitiveOf(ball)}, "ball");
    const int boxMesh = gltf.addMesh({primitiveOf(reversed(cube({-0.3f, -0.5f, -0.3f}, 0.6f)))}, "box");
    const int ballNode = gltf.addNode("ball", ballMesh);
    const int boxNode = gltf.addNode("box", boxMesh, {{"translation", {1.5, 0.0, 0.0}}});
    gltf.addScene({ballNode, boxNode});
    gltf.setDefaultScene(0);
    return dir.writeFile(name, gltf.glb());
}

} // namespace sculptory::testing
