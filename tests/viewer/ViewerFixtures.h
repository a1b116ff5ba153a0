#pragma once

// Models written in front of the viewer tests, and small helpers to wait for the viewport.

#include "scene/GltfFixture.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace sculptory::testing {

// A UV sphere primitive of `rings` × `segments` quads with normals and texture coordinates.
inline FixturePrimitive viewerBall(float radius, const std::array<float, 3>& centre, int rings = 16, int segments = 32)
{
    FixturePrimitive ball;
    for (int ring = 0; ring <= rings; ++ring) {
        const float theta = std::numbers::pi_v<float> * float(ring) / float(rings);
        for (int segment = 0; segment <= segments; ++segment) {
            const float phi = 2.0f * std::numbers::pi_v<float> * float(segment) / float(segments);
            const float x = std::sin(theta) * std::sin(phi), y = std::cos(theta), z = std::sin(theta) * std::cos(phi);
            ball.positions.insert(ball.positions.end(), {centre[0] + x * radius, centre[1] + y * radius, centre[2] + z * radius});
            ball.normals.insert(ball.normals.end(), {x, y, z});
            ball.uv0.insert(ball.uv0.end(), {float(segment) / float(segments), float(ring) / float(rings)});
        }
    }
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            const auto a = std::uint32_t(ring * (segments + 1) + segment);
            const auto b = a + std::uint32_t(segments + 1);
            ball.indices.insert(ball.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return ball;
}

inline QImage checkerImage(int size = 64)
{
    QImage checker(size, size, QImage::Format_RGBA8888);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            checker.setPixelColor(x, y, ((x / 8 + y / 8) % 2) ? QColor(214, 92, 60) : QColor(240, 232, 214));
    return checker;
}

// A checker-textured ball (radius 0.5, centre (0, 0.5, 0)) resting on a blue block 1 wide
// reaching from y = −0.5 to 0: model box (−0.5, −0.5, −0.5) to (0.5, 1, 0.5).
inline GltfFixture texturedModel(int rings = 16, int segments = 32)
{
    GltfFixture gltf;
    FixtureMaterial ballMaterial;
    ballMaterial.baseColorTexture = gltf.addImage(checkerImage(), "checker");
    ballMaterial.metallicFactor = 0;
    ballMaterial.roughnessFactor = 0.5;
    FixtureMaterial blockMaterial;
    blockMaterial.baseColorFactor = {0.3, 0.45, 0.7, 1};
    blockMaterial.metallicFactor = 0;
    blockMaterial.roughnessFactor = 0.7;
    FixturePrimitive ball = viewerBall(0.5f, {0, 0.5f, 0}, rings, segments);
    ball.material = gltf.addMaterial(ballMaterial);
    FixturePrimitive block = viewerBall(0.5f, {0, -0.25f, 0}, 4, 4); // a faceted squat shape
    for (std::size_t i = 1; i < block.positions.size(); i += 3)
        block.positions[i] = std::clamp(block.positions[i], -0.5f, 0.0f);
    block.material = gltf.addMaterial(blockMaterial);
    const int node = gltf.addNode("model", gltf.addMesh({ball, block}, "model"));
    gltf.addScene({node});
    return gltf;
}

inline QString writeTexturedModel(const TempDir& dir, const QString& name = QStringLiteral("model.glb"), int rings = 16,
                                  int segments = 32)
{
    return dir.writeFile(name, texturedModel(rings, segments).glb());
}

// Spins the event loop until `done` or the timeout; false on timeout. The default is generous:
// the suite runs beside other work on busy machines, where background work (model loads,
// renders, helper processes) takes many times longer than alone, and the wait ends as soon
// as `done` holds anyway.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline QString viewerOutput(const QString& name)
{
    const QString folder = testOutputPath(QStringLiteral("viewer"));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace sculptory::testing
