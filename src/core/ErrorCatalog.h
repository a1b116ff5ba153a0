#pragma once

#include "core/AppError.h"

#include <cstdint>

// Factories for the common user-facing errors; each call makes a new error with a new id.
namespace sculptory::core::ErrorCatalog {

// The drive that holds the workspace is not mounted.
AppError ssdDisconnected(const QString& volumeName);
// The workspace folder at `path` cannot be written.
AppError workspaceNotWritable(const QString& path);
// The workspace drive has too little space to generate.
AppError lowWorkspaceSpace(std::int64_t freeBytes, bool blocking);
// An input image could not be read; `name` is the file's name.
AppError imageUnreadable(const QString& name);
// A preference could not be written to disk; `reason` is the system's account.
AppError preferencesNotSaved(const QString& reason);
// The library's list could not be written ("history.json" in the application's data folder).
AppError libraryNotSaved(const QString& reason);
// The one error an export shows: titled "Export failed", with `explanation` saying what went
// wrong, the advice to check the destination folder, and the follow-ups that reveal the
// outputs and open the logs.
AppError exportFailed(const QString& explanation);

} // namespace sculptory::core::ErrorCatalog
