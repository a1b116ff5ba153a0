#pragma once

#include <atomic>
#include <memory>

namespace sculptory::storage {

// A cancellation flag shared between the code that starts long work and the worker doing
// it. Copies share one flag; the worker polls it between blocks of work.
class CancelToken {
public:
    CancelToken() : m_flag(std::make_shared<std::atomic_bool>(false)) {}

    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

} // namespace sculptory::storage
