#pragma once

#include "core/AppError.h"

#include <QString>

// The user-facing errors of the workspace's storage services. Each call makes a new error.
namespace sculptory::storage::StorageErrors {

// A folder that may not serve as the workspace, or an item the workspace may not delete;
// `explanation` says why.
core::AppError folderRefused(const QString& explanation);
// The file system refused an operation; `action` is a verb ("delete"), `detail` the
// system's description.
core::AppError fileOperationFailed(const QString& action, const QString& path, const QString& detail);
// The workspace choice could not be written to its configuration file.
core::AppError configNotSaved(const QString& path, const QString& detail);

} // namespace sculptory::storage::StorageErrors
