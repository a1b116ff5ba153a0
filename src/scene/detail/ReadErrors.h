#pragma once

#include "core/AppError.h"

#include <QString>

// The error every reader of this module returns when a model file cannot be turned into a
// scene. Callers that need their own wording (the exporters, the mesh tools) make their own
// error from the failure and drop this one.
namespace sculptory::scene::detail {

// "“name.glb” can't be read: <reason>." with a suggestion to check the file.
core::AppError unreadableModel(const QString& path, const QString& reason);

} // namespace sculptory::scene::detail
