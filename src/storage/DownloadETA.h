#pragma once

#include <chrono>
#include <deque>
#include <optional>

namespace sculptory::storage {

// The remaining-time estimate of one download: the rate over the last 45 seconds of
// progress reports, with no other smoothing.
class DownloadETA {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kWindow{45};
    static constexpr std::chrono::seconds kMinimumSpan{4};
    static constexpr double kMinimumGain = 0.0005;

    // Adds the report of `fraction` (0 to 1) at `now` and returns the seconds left, or none
    // while the window spans less than 4 seconds, gained 0.0005 or less, or the download is
    // at its end.
    std::optional<double> update(double fraction, Clock::time_point now);

    std::size_t sampleCount() const { return m_samples.size(); }

private:
    struct Sample {
        Clock::time_point at;
        double fraction;
    };
    std::deque<Sample> m_samples; // oldest first
};

} // namespace sculptory::storage
