/*
 * Runs posted functions one by one on a single thread, sharing a mutex-guarded queue between the
 * callers and the loop in run.
 */
#include "generation/detail/SerialWorker.h"

namespace sculptory::generation::detail {

SerialWorker::SerialWorker() : m_thread([this] { run(); }) {}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialWorker::post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialWorker::drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_work.empty() && !m_busy; });
}

void SerialWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
        // Stopping ends the loop only once the queue is empty, so the destructor's join waits for
        // work already posted.
        if (m_work.empty()) {
            if (m_stopping)
                return;
            continue;
        }
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        m_busy = true;
        // Running unlocked lets work post more itself; m_busy keeps drain waiting meanwhile.
        lock.unlock();
        work();
        lock.lock();
        m_busy = false;
        if (m_work.empty())
            m_idle.notify_all();
    }
}

} // namespace sculptory::generation::detail
