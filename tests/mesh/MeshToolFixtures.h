#pragma once

// Geometries, model files and job folders for the mesh-tool tests, made in front of each
// test.

#include "export/PrintFixtures.h" // primitiveOf
#include "mesh/MeshBuilders.h"
#include "scene/GltfFixture.h"
#include "support/TempDir.h"

#include "core/GenerationJob.h"
#include "scene/Geometry.h"

#include <QColor>
#include <QImage>

#include <array>
#include <memory>
#include <optional>

namespace sculptory::testing {

// One triangles element over the mesh's positions, with `indexBytes`-wide indices.
inline scene::GeometryPtr geometryOf(const BakedMesh& mesh, int indexBytes = 4)
{
    std::vector<float> positions;
    positions.reserve(mesh.vertices.size() * 3);
    for (const auto& v : mesh.vertices)
        positions.insert(positions.end(), {v.x, v.y, v.z});
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->name = QStringLiteral("mesh");
    geometry->sources.push_back(scene::GeometrySource::fromFloats(scene::GeometrySource::Semantic::vertex, positions, 3));
    geometry->elements.push_back(
        scene::GeometryElement::make(scene::GeometryElement::PrimitiveType::triangles, mesh.indices, indexBytes));
    return geometry;
}

// A UV sphere with its texture seam split: u runs once around, v from the top pole (0) to
// the bottom one (1).
inline FixturePrimitive uvSphere(float radius, int segments, int rings, std::array<float, 3> centre = {0, 0, 0})
{
    FixturePrimitive primitive = primitiveOf(sphere(radius, segments, rings, /*splitSeam=*/true, centre));
    for (int ring = 0; ring <= rings; ++ring)
        for (int column = 0; column <= segments; ++column)
            primitive.uv0.insert(primitive.uv0.end(), {float(column) / float(segments), float(ring) / float(rings)});
    return primitive;
}

inline QImage filledImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A finished job whose folder is `folder`.
inline core::GenerationJob jobIn(const QString& folder, std::optional<QString> glbPath = std::nullopt)
{
    core::GenerationJob job;
    job.id = QStringLiteral("job-20260301-140509-abcd");
    job.name = QStringLiteral("Test job");
    job.createdAt = QDateTime::currentDateTimeUtc();
    job.status = core::JobStatus::completed;
    job.backendID = QStringLiteral("test");
    job.jobFolderPath = folder;
    job.glbPath = std::move(glbPath);
    return job;
}

} // namespace sculptory::testing
