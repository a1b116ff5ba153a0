#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

// Splits the work of a mesh kernel over the processor's cores: [0, count) in `parts`
// contiguous ranges (see rangeCount), one per thread, each handed to `work(begin, end, part)` (`part` numbers the
// ranges from 0, for per-range results). The ranges depend only on `count` and the number of
// parts, and every caller writes only what its own range owns (or merges per-range results
// in range order), so the result never depends on how the threads were scheduled. The
// calling thread works on the first range itself; the call returns when every range is done.
namespace sculptory::mesh::detail {

// At most this many ranges when not 0 (tests set it, to show that a kernel's result does not
// depend on how many cores share its work).
inline std::atomic<std::size_t> rangeLimit = 0;

class ScopedRangeLimit {
public:
    explicit ScopedRangeLimit(std::size_t most) : m_previous(rangeLimit.exchange(most)) {}
    ~ScopedRangeLimit() { rangeLimit = m_previous; }
    ScopedRangeLimit(const ScopedRangeLimit&) = delete;
    ScopedRangeLimit& operator=(const ScopedRangeLimit&) = delete;

private:
    std::size_t m_previous;
};

// How many ranges work of `count` items is split into: one per core, no more than the items
// allow at `smallest` items a range (so that small grids run on the calling thread alone).
inline std::size_t rangeCount(std::size_t count, std::size_t smallest = 1)
{
    const std::size_t limit = rangeLimit.load();
    const std::size_t cores = limit > 0 ? limit : std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / std::max<std::size_t>(smallest, 1), 1, cores);
}

template <typename Work>
void forEachRange(std::size_t count, std::size_t parts, Work&& work)
{
    parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(count, 1));
    const auto bounds = [&](std::size_t part) { return count * part / parts; };
    // A range that throws (out of memory for its scratch space) ends only itself; the first
    // exception is thrown again here once every range is done.
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](std::size_t part) {
        try {
            work(bounds(part), bounds(part + 1), part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    // Ranges whose thread cannot be started (the system is short of them) run here.
    std::vector<std::thread> threads;
    std::size_t part = 1;
    try {
        threads.reserve(parts - 1);
        for (; part < parts; ++part)
            threads.emplace_back(run, part);
    } catch (const std::exception&) {
    }
    run(0);
    for (; part < parts; ++part)
        run(part);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// For passes whose items change only themselves but read the items next to them (a layer of
// a grid reads the layers above and below): [0, count) in twice as many ranges, the even
// ranges run at once and then the odd ones, so that no range is read while a neighbour
// writes to it. `work(begin, end, range)` as above, `range` below 2 × parts; a pass whose
// reads of a neighbour do not depend on whether that neighbour has had its turn gives the
// same result as one run in order.
template <typename Work>
void forEachRangeAlternating(std::size_t count, std::size_t parts, Work&& work)
{
    const std::size_t ranges = std::clamp<std::size_t>(2 * parts, 1, std::max<std::size_t>(count, 1));
    const auto bounds = [&](std::size_t range) { return count * range / ranges; };
    for (std::size_t parity = 0; parity < 2; ++parity) {
        const std::size_t turns = (ranges + 1 - parity) / 2;
        forEachRange(turns, turns, [&](std::size_t first, std::size_t last, std::size_t) {
            for (std::size_t turn = first; turn < last; ++turn) {
                const std::size_t range = 2 * turn + parity;
                work(bounds(range), bounds(range + 1), range);
            }
        });
    }
}

} // namespace sculptory::mesh::detail
