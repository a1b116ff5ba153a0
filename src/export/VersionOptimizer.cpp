/*
 * Passes optimisation requests on to the mesh module's optimiser after changing the options. A
 * preview swaps the folder and then goes through optimize, so it takes the same OBJ hook as a
 * normal run.
 */
#include "export/VersionOptimizer.h"

#include "export/ExportLeftovers.h"
#include "export/ObjWriter.h"

namespace sculptory::exporting::VersionOptimizer {

core::Result<mesh::SmartOptimizer::OptimizeResult> optimize(const core::GenerationJob& job,
                                                            mesh::SmartOptimizer::Options options)
{
    // Replaces any objExport the caller had set.
    options.objExport = [](const scene::Scene& scene, const QString& objPath) { return ObjWriter::write(scene, objPath); };
    return mesh::SmartOptimizer::optimize(job, options);
}

QString previewFolderName()
{
    return QString::fromLatin1(ExportLeftovers::kSimplifyWorkPrefix) + QStringLiteral("preview");
}

core::Result<mesh::SmartOptimizer::OptimizeResult> preview(const core::GenerationJob& job,
                                                           mesh::SmartOptimizer::Options options)
{
    // The options came by value, so the caller's own folder setting stays as it was.
    options.folder = mesh::SmartOptimizer::VersionFolder::named(previewFolderName());
    return VersionOptimizer::optimize(job, std::move(options));
}

} // namespace sculptory::exporting::VersionOptimizer
