#pragma once

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace sculptory::core {

// The threads for long background work: a cutout, a clip render, a model export.
//
// Not Qt's global pool: Qt's raster painter spreads a large fill over that pool and waits for
// it on the GUI thread, so a long task holding the pool's threads froze the window until the
// task ended. The global pool has as many threads as the process may use cores, one on a
// one-core machine or under a one-core affinity, where a single cutout or clip render did it.
//
// At least four threads, so that on such a machine short work (a photo being read) does not
// queue behind long work (a clip being rendered); the kernel shares the core between them.
inline QThreadPool* longWorkPool()
{
    struct Pool : QThreadPool {
        Pool() { setMaxThreadCount(std::max(QThread::idealThreadCount(), 4)); }
    };
    static Pool pool;
    return &pool;
}

} // namespace sculptory::core
