#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <functional>

namespace sculptory::storage {

class FileDownloader;

// The one retry rule of every file download (archive parts, hub files, engine packs): a try
// that fails in a way another try may mend is repeated after a growing wait, a bounded
// number of times in a row; a try that moved the file forward starts the count again, so a
// long download over a flaky line is not given up while it advances. A full drive, a bad
// address, a refused answer (404, a wrong size, a redirect loop) and cancellation end at once.
namespace DownloadRetry {

// Waits `seconds` before the next try; returns false when cancelled meanwhile.
using Wait = std::function<bool(double seconds, const CancelToken& cancel)>;
// Told before each wait, with the number of retries so far in the current run of failures.
using RetryNotice = std::function<void(int retry)>;

inline constexpr int kMaxRetries = 4;

// Seconds before the next try after `retryCount` retries: 4, 8, 16, then 30.
double delaySeconds(int retryCount);

// Sleeps in short slices, returning early (false) once `cancel` is set.
bool sleepCancellably(double seconds, const CancelToken& cancel);

// Whether the last failure of `downloader` may go better on another try.
bool isWorthRetrying(const FileDownloader& downloader);

// Runs `downloader` until it succeeds or the rule above ends it; the error is that of the
// last try (the cancellation error once `cancel` is set).
core::Status run(FileDownloader& downloader, const CancelToken& cancel, const Wait& wait = sleepCancellably,
                 const RetryNotice& notice = {});

} // namespace DownloadRetry
} // namespace sculptory::storage
