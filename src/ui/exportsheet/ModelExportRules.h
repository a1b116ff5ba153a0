#pragma once

#include "core/GenerationJob.h"
#include "core/MeshStats.h"
#include "core/PreferenceEnums.h"
#include "export/ExportFormat.h"
#include "mesh/OptimizePreset.h"

#include <QString>
#include <QVector3D>

#include <array>
#include <optional>
#include <utility>

// The pure rules of the model export section (the Custom destination): format cards, the
// typed triangle target, the optimisation signature and the texts of the footer.
namespace sculptory::ui::ModelExportRules {

// The six format cards in order, each with its blurb.
const std::array<std::pair<exporting::ExportFormat, QString>, 6>& formatCards();

// The plain number below 1000, else thousands with one decimal and "k" (12345 → "12.3k").
QString compactCount(std::int64_t count);

// The first card whose format the job can give; none when it can give none.
std::optional<exporting::ExportFormat> recommendedFormat(const core::GenerationJob& job);
// The picked format, else the recommended one, else USDZ.
exporting::ExportFormat currentFormat(std::optional<exporting::ExportFormat> selected, const core::GenerationJob& job);

// The share of the mesh the typed target keeps (0.01 … 1); none for an empty or unreadable
// text, a target below 1, or a job without a triangle count.
std::optional<float> customKeepRatio(const QString& text, const core::GenerationJob& job);
// What is wrong with the typed target; none when it can be used or is empty.
std::optional<QString> triangleTargetProblem(const QString& text, const core::GenerationJob& job);
QString defaultTargetPlaceholder(const core::GenerationJob& job, mesh::OptimizeStrength strength);
// "webApp|safe|0.25": preset, strength and typed ratio ("-" without one).
QString settingsSignature(mesh::OptimizePreset preset, mesh::OptimizeStrength strength, std::optional<float> ratio);

// Why the Export button is disabled; none when it is not.
std::optional<QString> disabledReason(std::optional<exporting::ExportFormat> selected, const core::GenerationJob& job);
// The export carries no texture: geometry only, or a format without one (STL, PLY, 3MF).
bool exportUntextured(bool geometryOnly, exporting::ExportFormat format);
// The export is rebuilt as a watertight solid (STL, 3MF).
bool currentSolidifies(exporting::ExportFormat format);

// The summary of the mesh the viewer shows: the optimised copy's figures while it is shown,
// else the job's own mesh summary, else the preset's title.
QString statLine(const core::GenerationJob& job, const std::optional<core::MeshStats>& shownCopy = std::nullopt);
// The optimise result's sizes: "1.1k → 528 tris · 41 KB → 22 KB".
QString optimizeResultLine(std::int64_t beforeTriangles, std::int64_t afterTriangles, std::int64_t beforeBytes,
                           std::int64_t afterBytes);
// "Saves as", with the print-ready triangle count once it is known.
QString previewTitle(std::optional<std::int64_t> printPreviewTriangles);
QString printDetailCaption(core::PrintQuality quality);
QString presetTitle(mesh::OptimizePreset preset);
QString strengthTitle(mesh::OptimizeStrength strength);
QString exportTitle(bool optimize, exporting::ExportFormat format);

// The camera watch behind the export thumbnail: a new picture once the camera has moved
// (about 2° or 2 % of its distance) and then held still for one tick.
class OrbitWatch {
public:
    void start(std::optional<QVector3D> direction, std::optional<float> distance);
    // One tick with the camera now; true when the thumbnail should be rendered again.
    bool tick(std::optional<QVector3D> direction, std::optional<float> distance);

private:
    std::optional<QVector3D> m_direction;
    std::optional<float> m_distance;
    bool m_moved = false;
};

} // namespace sculptory::ui::ModelExportRules
