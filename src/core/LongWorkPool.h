#pragma once

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace sculptory::core {

// The threads for long background work: anything that may take more than a moment, such as a
// cutout, a render, an export, an optimised copy, a model being loaded, files being copied or
// removed, an archive, a folder scan, or a wait for an engine or the network.
//
// Not Qt's global pool: Qt's raster painter spreads a large fill over that pool and waits for
// it on the GUI thread, so a long task holding the pool's threads froze the window until the
// task ended. The global pool has as many threads as the process may use cores, one on a
// one-core machine or under a one-core affinity, where a single long task did it.
//
// At least four threads, so that on such a machine short work (a photo being read) does not
// queue behind long work (a clip being rendered); the kernel shares the core between them.
//
// The application waits for the pool as it goes, as it does for Qt's global pool: work still
// running never outlives the application object or meets statics already destroyed.
inline QThreadPool* longWorkPool()
{
    struct Pool : QThreadPool {
        Pool()
        {
            setMaxThreadCount(std::max(QThread::idealThreadCount(), 4));
            qAddPostRoutine([] { longWorkPool()->waitForDone(); });
        }
    };
    static Pool pool;
    return &pool;
}

} // namespace sculptory::core
