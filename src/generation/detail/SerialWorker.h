#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sculptory::generation::detail {

// One background thread that runs file work in the order it was handed in: appends to a
// job's logs, spool writes, history saves. Order matters for all of them (a later save must
// not be overtaken by an earlier one), so they share one queue per owner instead of a pool.
class SerialWorker {
public:
    SerialWorker();
    // Finishes the work already handed in, then stops.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> work);
    // Blocks until everything posted before the call has run.
    void drain();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

// Runs `function` on `target`'s thread later, unless `target` is gone by then.
template <typename Object, typename Function>
void postTo(Object* target, Function function)
{
    QMetaObject::invokeMethod(
        target, [guard = QPointer<Object>(target), function = std::move(function)]() mutable {
            if (guard)
                function();
        },
        Qt::QueuedConnection);
}

} // namespace sculptory::generation::detail
