#pragma once

#include "core/Result.h"
#include "mesh/OptimizePreset.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace sculptory::core {
struct GenerationJob;
}

namespace sculptory::generation {

// The model work after a run, each step blocking and called off the GUI thread. `standard()`
// gives the application's converter, turntable bakery and optimiser; tests pass their own.
struct PostProcessing {
    // Writes a USDZ copy of the GLB.
    std::function<core::Status(const QString& glbPath, const QString& usdzPath)> convertToUSDZ;
    // Renders `frames` turntable frames of the model into `folder` as "preview_orbit4_<nn>.png";
    // false when no frame could be drawn.
    std::function<bool(const QString& modelPath, const QString& folder, int frames)> bakeTurntable;
    // Writes a lighter copy of the job's model as a version; gives its USDZ, or none when it
    // wrote none.
    std::function<core::Result<std::optional<QString>>(const core::GenerationJob& job, mesh::OptimizePreset preset,
                                                       mesh::OptimizeStrength strength, const QDateTime& createdAt)>
        optimize;

    static PostProcessing standard();
};

} // namespace sculptory::generation
