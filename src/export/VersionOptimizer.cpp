#include "export/VersionOptimizer.h"

#include "export/ObjWriter.h"

namespace sculptory::exporting::VersionOptimizer {

core::Result<mesh::SmartOptimizer::OptimizeResult> optimize(const core::GenerationJob& job,
                                                            mesh::SmartOptimizer::Options options)
{
    options.objExport = [](const scene::Scene& scene, const QString& objPath) { return ObjWriter::write(scene, objPath); };
    return mesh::SmartOptimizer::optimize(job, options);
}

} // namespace sculptory::exporting::VersionOptimizer
