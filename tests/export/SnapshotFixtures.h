/*
 * Builds the geometry in code, so the tests depend on no model file kept elsewhere.
 * writeSnapshotModel adds image, materials, mesh, node and scene to one GltfFixture in that order,
 * because each step returns the value by which the next one refers to it. The ball spans y 0 to 1
 * and the box y −1 to 0, so they touch at y = 0 and the bounds are centred on the origin.
 */
#pragma once

// The model the snapshot tests photograph, written as a GLB in front of the test: a
// checker-textured ball resting on a box, 1 unit wide and 2 high, standing on y = −1.

#include "scene/GltfFixture.h"
#include "support/TempDir.h"

#include <QImage>

#include <cmath>
#include <numbers>

namespace sculptory::testing {

inline FixturePrimitive snapshotBall(float radius, float centreY)
{
    FixturePrimitive ball;
    constexpr int kRings = 16;
    constexpr int kSegments = 32;
    // Both loops include their last value, giving 17 × 33 vertices. Segment 32 lies where segment
    // 0 does but has u = 1 instead of 0; sharing one vertex would squeeze the whole texture
    // backwards into the last column.
    for (int ring = 0; ring <= kRings; ++ring) {
        const float theta = std::numbers::pi_v<float> * float(ring) / kRings;
        for (int segment = 0; segment <= kSegments; ++segment) {
            const float phi = 2.0f * std::numbers::pi_v<float> * float(segment) / kSegments;
            const float x = std::sin(theta) * std::sin(phi);
            const float y = std::cos(theta);
            const float z = std::sin(theta) * std::cos(phi);
            ball.positions.insert(ball.positions.end(), {x * radius, y * radius + centreY, z * radius});
            ball.normals.insert(ball.normals.end(), {x, y, z});
            ball.uv0.insert(ball.uv0.end(), {float(segment) / kSegments, float(ring) / kRings});
        }
    }
    for (int ring = 0; ring < kRings; ++ring) {
        for (int segment = 0; segment < kSegments; ++segment) {
            // A row holds 33 vertices, so b lies one ring below a: ring 1, segment 2 gives a = 35
            // and b = 68. Both triangles run counter-clockwise seen from outside; at each pole one
            // of the two collapses.
            const std::uint32_t a = std::uint32_t(ring * (kSegments + 1) + segment);
            const std::uint32_t b = a + kSegments + 1;
            ball.indices.insert(ball.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    return ball;
}

inline FixturePrimitive snapshotBox(float size, float centreY)
{
    FixturePrimitive box;
    const float h = size / 2;
    // Each row is an outward normal followed by two edge directions whose cross product is that
    // normal, as in (0, 0, −1) × (0, 1, 0) = (1, 0, 0). Swapping the two would turn the face
    // inside out.
    const float faces[6][9] = {
        {1, 0, 0, 0, 0, -1, 0, 1, 0}, {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},
        {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0},
    };
    for (const auto& f : faces) {
        // Taken before the four corners are added, so it is the index of the first. Faces share no
        // corners, since each needs its own flat normal.
        const auto base = std::uint32_t(box.positions.size() / 3);
        for (const auto& [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            box.positions.push_back(h * (f[0] + su * f[3] + sv * f[6]));
            box.positions.push_back(h * (f[1] + su * f[4] + sv * f[7]) + centreY);
            box.positions.push_back(h * (f[2] + su * f[5] + sv * f[8]));
            box.normals.insert(box.normals.end(), {f[0], f[1], f[2]});
        }
        box.indices.insert(box.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return box;
}

inline QString writeSnapshotModel(const TempDir& dir, const QString& name = QStringLiteral("model.glb"))
{
    GltfFixture gltf;
    QImage checker(32, 32, QImage::Format_RGBA8888);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            checker.setPixelColor(x, y, ((x / 4 + y / 4) % 2) ? QColor(214, 92, 60) : QColor(240, 232, 214));
    FixtureMaterial ballMaterial;
    ballMaterial.baseColorTexture = gltf.addImage(checker, "checker");
    ballMaterial.metallicFactor = 0;
    ballMaterial.roughnessFactor = 0.5;
    FixtureMaterial boxMaterial;
    boxMaterial.baseColorFactor = {0.3, 0.45, 0.7, 1};
    boxMaterial.metallicFactor = 0;
    boxMaterial.roughnessFactor = 0.7;
    FixturePrimitive ball = snapshotBall(0.5f, 0.5f);
    ball.material = gltf.addMaterial(ballMaterial);
    FixturePrimitive box = snapshotBox(1.0f, -0.5f);
    box.material = gltf.addMaterial(boxMaterial);
    // The braces copy ball and box, so their materials have to be set before this.
    const int node = gltf.addNode("model", gltf.addMesh({ball, box}, "model"));
    gltf.addScene({node});
    return dir.writeFile(name, gltf.glb());
}

} // namespace sculptory::testing
