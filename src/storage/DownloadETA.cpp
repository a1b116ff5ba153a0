/*
 * Estimates the remaining seconds from the gain between the oldest and newest report in a sliding
 * window.
 */
#include "storage/DownloadETA.h"

namespace sculptory::storage {

std::optional<double> DownloadETA::update(double fraction, Clock::time_point now)
{
    m_samples.push_back({now, fraction});
    // The sample just added has age zero, so front() stays valid after the loop.
    while (!m_samples.empty() && now - m_samples.front().at > kWindow)
        m_samples.pop_front();
    const Sample& oldest = m_samples.front();
    const double elapsed = std::chrono::duration<double>(now - oldest.at).count();
    const double gained = fraction - oldest.fraction;
    if (elapsed < std::chrono::duration<double>(kMinimumSpan).count() || gained <= kMinimumGain || 1 - fraction <= 0)
        return std::nullopt;
    // Going from 0.2 to 0.3 in 10 seconds leaves 0.7 / 0.01 = 70 seconds.
    return (1 - fraction) / (gained / elapsed);
}

} // namespace sculptory::storage
