#pragma once

// The retopology tests run the real runner against a fake Blender, a fake script and a fake
// remesher (tests/fixtures/mesh/retopo).

#include "mesh/MeshToolFixtures.h"

#include "core/ProcessTable.h"
#include "mesh/Retopologizer.h"
#include "support/TestPaths.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTest>

#include <functional>

namespace sculptory::testing {

inline QString retopoResources() { return fixturePath(QStringLiteral("mesh/retopo")); }
inline QString fakeBlender() { return retopoResources() + QStringLiteral("/blender"); }
inline QString fakeScript() { return retopoResources() + QStringLiteral("/retopo.py"); }

// The fake tools, with the fake programs' switches in `switches` (FAKE_RETOPO_EXIT,
// FAKE_CAN_BAKE, FAKE_QUADRIFLOW_HANG, …).
inline mesh::Retopologizer::Tools fakeTools(const QHash<QString, QString>& switches = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("FAKE_")))
            environment.remove(name);
    }
    for (auto it = switches.cbegin(); it != switches.cend(); ++it)
        environment.insert(it.key(), it.value());
    return mesh::Retopologizer::Tools{fakeScript(), fakeBlender(), environment};
}

// A job whose GLB is a unit cube of 12 triangles under one half-transparent, single-sided
// material, in "<dir>/job".
inline core::GenerationJob cubeJob(const TempDir& dir)
{
    GltfFixture gltf;
    FixturePrimitive cube = unitCube();
    FixtureMaterial glass;
    glass.baseColorFactor = {0.2, 0.4, 0.8, 0.5};
    glass.alphaMode = "BLEND";
    cube.material = gltf.addMaterial(glass);
    gltf.addScene({gltf.addNode("cube", gltf.addMesh({cube}, "cube"))});
    const QString glb = dir.writeFile(QStringLiteral("job/output.glb"), gltf.glb());
    return jobIn(dir.filePath(QStringLiteral("job")), glb);
}

// What the fake script wrote to FAKE_RETOPO_RECORD.
inline QJsonObject readRecord(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Runs the event loop until `condition` holds; false when it does not within two minutes
// (generous, for a machine busy with other work).
inline bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 120000);
}

// Gone, or only a zombie waiting for its parent.
inline bool hasExited(pid_t pid)
{
    const std::optional<core::ProcessInfo> info = core::readProcessInfo(pid);
    return !info || info->hasExited();
}

} // namespace sculptory::testing
