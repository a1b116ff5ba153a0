/*
 * Holds the two export preferences in one process-wide object whose single mutex guards each read
 * and write; the two values are locked separately, so reading both is not one atomic step.
 */
#include "core/ExportDestination.h"

namespace sculptory::core {

ExportDestination& ExportDestination::shared()
{
    static ExportDestination destination;
    return destination;
}

bool ExportDestination::askWhereToSave() const
{
    QMutexLocker lock(&m_mutex);
    return m_askWhereToSave;
}

void ExportDestination::setAskWhereToSave(bool ask)
{
    QMutexLocker lock(&m_mutex);
    m_askWhereToSave = ask;
}

std::optional<QString> ExportDestination::customDirectory() const
{
    QMutexLocker lock(&m_mutex);
    // The copy is made before the lock is released.
    return m_customDirectory;
}

void ExportDestination::setCustomDirectory(std::optional<QString> directory)
{
    QMutexLocker lock(&m_mutex);
    m_customDirectory = std::move(directory);
}

} // namespace sculptory::core
