#pragma once

#include "core/Result.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace sculptory::core {
struct GenerationJob;
}

namespace sculptory::mesh {

// One derived model of a job, kept in `<job folder>/optimized/<folderName>/` with its model
// "model.usdz", its record "optimization.json" (may be missing) and whatever else its
// writer keeps there. Folder names say what made a version: a preset's metadata name
// ("web_app", "ar_usdz", "high_quality"), "simplified_<n>", "edit_<n>" or "retopo_…".
// Folders whose names begin with a dot are temporary and never listed.
struct ModelVersion {
    QString folderName;
    QString title;                      // what the user sees
    QString url;                        // absolute path of the version's model.usdz
    std::optional<std::int64_t> triangles; // from the record; absent without one
    std::optional<std::int64_t> bytes;     // size of model.usdz
    std::optional<QString> quality;        // from the record

    // One line such as "12.3k tris · 4.4 MB · Balanced": the parts that are known, the
    // quality only when it is neither "custom" nor "crop".
    QString detail() const;

    friend bool operator==(const ModelVersion&, const ModelVersion&) = default;
};

namespace ModelVersions {

inline constexpr const char* kModelFileName = "model.usdz";
inline constexpr const char* kMetadataFileName = "optimization.json";

// `<job folder>/optimized`.
QString versionsFolder(const QString& jobFolderPath);

// The title of a version folder: "Retopology (quads)", "Edit (cropped)", "Simplified" by
// prefix, "Web/App", "AR/USDZ", "High Quality" by whole name (case-sensitive), otherwise
// the name itself.
QString title(const QString& folderName);

// The job's versions, newest first by their folders' modification times (equal times keep
// name order). A folder is listed only when it holds model.usdz. Never fails: a missing or
// unreadable area lists nothing; an unreadable record leaves triangles and quality absent.
std::vector<ModelVersion> list(const core::GenerationJob& job);

// Removes the version's whole folder. Fails with the system's reason when it cannot.
core::Status deleteVersion(const ModelVersion& version);

// Numbered versions ("simplified_", "edit_"): the name `prefix` + one more than the largest
// number after `prefix` among the folder names in the versions area (1 when there is
// none). Only reads the folder.
QString nextNumberedName(const QString& jobFolderPath, const QString& prefix);

// Makes a new numbered version folder and returns its name. The folder is created by this
// call alone: when another run took the number first, the next one is tried, so two runs
// never share a folder. Nothing when the folders cannot be made; `errorText` says why.
std::optional<QString> createNumberedFolder(const QString& jobFolderPath, const QString& prefix,
                                            QString* errorText = nullptr);

// The size of a file as version records note it: 0 when it cannot be read.
std::int64_t recordedFileSize(const QString& path);

// The error a tool shows when a version's folder or files cannot be written: `title` ("Crop
// failed"), "<what>: <reason>.", and the advice to check the workspace drive.
core::AppError writeError(const QString& title, const QString& what, const QString& reason);

} // namespace ModelVersions

} // namespace sculptory::mesh
