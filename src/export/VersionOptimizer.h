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

// Where a preview is written: a hidden folder of the job's versions area, which the version
// list leaves out and the start-up sweep of export work folders removes.
QString previewFolderName();

// The same optimisation as a preview: written into the preview folder whatever
// `options.folder` says, so that the job's own optimised copies ("web_app", …) and their
// records stay as they are until the user applies or exports one.
core::Result<mesh::SmartOptimizer::OptimizeResult> preview(const core::GenerationJob& job,
                                                           mesh::SmartOptimizer::Options options);

} // namespace sculptory::exporting::VersionOptimizer
