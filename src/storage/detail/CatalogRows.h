#pragma once

#include "storage/ModelManifest.h"

#include <QUrl>

namespace sculptory::storage::detail {

// The catalogue's rows in order; licence pages on the hub are formed under `hubBase`.
QList<ModelManifest> catalogRows(const QUrl& hubBase);

} // namespace sculptory::storage::detail
