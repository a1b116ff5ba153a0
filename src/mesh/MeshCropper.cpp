/*
 * Cuts a model to the triangles whose centres fall inside a box, and counts beforehand how many a
 * box would remove. For the count, normalizedCentroids reads the model once and returns its
 * centres, which removedCount then tests against one box after another without reloading. For the
 * cut, crop runs two passes: the first gathers world bounds over the whole scene, the second turns
 * the normalised box into world space and hands it to cropGeometry node by node. Nothing is
 * created on disk until at least one triangle is kept; then come the folder, the USDZ and the
 * record, in that order.
 */
#include "mesh/MeshCropper.h"

#include "core/GenerationJob.h"
#include "mesh/ModelVersions.h"
#include "mesh/OptimizationMetadata.h"
#include "scene/ModelIOSerializer.h"
#include "scene/Scene.h"
#include "scene/SceneReader.h"
#include "scene/UsdzWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <mutex>

namespace sculptory::mesh::MeshCropper {

namespace {

using scene::GeometryElement;
using scene::GeometrySource;
using scene::Node;

// Lower limit for each axis of Bounds::size, so that dividing by the size of a flat model never
// divides by zero.
constexpr float kSmallestExtent = 0.000001f;

// World-space bounds that grow axis by axis; a NaN component leaves its axis alone.
struct Bounds {
    // Starts inside out, lowest at the float maximum and highest at its negative, so the first
    // point extended replaces both ends.
    QVector3D lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    QVector3D hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                 -std::numeric_limits<float>::max()};

    void extend(const QVector3D& p)
    {
        for (int axis = 0; axis < 3; ++axis) {
            if (std::isnan(p[axis]))
                continue;
            lo[axis] = std::min(lo[axis], p[axis]);
            hi[axis] = std::max(hi[axis], p[axis]);
        }
    }
    // Until a point with a usable x arrives, hi.x stays below lo.x. A model whose x values are all
    // NaN therefore counts as empty too.
    bool isEmpty() const { return hi.x() < lo.x(); }
    QVector3D size() const
    {
        const QVector3D extent = hi - lo;
        return {std::max(extent.x(), kSmallestExtent), std::max(extent.y(), kSmallestExtent),
                std::max(extent.z(), kSmallestExtent)};
    }
};

// Gives one world point per three floats, in source order, so that triangle indices can address
// the result directly. One or two floats left over at the end are ignored.
std::vector<QVector3D> worldPositions(std::span<const float> local, const QMatrix4x4& world)
{
    std::vector<QVector3D> out(local.size() / 3);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = world.map(QVector3D(local[3 * i], local[3 * i + 1], local[3 * i + 2]));
    return out;
}

// The triangle indices of an element (any index width); nothing for other primitive types
// or data shorter than declared.
std::optional<std::vector<std::uint32_t>> triangleIndices(const GeometryElement& element)
{
    if (element.primitiveType != GeometryElement::PrimitiveType::triangles)
        return std::nullopt;
    return element.indices();
}

bool inside(const QVector3D& c, const QVector3D& low, const QVector3D& high)
{
    // Written so that a NaN component fails the test.
    return c.x() >= low.x() && c.x() <= high.x() && c.y() >= low.y() && c.y() <= high.y() && c.z() >= low.z()
           && c.z() <= high.z();
}

std::optional<std::vector<float>> positionsOf(const scene::Geometry& geometry)
{
    const GeometrySource* source = geometry.firstSource(GeometrySource::Semantic::vertex);
    return source ? source->floatVectors(3) : std::nullopt;
}

// Takes no lock itself: both callers already hold the scene access lock when they come here.
std::optional<scene::Scene> loadScene(const QString& path)
{
    auto loaded = scene::SceneReader::read(path);
    if (!loaded)
        return std::nullopt;
    return std::move(loaded).value();
}

core::AppError fileSystemError(const QString& what, const QString& reason)
{
    return ModelVersions::writeError(QStringLiteral("Crop failed"), what, reason);
}

} // namespace

QString description(CropError error)
{
    // There is no default case, so a compiler can warn when a new error lacks its sentence; the
    // return below the switch only serves values outside the enumeration.
    switch (error) {
    case CropError::loadFailed: return QStringLiteral("Could not read the model to edit.");
    case CropError::empty: return QStringLiteral("The crop removed everything. Widen the box and try again.");
    case CropError::writeFailed: return QStringLiteral("Could not save the edited model.");
    }
    return {};
}

core::AppError makeError(CropError error)
{
    // The last branch is the advice for writeFailed and would also catch any error added later, so
    // a new one needs its own branch here.
    const QString fix = error == CropError::empty
                            ? QStringLiteral("Drag the box handles outward so that part of the model stays inside.")
                        : error == CropError::loadFailed
                            ? QStringLiteral("Make sure the model file is still in the job folder, then try again.")
                            : QStringLiteral("Make sure the workspace drive is connected and writable, then try again.");
    QList<core::AppError::FollowUp> followUps;
    if (error == CropError::writeFailed)
        followUps = {core::AppError::FollowUp::revealWorkspace, core::AppError::FollowUp::openLogs};
    return core::AppError(QStringLiteral("Crop failed"), description(error), fix, followUps);
}

std::vector<QVector3D> normalizedCentroids(const QString& modelPath)
{
    // Declared before the scene, so it is released only after the scene has been destroyed.
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    const auto scene = loadScene(modelPath);
    if (!scene)
        return {};
    Bounds bounds;
    std::vector<QVector3D> centres;
    // Centres are collected in world space first, because the bounds are known only after the last
    // node. The bounds take in every vertex, including those no triangle uses.
    scene->rootNode().forEach([&](const Node& node) {
        if (!node.geometry)
            return;
        const auto local = positionsOf(*node.geometry);
        if (!local)
            return;
        const std::vector<QVector3D> world = worldPositions(*local, node.worldTransform());
        for (const QVector3D& p : world)
            bounds.extend(p);
        for (const GeometryElement& element : node.geometry->elements) {
            const auto indices = triangleIndices(element);
            if (!indices)
                continue;
            for (std::size_t t = 0; t + 2 < indices->size(); t += 3) {
                const std::uint32_t a = (*indices)[t], b = (*indices)[t + 1], c = (*indices)[t + 2];
                // The same index test as in cropGeometry, so a triple pointing past the vertices
                // is neither counted here nor kept there.
                if (a < world.size() && b < world.size() && c < world.size())
                    centres.push_back((world[a] + world[b] + world[c]) / 3.0f);
            }
        }
    });
    if (bounds.isEmpty())
        return {};
    const QVector3D size = bounds.size();
    // With bounds from 2 to 10 on x, a centre at x = 4 becomes (4 - 2) / 8 = 0.25.
    for (QVector3D& c : centres)
        c = (c - bounds.lo) / size;
    return centres;
}

std::size_t removedCount(std::span<const QVector3D> centroids, const CropBox& box)
{
    // Runs on every step of a handle drag over up to millions of centres: the six tests are
    // combined without branches so that the loop vectorises (a NaN still fails each test).
    const float lowX = box.min.x(), lowY = box.min.y(), lowZ = box.min.z();
    const float highX = box.max.x(), highY = box.max.y(), highZ = box.max.z();
    std::size_t kept = 0;
    for (const QVector3D& c : centroids) {
        const float x = c.x(), y = c.y(), z = c.z();
        kept += std::size_t((x >= lowX) & (x <= highX) & (y >= lowY) & (y <= highY) & (z >= lowZ) & (z <= highZ));
    }
    // Counting the kept centres and subtracting puts those with a NaN component among the removed:
    // 10 centres with 7 inside give 3.
    return centroids.size() - kept;
}

// Works in three steps: choose triangles and mark their vertices, number the marked vertices
// afresh, then copy sources and indices under the new numbers. The input geometry is only read.
// `localPositions` must be that geometry's own positions, since their count is the limit for its
// indices and the row count asked of its other sources.
std::optional<CutGeometry> cropGeometry(const scene::Geometry& geometry, std::span<const float> localPositions,
                                        const QMatrix4x4& worldTransform, const QVector3D& boxMin,
                                        const QVector3D& boxMax)
{
    const std::vector<QVector3D> world = worldPositions(localPositions, worldTransform);
    const std::size_t vertexCount = world.size();

    // Remembers the element's place in the original list, which is needed to find its material
    // once other elements have dropped out.
    struct KeptElement {
        std::size_t index;
        std::vector<std::uint32_t> indices;
    };
    std::vector<KeptElement> kept;
    std::vector<bool> used(vertexCount, false);
    std::int64_t triangles = 0;
    for (std::size_t e = 0; e < geometry.elements.size(); ++e) {
        const auto indices = triangleIndices(geometry.elements[e]);
        if (!indices)
            continue;
        KeptElement element{e, {}};
        for (std::size_t t = 0; t + 2 < indices->size(); t += 3) {
            const std::uint32_t a = (*indices)[t], b = (*indices)[t + 1], c = (*indices)[t + 2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                continue;
            // Only the centre decides. Corners at x = 0, 3 and 6 have their centre at 3, so a box
            // ending at x = 3 keeps the whole triangle, including the corner at 6.
            if (!inside((world[a] + world[b] + world[c]) / 3.0f, boxMin, boxMax))
                continue;
            element.indices.insert(element.indices.end(), {a, b, c});
            used[a] = used[b] = used[c] = true;
            ++triangles;
        }
        if (!element.indices.empty())
            kept.push_back(std::move(element));
    }
    if (triangles == 0)
        return std::nullopt;

    // New index of a vertex: its place among the used vertices in ascending order.
    std::vector<std::uint32_t> renumbered(vertexCount, 0);
    // The reverse table, from new index to old. If vertices 2, 5 and 7 are used, it holds {2, 5,
    // 7} and renumbered[5] is 1. Unused vertices keep 0 in renumbered, which is never looked up
    // because kept triangles name only used vertices.
    std::vector<std::size_t> usedVertices;
    for (std::size_t v = 0; v < vertexCount; ++v)
        if (used[v]) {
            renumbered[v] = std::uint32_t(usedVertices.size());
            usedVertices.push_back(v);
        }

    auto cut = std::make_shared<scene::Geometry>();
    cut->name = geometry.name;
    for (const GeometrySource& source : geometry.sources) {
        const int components = std::max(source.componentsPerVector, 1);
        const auto rows = source.floatVectors(components);
        // Rows are copied by vertex number below, so a source with fewer vectors than there are
        // positions would be read past its end.
        if (!rows || source.vectorCount < std::int64_t(vertexCount))
            continue;
        std::vector<float> packed;
        packed.reserve(usedVertices.size() * std::size_t(components));
        // Every source is packed in this same order, which keeps normals, texture coordinates and
        // the like aligned with the new indices. For vertex 5 with two components, floats 10 and
        // 11 are copied.
        for (const std::size_t v : usedVertices)
            packed.insert(packed.end(), rows->begin() + std::ptrdiff_t(v * components),
                          rows->begin() + std::ptrdiff_t((v + 1) * components));
        cut->sources.push_back(GeometrySource::fromFloats(source.semantic, packed, components));
    }
    // Materials end up one per kept element. With 2 materials and 3 elements of which 1 and 2
    // survive, the new list holds old materials 1 and 0, drawn by new elements 0 and 1.
    for (KeptElement& element : kept) {
        for (std::uint32_t& index : element.indices)
            index = renumbered[index];
        cut->elements.push_back(GeometryElement::triangles(element.indices));
        // Element i draws with material i modulo the count, so each kept element takes the
        // material it was drawn with before, whatever elements went before it.
        if (!geometry.materials.empty())
            cut->materials.push_back(geometry.materialForElement(element.index));
    }
    return CutGeometry{std::move(cut), triangles};
}

core::Result<CropResult> crop(const core::GenerationJob& job, const QString& sourcePath, const QVector3D& keepMin,
                              const QVector3D& keepMax, const QDateTime& createdAt)
{
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    auto scene = loadScene(sourcePath);
    if (!scene)
        return makeError(CropError::loadFailed);

    // Carries a node from the measuring pass to the cutting pass, so its positions are decoded
    // once. The node pointers stay valid because only geometry pointers change in between.
    struct Part {
        Node* node;
        std::optional<std::vector<float>> positions;
    };
    std::vector<Part> parts;
    Bounds bounds;
    scene->rootNode().forEach([&](Node& node) {
        if (!node.geometry)
            return;
        Part part{&node, positionsOf(*node.geometry)};
        if (part.positions)
            for (const QVector3D& p : worldPositions(*part.positions, node.worldTransform()))
                bounds.extend(p);
        parts.push_back(std::move(part));
    });
    if (parts.empty() || bounds.isEmpty())
        return makeError(CropError::loadFailed);

    // Turns fractions into world coordinates, per axis: with bounds from -2 to 6, a keepMin of
    // 0.25 gives 0.25 * 8 - 2 = 0.
    const QVector3D extent = bounds.hi - bounds.lo;
    const QVector3D boxMin = keepMin * extent + bounds.lo;
    const QVector3D boxMax = keepMax * extent + bounds.lo;

    std::int64_t keptTriangles = 0;
    for (Part& part : parts) {
        if (!part.positions)
            continue; // a geometry without readable positions stays as it was
        // The cut is a new geometry assigned to this node alone, so nodes sharing one geometry are
        // each cut by their own world transform.
        auto cut = cropGeometry(*part.node->geometry, *part.positions, part.node->worldTransform(), boxMin, boxMax);
        if (cut) {
            part.node->geometry = std::move(cut->geometry);
            keptTriangles += cut->triangles;
        } else {
            part.node->geometry = nullptr; // the node itself stays in the scene graph
        }
    }
    // Geometries left as they were add nothing to this count, so they alone do not make a crop
    // succeed.
    if (keptTriangles == 0)
        return makeError(CropError::empty);

    QString reason;
    const auto folderName = ModelVersions::createNumberedFolder(job.jobFolderPath, QStringLiteral("edit_"), &reason);
    if (!folderName)
        return fileSystemError(QStringLiteral("The version folder couldn't be created"), reason);
    const QDir folder(QDir(ModelVersions::versionsFolder(job.jobFolderPath)).filePath(*folderName));

    // Cutting opens the surface and exposes the back of the remaining triangles, which
    // single-sided materials would leave invisible. This changes the loaded scene in memory and
    // must come before the write.
    scene->rootNode().forEach([](Node& node) {
        if (!node.geometry)
            return;
        for (const scene::MaterialPtr& material : node.geometry->materials)
            if (material) {
                // Opaque whatever alpha the colour or texture carries.
                material->doubleSided = true;
                material->transparency = 1.0f;
                material->blendMode = scene::Material::BlendMode::replace;
            }
    });
    const QString usdzPath = folder.filePath(QLatin1String(ModelVersions::kModelFileName));
    QFile::remove(usdzPath);
    if (!scene::UsdzWriter::write(*scene, usdzPath))
        return makeError(CropError::writeFailed);

    // Filled in after the USDZ is written, since the new file's size is taken from disk.
    OptimizationMetadata record;
    record.source_model = QFileInfo(sourcePath).fileName();
    record.created_at = OptimizationMetadata::timestamp(createdAt);
    record.preset = *folderName;
    record.quality = QStringLiteral("crop");
    record.texture_size = 0;
    record.preserve_silhouette = false;
    record.original_file_size_bytes = ModelVersions::recordedFileSize(sourcePath);
    record.optimized_file_size_bytes = ModelVersions::recordedFileSize(usdzPath);
    record.original_polygon_count = 0;
    record.optimized_polygon_count = keptTriangles;
    record.tools_used = {QStringLiteral("sculptory-crop")};
    record.warnings = {QStringLiteral("Cropped copy. The model it was cropped from is kept as its own version.")};
    const QString metadataPath = folder.filePath(QLatin1String(ModelVersions::kMetadataFileName));
    if (!record.write(metadataPath, &reason))
        return fileSystemError(QStringLiteral("The version's record couldn't be written"), reason);

    return CropResult{usdzPath, metadataPath, keptTriangles};
}

} // namespace sculptory::mesh::MeshCropper
