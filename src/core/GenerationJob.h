#pragma once

#include "core/GenerationEnums.h"
#include "core/IsoDateTime.h"
#include "core/MeshStats.h"
#include "core/OutputMode.h"

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace sculptory::core {

// The record of one generation or one imported model, as the history keeps it. Paths are
// absolute file-system paths. Two jobs are equal when every field is.
struct GenerationJob {
    QString id;
    QString name;
    QDateTime createdAt;
    GenerationPreset preset = GenerationPreset::balanced;
    std::uint32_t seed = 0;
    JobStatus status = JobStatus::running;
    QString backendID;
    std::optional<double> runtimeSeconds;
    QString jobFolderPath;
    std::optional<QString> inputImagePath;
    std::optional<QString> preparedImagePath;
    std::optional<QString> glbPath;
    std::optional<QString> usdzPath;
    std::optional<QString> previewImagePath;
    std::optional<QString> errorMessage;
    std::optional<MeshStats> meshStats;
    std::optional<OutputMode> outputMode;
    std::optional<QString> optimizedModelPath;
    std::optional<QString> generatorID;
    std::optional<bool> imported; // true for an imported model; absent for generated jobs

    // A new id "job-yyyyMMdd-HHmmss-xxxx" for a run started at `date` (local time), with four
    // random lower-case hexadecimal characters. When `isTaken` is given, ids it reports as
    // taken (an id in the history, an existing job folder) are drawn again.
    static QString makeID(const QDateTime& date, const std::function<bool(const QString&)>& isTaken = {});

    // The file that stands for the job's model: the first of the optimised copy, the USDZ
    // and the GLB whose file exists now; none when no file is there.
    std::optional<QString> displayModelURL() const;

    // Whether the model holds its colour per vertex instead of in a texture image, as a
    // Photo Scan's does.
    bool hasVertexColours() const;

    // Dates are written as ISO-8601 in UTC with whole seconds; absent fields are left out.
    nlohmann::json toJson() const;
    // No value when a required key is missing, a value has the wrong kind or an
    // enumeration text is no raw value. `fraction` says whether a creation date with a
    // fraction of a second reads (as its whole second) or fails the record.
    // A key added here is read in GenerationJobList.cpp as well.
    static std::optional<GenerationJob> fromJson(const nlohmann::json& json,
                                                 SecondFraction fraction = SecondFraction::refused);

    friend bool operator==(const GenerationJob&, const GenerationJob&) = default;
};

} // namespace sculptory::core
