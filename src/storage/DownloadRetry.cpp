/*
 * Repeats a download, deciding after each failed try whether it was cancelled, whether that kind
 * of failure can change, and whether the file grew enough to clear the retry count. The downloader
 * holds the failure and HTTP status of its latest run, so they are read before the next one
 * starts. Waits are cut into 50 ms slices so that a cancel is noticed quickly.
 */
#include "storage/DownloadRetry.h"

#include "storage/DownloadErrors.h"
#include "storage/FileDownloader.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sculptory::storage::DownloadRetry {

double delaySeconds(int retryCount)
{
    return std::min(4.0 * std::pow(2.0, retryCount), 30.0);
}

bool sleepCancellably(double seconds, const CancelToken& cancel)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (steady_clock::now() < end) {
        if (cancel.isCancelled())
            return false;
        QThread::msleep(50);
    }
    // Asked once more because a cancel during the last slice lets the loop end by time; zero or
    // negative seconds come straight here.
    return !cancel.isCancelled();
}

bool isWorthRetrying(const FileDownloader& downloader)
{
    using Failure = FileDownloader::Failure;
    switch (downloader.failure()) {
    case Failure::networkConnectionLost:
    case Failure::transport:
    case Failure::stalled:
        return true;
    case Failure::badServerResponse: {
        // A busy or failing server may answer next time; a missing file, a file of the
        // wrong size or a redirect loop will not change.
        const int status = downloader.httpStatus();
        return status >= 500 || status == 408 || status == 429;
    }
    case Failure::none:
    case Failure::badURL:
    case Failure::file:
    case Failure::noSpace:
    case Failure::cancelled:
        return false;
    }
    return false;
}

core::Status run(FileDownloader& downloader, const CancelToken& cancel, const Wait& wait, const RetryNotice& notice)
{
    const auto onDisk = [&] { return QFileInfo(downloader.destination()).size(); };
    int retries = 0;
    for (;;) {
        const qint64 before = onDisk();
        core::Status status = downloader.run();
        if (status)
            return status;
        if (cancel.isCancelled())
            return DownloadErrors::cancelled();
        if (!isWorthRetrying(downloader))
            return status;
        // Growth is measured per try: after two retries, a try that adds at least progressBytes()
        // makes the next wait 4 s instead of 16 s.
        if (onDisk() - before >= downloader.progressBytes())
            retries = 0;
        if (retries == kMaxRetries)
            return status;
        if (notice)
            notice(retries);
        // An empty std::function throws when called, so an empty `wait` falls back to the real
        // sleep.
        if (!(wait ? wait : Wait(sleepCancellably))(delaySeconds(retries), cancel))
            return DownloadErrors::cancelled();
        ++retries;
    }
}

} // namespace sculptory::storage::DownloadRetry
