#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <QString>
#include <QUrl>

#include <algorithm>

#include <functional>
#include <optional>

class QByteArray;

namespace sculptory::storage {

// One HTTP download of an address into a file, resumable across tries and runs.
//
// The file is written under its final name; its length on disk is where a later try
// resumes. A resume asks for the rest with "Range" and sends "If-Range" with the validator
// (strong ETag, else Last-Modified) of the response that began the file, kept beside it in a
// small hidden file while the download is incomplete, so that two revisions of a file are
// never spliced into one: a server that answers with a different validator is read from the
// start. A partial file without a recorded validator is fetched again whole.
//
// Memory stays flat whatever the size: Qt's read buffer is bounded, bytes are written in
// blocks of kWriteBlockBytes, and progress is reported at most every kReportInterval while
// the body streams, plus once at the end.
//
// run() blocks its thread in a local event loop; call it from a worker thread.
class FileDownloader {
public:
    // `stalled`: bytes came slower than the stall floor; `noSpace`: the drive is full.
    enum class Failure { none, badURL, badServerResponse, networkConnectionLost, transport, stalled, file, noSpace, cancelled };

    // (bytes of the file now on disk, including a resumed beginning; the whole file's size or 0)
    using ProgressHandler = std::function<void(qint64 bytesOnDisk, qint64 total)>;

    static constexpr qint64 kWriteBlockBytes = 256 * 1024;
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    static constexpr int kReportIntervalMs = 300;
    static constexpr int kTimeoutMs = 60 * 1000;
    // A body arriving slower than this, averaged over kStallWindowMs, is a stall: the try
    // ends (keeping what came) so that a new connection can do better. At this floor a
    // gigabyte would still take more than five days.
    static constexpr qint64 kStallFloorBytesPerSecond = 2048;
    static constexpr int kStallWindowMs = 60 * 1000;

    FileDownloader(QUrl url, QString destination);

    // The size the whole file should have (0: unknown). A file on disk already this long or
    // longer is not trusted and is fetched again from the start. A server whose file has
    // another size, or a body longer or shorter than it, fails the download (never counted
    // as complete); a longer body is not kept.
    void setExpectedSize(qint64 bytes) { m_expectedSize = bytes; }
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }
    void setCancelToken(const CancelToken& token) { m_cancel = token; }
    // Replaces the stall floor (tests use a short window).
    void setStallFloor(qint64 bytesPerSecond, int windowMs)
    {
        m_stallFloor = bytesPerSecond;
        m_stallWindowMs = windowMs;
    }
    // What a try must add to the file to count as progress: one window's worth at the floor.
    qint64 progressBytes() const { return std::max<qint64>(m_stallFloor * m_stallWindowMs / 1000, 1); }

    // Downloads until the file holds the whole body. A partial file stays on every failure
    // (the bytes received so far are written first), ready for the next try. A partial file
    // that is already complete (the server answers 416 with exactly its length) counts as done.
    // A body whose size neither the server nor setExpectedSize gives is complete only when a
    // chunked body ended with its last chunk; one that ends as the connection closes counts
    // as a lost connection, and the next try asks for the rest.
    core::Status run();

    const QString& destination() const { return m_destination; }
    Failure failure() const { return m_failure; }
    // The HTTP status of the last response (0 when none arrived).
    int httpStatus() const { return m_httpStatus; }
    // The whole file's size as worked out from the last response (0 when unknown).
    qint64 total() const { return m_total; }

    // The whole file's size from a response: the number after the last "/" of Content-Range
    // when positive; else the content length (none below 1), plus the resume offset for 206.
    static std::optional<qint64> contentTotal(const QByteArray& contentRange, qint64 contentLength,
                                              int httpStatus, qint64 resumedFrom);

    // The hidden file that keeps the validator of a partial download.
    static QString validatorPath(const QString& destination);

private:
    // unconfirmed: a chunked body without a size came to an end that Qt called whole, kept
    // with its validator so that the rest can be asked for.
    enum class Attempt { finished, startOver, unconfirmed };
    Attempt attempt(bool mayResume, bool mayConfirm, core::Status& outcome);
    core::Status fail(Failure failure, core::AppError error);

    QUrl m_url;
    QString m_destination;
    qint64 m_expectedSize = 0;
    ProgressHandler m_progress;
    CancelToken m_cancel;
    qint64 m_stallFloor = kStallFloorBytesPerSecond;
    int m_stallWindowMs = kStallWindowMs;
    Failure m_failure = Failure::none;
    int m_httpStatus = 0;
    qint64 m_total = 0;
};

} // namespace sculptory::storage
