#include "storage/FileDownloader.h"

#include "core/AtomicFile.h"
#include "storage/DownloadErrors.h"
#include "storage/detail/NetworkWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cerrno>
#include <memory>

namespace sculptory::storage {

using core::Status;

namespace {

// The number after the last "/" of a Content-Range value, when it is a positive integer.
std::optional<qint64> wholeLengthOf(const QByteArray& contentRange)
{
    const qsizetype slash = contentRange.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 value = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

// The first byte of a "bytes a-b/T" Content-Range value, or -1.
qint64 rangeStartOf(const QByteArray& contentRange)
{
    QByteArray value = contentRange.trimmed();
    if (!value.startsWith("bytes "))
        return -1;
    value = value.mid(6);
    const qsizetype dash = value.indexOf('-');
    bool ok = false;
    const qint64 start = dash < 0 ? -1 : value.left(dash).trimmed().toLongLong(&ok);
    return ok ? start : -1;
}

// What identifies this revision of the file: a strong ETag, else the modification date.
// Weak ETags may not be used with If-Range.
QByteArray validatorOf(const QNetworkReply& reply)
{
    const QByteArray etag = reply.rawHeader("ETag").trimmed();
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return reply.rawHeader("Last-Modified").trimmed();
}

bool isChunked(const QNetworkReply& reply)
{
    return reply.rawHeader("Transfer-Encoding").toLower().contains("chunked");
}

QByteArray readValidator(const QString& destination)
{
    QFile file(FileDownloader::validatorPath(destination));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096).trimmed();
}

// Why a write failed: a full drive (or quota) is said as such and is not worth retrying.
bool isOutOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

void forgetPartialFile(const QString& destination)
{
    QFile::remove(destination);
    QFile::remove(FileDownloader::validatorPath(destination));
}

} // namespace

FileDownloader::FileDownloader(QUrl url, QString destination)
    : m_url(std::move(url)), m_destination(std::move(destination))
{
}

QString FileDownloader::validatorPath(const QString& destination)
{
    const QFileInfo info(destination);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".download-validator");
}

std::optional<qint64> FileDownloader::contentTotal(const QByteArray& contentRange, qint64 contentLength,
                                                   int httpStatus, qint64 resumedFrom)
{
    if (const auto whole = wholeLengthOf(contentRange))
        return whole;
    if (contentLength < 1)
        return std::nullopt;
    return httpStatus == 206 ? resumedFrom + contentLength : contentLength;
}

Status FileDownloader::fail(Failure failure, core::AppError error)
{
    m_failure = failure;
    return error;
}

Status FileDownloader::run()
{
    m_failure = Failure::none;
    m_httpStatus = 0;
    m_total = 0;
    if (!detail::isHttpAddress(m_url))
        return fail(Failure::badURL, DownloadErrors::badURL(m_url.toString()));
    // A chunked body without a size that Qt called whole is confirmed by asking for what
    // follows it: Qt also calls a body whole when the connection closes between two of its
    // chunks at the wrong moment. The answer is "nothing" (416 with the same size), the rest,
    // or, from a server that cannot send parts, the whole file again.
    // A server that answers a resume with another revision is asked once more for the
    // whole file; that second try never resumes, so it cannot ask to start over again.
    Status outcome = core::Done{};
    Attempt result = attempt(true, true, outcome);
    if (result == Attempt::unconfirmed)
        result = attempt(true, false, outcome);
    if (result != Attempt::startOver)
        return outcome;
    attempt(false, false, outcome);
    return outcome;
}

FileDownloader::Attempt FileDownloader::attempt(bool mayResume, bool mayConfirm, Status& outcome)
{
    qint64 onDisk = 0;
    if (const QFileInfo info(m_destination); info.exists())
        onDisk = info.size();
    // A beginning is trusted only when it is shorter than the whole file and its validator
    // is known; otherwise the whole body is asked for, and the old bytes are replaced once
    // it arrives (an error answer leaves them as they were).
    QByteArray validator;
    if (onDisk > 0 && mayResume && !(m_expectedSize > 0 && onDisk >= m_expectedSize))
        validator = readValidator(m_destination);
    const bool resuming = !validator.isEmpty();

    QNetworkRequest request = detail::downloadRequest(m_url);
    if (resuming) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(onDisk) + '-');
        request.setRawHeader("If-Range", validator);
    }
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    reply->setReadBufferSize(kReadBufferBytes);

    QEventLoop loop;
    QFile file(m_destination);
    QByteArray buffer;
    buffer.reserve(kWriteBlockBytes + kReadBufferBytes);
    qint64 written = 0;
    qint64 arrived = 0; // body bytes of this try
    bool headersSeen = false;
    bool settled = false;
    bool startOver = false;
    bool unconfirmed = false;
    QElapsedTimer sinceReport;

    const auto settle = [&](Status status) {
        outcome = std::move(status);
        settled = true;
        // The reply is deleted when the loop ends, which closes a transfer still running.
        loop.quit();
    };
    const auto report = [&](bool force) {
        if (!m_progress)
            return;
        if (force || !sinceReport.isValid() || sinceReport.elapsed() > kReportIntervalMs) {
            m_progress(written, m_total);
            sinceReport.start();
        }
    };
    const auto flush = [&]() {
        if (buffer.isEmpty() || !file.isOpen())
            return true;
        errno = 0;
        if (file.write(buffer) != buffer.size()) {
            if (isOutOfSpace(errno))
                settle(fail(Failure::noSpace, DownloadErrors::noSpace(m_destination)));
            else
                settle(fail(Failure::file, DownloadErrors::fileError(QStringLiteral("write"), m_destination, file.errorString())));
            return false;
        }
        written += buffer.size();
        buffer.resize(0); // keeps the allocation for the next block
        return true;
    };
    const auto cancelNow = [&]() {
        flush();
        if (!settled)
            settle(fail(Failure::cancelled, DownloadErrors::cancelled()));
    };

    // More bytes than the file holds: what came is not that file.
    const auto refuseOversized = [&](qint64 received) {
        buffer.clear();
        file.close();
        forgetPartialFile(m_destination);
        settle(fail(Failure::badServerResponse, DownloadErrors::sizeMismatch(m_url, m_total, received)));
    };

    // Looks at the status line and headers once, before the first body byte is kept.
    // Returns false when the download ends here.
    const auto acceptResponse = [&]() {
        headersSeen = true;
        m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray contentRange = reply->rawHeader("Content-Range");
        if (resuming && m_httpStatus == 416) {
            // Nothing left to send: the file is complete when it is exactly as long as the
            // server's file. Anything else cannot be repaired by resuming.
            if (wholeLengthOf(contentRange) == onDisk) {
                m_total = written = onDisk;
                report(true);
                QFile::remove(validatorPath(m_destination));
                settle(core::Done{});
            } else {
                forgetPartialFile(m_destination);
                settle(fail(Failure::badServerResponse, DownloadErrors::badServerResponse(m_url, m_httpStatus)));
            }
            return false;
        }
        if (m_httpStatus != 200 && m_httpStatus != 206) {
            settle(fail(Failure::badServerResponse, DownloadErrors::badServerResponse(m_url, m_httpStatus)));
            return false;
        }
        qint64 offset = 0;
        if (m_httpStatus == 206) {
            const qint64 start = rangeStartOf(contentRange);
            if (resuming && (start != onDisk || validatorOf(*reply) != validator)) {
                startOver = true;
                settle(core::Done{});
                return false;
            }
            if (!resuming && start != 0) {
                settle(fail(Failure::badServerResponse, DownloadErrors::badServerResponse(m_url, m_httpStatus)));
                return false;
            }
            offset = start;
        }
        bool lengthKnown = false;
        const qint64 contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
        m_total = contentTotal(contentRange, lengthKnown ? contentLength : 0, m_httpStatus, offset)
                      .value_or(m_expectedSize > 0 ? m_expectedSize : 0);
        // A file of another size than the one asked for (an error page served with status
        // 200, another revision) is never kept as that file.
        if (m_expectedSize > 0 && m_total != m_expectedSize) {
            if (offset == 0)
                forgetPartialFile(m_destination);
            settle(fail(Failure::badServerResponse, DownloadErrors::sizeMismatch(m_url, m_expectedSize, m_total)));
            return false;
        }
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
                                         | (offset == 0 ? QIODevice::Truncate : QIODevice::Append);
        if (!file.open(mode)) {
            settle(fail(Failure::file, DownloadErrors::fileError(QStringLiteral("open"), m_destination, file.errorString())));
            return false;
        }
        if (offset == 0) {
            const QByteArray fresh = validatorOf(*reply);
            if (fresh.isEmpty())
                QFile::remove(validatorPath(m_destination));
            else
                core::AtomicFile::write(validatorPath(m_destination), fresh);
        }
        written = offset;
        return true;
    };

    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (settled || (!headersSeen && !acceptResponse()))
            return;
        if (m_cancel.isCancelled())
            return cancelNow();
        // Read straight into the write buffer: one copy between Qt and the file.
        const qint64 available = reply->bytesAvailable();
        const qsizetype filled = buffer.size();
        buffer.resize(filled + available);
        buffer.resize(filled + std::max<qint64>(reply->read(buffer.data() + filled, available), 0));
        arrived += buffer.size() - filled;
        if (m_total >= 1 && written + buffer.size() > m_total)
            return refuseOversized(written + buffer.size());
        if (buffer.size() >= kWriteBlockBytes) {
            if (m_cancel.isCancelled())
                return cancelNow();
            if (flush())
                report(false);
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        if (settled)
            return loop.quit();
        // A redirect that went nowhere is said as such, not as the status of the redirect.
        if (reply->error() == QNetworkReply::TooManyRedirectsError)
            return settle(fail(Failure::badServerResponse, DownloadErrors::redirectLoop(m_url)));
        if (!headersSeen && reply->error() == QNetworkReply::ConnectionRefusedError && reply->url() != m_url)
            return settle(fail(Failure::transport, DownloadErrors::redirectRefused(m_url, reply->url())));
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (!headersSeen && answered && !acceptResponse())
            return;
        if (!headersSeen) {
            if (m_cancel.isCancelled())
                return cancelNow();
            return settle(fail(Failure::transport, DownloadErrors::transport(m_url, detail::replyFailure(*reply))));
        }
        buffer += reply->readAll();
        if (m_total >= 1 && written + buffer.size() > m_total)
            return refuseOversized(written + buffer.size());
        if (!flush())
            return;
        report(true);
        if (m_cancel.isCancelled())
            return cancelNow();
        if (m_total >= 1 && written < m_total)
            return settle(fail(Failure::networkConnectionLost, DownloadErrors::connectionLost(m_url)));
        // Without a size, a body is whole only when the server marked its end: the last
        // chunk of a chunked body. A body that just stops when the connection closes cannot
        // be told from a dropped one, so it is kept as a beginning to resume.
        if (m_total < 1 && !(isChunked(*reply) && reply->error() == QNetworkReply::NoError))
            return settle(fail(Failure::networkConnectionLost, DownloadErrors::connectionLost(m_url)));
        if (m_expectedSize > 0 && written != m_expectedSize)
            return settle(fail(Failure::badServerResponse, DownloadErrors::sizeMismatch(m_url, m_expectedSize, written)));
        if (reply->error() != QNetworkReply::NoError)
            return settle(fail(Failure::transport, DownloadErrors::transport(m_url, detail::replyFailure(*reply))));
        // Asking for the rest needs the validator; without one the body is taken as whole.
        if (m_total < 1 && mayConfirm && QFileInfo::exists(validatorPath(m_destination))) {
            unconfirmed = true;
            return settle(core::Done{});
        }
        QFile::remove(validatorPath(m_destination));
        settle(core::Done{});
    });
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (!settled && m_cancel.isCancelled())
            cancelNow();
    });
    cancelPoll.start(detail::kCancelPollMs);

    // A trickle is a stall: what arrived is written and the try ends, to be resumed.
    QElapsedTimer stallWindow;
    stallWindow.start();
    qint64 windowStartBytes = 0;
    QTimer stallCheck;
    QObject::connect(&stallCheck, &QTimer::timeout, &loop, [&] {
        if (settled || stallWindow.elapsed() < m_stallWindowMs)
            return;
        if (arrived - windowStartBytes < m_stallFloor * stallWindow.elapsed() / 1000) {
            flush();
            if (!settled)
                settle(fail(Failure::stalled, DownloadErrors::stalled(m_url, m_stallFloor)));
            return;
        }
        windowStartBytes = arrived;
        stallWindow.start();
    });
    stallCheck.start(std::clamp(m_stallWindowMs / 10, 20, 1000));

    loop.exec();
    file.close();
    return startOver ? Attempt::startOver : unconfirmed ? Attempt::unconfirmed : Attempt::finished;
}

} // namespace sculptory::storage
