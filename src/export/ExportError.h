#pragma once

#include "core/AppError.h"
#include "core/ErrorCatalog.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace sculptory::exporting {

// The one error an export shows the user ("Export failed" with the explanation given).
using core::ErrorCatalog::exportFailed;

// Writes an exported file whole or not at all (a temporary file in the same folder renamed
// over the target), so an existing file is replaced only by a complete new one. Fails with
// an "Export failed" error that names the file and the system's reason.
core::Status writeExportFile(const QString& path, const QByteArray& bytes);

} // namespace sculptory::exporting
