#pragma once

class QThreadPool;

namespace sculptory::storage::detail {

// The low-priority threads on which storage walks, measures, copies and deletes. Kept apart
// from the global pool because these jobs can wait long on a slow or dead drive, and must
// not hold up the rest of the application's background work while they do.
QThreadPool* fileSystemPool();

} // namespace sculptory::storage::detail
