#pragma once

#include "core/AppError.h"

// The errors of the project, log and diagnostics exports. Each call makes a new error.
namespace sculptory::app::SupportErrors {

// The project archive could not be written; `explanation` is the writer's own.
core::AppError projectExportFailed(const QString& explanation);
// The log archive could not be written to the chosen place.
core::AppError logArchiveNotWritten();
// Any other failure of a log export.
core::AppError logExportFailed(const QString& explanation);
// The diagnostics archive could not be written to the chosen place.
core::AppError reportNotWritten();
// Any other failure of a diagnostics report.
core::AppError reportFailed(const QString& explanation);

} // namespace sculptory::app::SupportErrors
