#include "engines/BackendMigration.h"

namespace sculptory::engines {

QString BackendMigration::resolve(const QString& stored, bool debugMode, const QStringList& available)
{
    const QString fallback = QStringLiteral("trellis2-mlx");
    if (stored == QLatin1String("trellis2") && !debugMode)
        return fallback;
    // No backend of this application is the mock one, so its id is always replaced.
    if (stored == QLatin1String("mock") && (!debugMode || !available.contains(stored)))
        return fallback;
    if (available.contains(stored))
        return stored;
    return fallback;
}

} // namespace sculptory::engines
