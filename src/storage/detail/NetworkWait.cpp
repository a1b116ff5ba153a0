/*
 * Prepares download requests, checks addresses, and makes an asynchronous reply look blocking to
 * its caller. A caller waits with `waitForReply` first and asks `replyFailure` for a reason only
 * when that returned true, since a cancelled reply would otherwise be described as a time-out.
 */
#include "storage/detail/NetworkWait.h"

#include "storage/FileDownloader.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

namespace sculptory::storage::detail {

QNetworkRequest downloadRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(FileDownloader::kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Sculptory"));
    return request;
}

bool isHttpAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

QString replyFailure(const QNetworkReply& reply)
{
    // Our own aborts (a cancel, an answer too large) are told apart before this is asked.
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("the server stopped answering for %1 seconds").arg(FileDownloader::kTimeoutMs / 1000);
    return reply.errorString();
}

bool waitForReply(QNetworkReply* reply, const CancelToken& cancel)
{
    // A reply that is already finished will not emit `finished` again, so entering the loop for it
    // would never end.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer poll;
        // `abort` makes the reply emit `finished`, which quits the loop; cancelling therefore
        // needs no exit of its own.
        QObject::connect(&poll, &QTimer::timeout, reply, [&] {
            if (cancel.isCancelled())
                reply->abort();
        });
        poll.start(kCancelPollMs);
        if (!reply->isFinished())
            loop.exec();
    }
    // The token decides, not the reply: a cancel set just as the reply completes still returns
    // false.
    return !cancel.isCancelled();
}

} // namespace sculptory::storage::detail
