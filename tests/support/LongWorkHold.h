#pragma once

#include "core/LongWorkPool.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace sculptory::testing {

// Keeps every thread of the pool for long work busy until released (at the latest when it
// goes), so that work handed to the pool after the hold began waits for as long as a test
// needs, however fast the machine would have done it.
class LongWorkHold {
public:
    LongWorkHold()
    {
        QThreadPool* pool = core::longWorkPool();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([gate = m_gate] { gate->acquire(); });
    }
    ~LongWorkHold() { release(); }
    LongWorkHold(const LongWorkHold&) = delete;
    LongWorkHold& operator=(const LongWorkHold&) = delete;

    void release()
    {
        m_gate->release(m_threads);
        m_threads = 0;
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_threads = 0;
};

} // namespace sculptory::testing
