#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sculptory::storage {

namespace detail {

struct GuardState {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::atomic<std::int64_t> lastBeat{0}; // steady-clock nanoseconds
    std::atomic<bool> abandoned{false};

    static std::int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// The places (`stallKey`s) where an abandoned call is still stuck in the kernel, with how
// many calls are stuck there.
class StuckPlaces {
public:
    static StuckPlaces& shared()
    {
        static StuckPlaces* const places = new StuckPlaces; // outlives every stuck thread
        return *places;
    }
    bool contains(const std::string& key)
    {
        const std::lock_guard lock(m_mutex);
        return m_counts.count(key) > 0;
    }
    void add(const std::string& key)
    {
        const std::lock_guard lock(m_mutex);
        ++m_counts[key];
    }
    void remove(const std::string& key)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_counts.find(key); it != m_counts.end() && --it->second == 0)
            m_counts.erase(it);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_counts;
};

} // namespace detail

// What long file-system work calls now and then to show it is still moving. `beat()`
// answers false once the caller has given up waiting, so the work can stop early. A
// default heartbeat belongs to no guard and always answers true.
class Heartbeat {
public:
    Heartbeat() = default;
    explicit Heartbeat(std::shared_ptr<detail::GuardState> state) : m_state(std::move(state)) {}

    bool beat() const
    {
        if (!m_state)
            return true;
        m_state->lastBeat.store(detail::GuardState::now(), std::memory_order_relaxed);
        return !m_state->abandoned.load(std::memory_order_relaxed);
    }

private:
    std::shared_ptr<detail::GuardState> m_state;
};

// Runs file-system work that can block without end (a stat on a dead network mount sleeps
// in the kernel and cannot be interrupted) on a thread of its own, and waits for it. The
// wait gives up, answering none, once the work has gone `stallLimit` without finishing or
// beating its heartbeat; a stuck thread is then left behind to end whenever the kernel lets
// it. Long walks stay alive as long as they beat.
//
// `stallKey` names the place the work touches (a drive's or a folder's path). While an
// abandoned call with the same key is still stuck, further calls answer none at once
// instead of leaving one more thread behind each time: a dead drive costs one thread, not
// one per refresh.
template <typename T>
std::optional<T> runGuarded(std::function<T(const Heartbeat&)> work, std::chrono::milliseconds stallLimit,
                            const std::string& stallKey = {})
{
    if (!stallKey.empty() && detail::StuckPlaces::shared().contains(stallKey))
        return std::nullopt;
    auto state = std::make_shared<detail::GuardState>();
    auto result = std::make_shared<std::optional<T>>();
    state->lastBeat.store(detail::GuardState::now());
    std::thread([state, result, stallKey, work = std::move(work)]() {
        T value = work(Heartbeat(state));
        {
            const std::lock_guard lock(state->mutex);
            *result = std::move(value);
            state->finished = true;
            // Marked stuck under this same lock, so the mark is always cleared here.
            if (state->abandoned.load() && !stallKey.empty())
                detail::StuckPlaces::shared().remove(stallKey);
        }
        state->finishedChanged.notify_all();
    }).detach();

    const std::int64_t limit = std::chrono::duration_cast<std::chrono::nanoseconds>(stallLimit).count();
    std::unique_lock lock(state->mutex);
    while (!state->finished) {
        const std::int64_t quietFor = detail::GuardState::now() - state->lastBeat.load();
        if (quietFor >= limit) {
            state->abandoned.store(true);
            if (!stallKey.empty())
                detail::StuckPlaces::shared().add(stallKey);
            return std::nullopt;
        }
        state->finishedChanged.wait_for(lock, std::chrono::nanoseconds(limit - quietFor));
    }
    return std::move(*result);
}

} // namespace sculptory::storage
