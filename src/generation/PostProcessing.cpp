/*
 * Binds the post-run steps to the application's exporters. Each step is a lambda without captures,
 * so copies of the struct are independent, though every turntable goes through the one shared
 * bakery.
 */
#include "generation/PostProcessing.h"

#include "core/GenerationJob.h"
#include "export/TurntableBakery.h"
#include "export/USDZConverter.h"
#include "export/VersionOptimizer.h"

namespace sculptory::generation {

PostProcessing PostProcessing::standard()
{
    PostProcessing steps;
    steps.convertToUSDZ = [](const QString& glbPath, const QString& usdzPath) {
        return exporting::USDZConverter::convert(glbPath, usdzPath);
    };
    steps.bakeTurntable = [](const QString& modelPath, const QString& folder, int frames) {
        return exporting::TurntableBakery::shared().bake(modelPath, folder, frames);
    };
    steps.optimize = [](const core::GenerationJob& job, mesh::OptimizePreset preset, mesh::OptimizeStrength strength,
                        const QDateTime& createdAt) -> core::Result<std::optional<QString>> {
        mesh::SmartOptimizer::Options options;
        options.preset = preset;
        options.strength = strength;
        options.createdAt = createdAt;
        // An optimiser error is passed on as an error, which keeps it apart from a successful run
        // that has no USDZ path to give.
        auto result = exporting::VersionOptimizer::optimize(job, options);
        if (!result)
            return result.error();
        return result->usdzPath;
    };
    return steps;
}

} // namespace sculptory::generation
