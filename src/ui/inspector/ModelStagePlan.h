#pragma once

#include "core/GenerationJob.h"
#include "mesh/ModelVersions.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sculptory::ui::ModelStagePlan {

// One simplify choice of the export sheet: the share of triangles kept and what it yields.
struct SimplifyTarget {
    float keepRatio = 0;
    std::int64_t triangles = 0;
    friend bool operator==(const SimplifyTarget&, const SimplifyTarget&) = default;
};

// One row of the Shape tab's version list: "v1" is the job's own model (no path).
struct VersionRow {
    QString label;
    QString title;
    QString detail;
    std::optional<QString> path;
    friend bool operator==(const VersionRow&, const VersionRow&) = default;
};

struct InfoRow {
    QString key;
    QString value;
    friend bool operator==(const InfoRow&, const InfoRow&) = default;
};
using InfoRows = std::vector<InfoRow>;

// Keep ratios 0.5, 0.25 and 0.1, dropping any that would leave fewer than 500 triangles.
std::vector<SimplifyTarget> simplifyTargets(std::int64_t triangles);

// The facts of a job, in display order.
InfoRows infoRows(const core::GenerationJob& job, const std::optional<QString>& engineName, bool usesPreset,
                  std::int64_t photoCount);

// The saved versions (newest first) numbered from v(n+1) down to v2, then the job's own as v1.
std::vector<VersionRow> versionRows(const QString& originalTitle, const QString& originalDetail,
                                    const std::vector<mesh::ModelVersion>& versions);

// The job's name, then one "key: value" line per row; no final line feed.
QString settingsText(const QString& name, const InfoRows& rows);

// When a job was made, for the Info tab's header: the abbreviated date and the shortened time
// of `locale`, without seconds ("Mar 14, 2026 at 9:26 AM" in American English).
QString createdText(const QDateTime& createdAt, const QLocale& locale);

// A short triangle count: "999", "1.2k", "12k".
QString compactCount(std::int64_t count);

// The triangles a simplify at `ratio` keeps, in single precision and truncated.
std::int64_t simplifyResult(std::int64_t triangles, float ratio);

// What the views say about the job's engine, from the catalogue.
struct EngineFacts {
    std::optional<QString> name; // the catalogue name before its first "(", trimmed
    bool usesPreset = true;      // false only for a known engine other than TRELLIS and Photo Scan
    bool known = false;
    bool photoScan = false;
    bool geometryOnly = false;   // an engine that makes models without texture
    QString tagline;
    QString pickerIcon;
};
EngineFacts engineFacts(const core::GenerationJob& job);

// The catalogue name cut before its first "(" and trimmed.
QString shortEngineName(const QString& catalogueName);

// 1 plus the "view_*.png" files of the job folder (case-sensitive); 1 when it cannot be listed.
std::int64_t photoCount(const QString& jobFolderPath);

// "12 tris" below 1,000, else "12k tris" (whole thousands), as the library's cards write it.
QString triangleText(std::int64_t count);

} // namespace sculptory::ui::ModelStagePlan
