/*
 * Builds one shared pool of at most four low-priority threads on the first call and returns that
 * same pointer from then on.
 */
#include "storage/detail/FileSystemPool.h"

#include <QThread>
#include <QThreadPool>

namespace sculptory::storage::detail {

QThreadPool* fileSystemPool()
{
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool; // lives as long as the process
        created->setMaxThreadCount(4);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return pool;
}

} // namespace sculptory::storage::detail
