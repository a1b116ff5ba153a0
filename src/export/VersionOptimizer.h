#pragma once

#include "mesh/SmartOptimizer.h"

// The smart optimiser as the application runs it: with this module's OBJ writer, so that
// the web and high-quality versions also get "model.obj" with its material library and PNG
// textures beside their "model.usdz". The optimiser itself lives in the mesh module, which
// cannot reach the format writers.
namespace sculptory::exporting::VersionOptimizer {

// `SmartOptimizer::optimize` with `options.objExport` set to the OBJ writer.
core::Result<mesh::SmartOptimizer::OptimizeResult> optimize(const core::GenerationJob& job,
                                                            mesh::SmartOptimizer::Options options);

} // namespace sculptory::exporting::VersionOptimizer
