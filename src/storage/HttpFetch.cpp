#include "storage/HttpFetch.h"

#include "storage/DownloadErrors.h"
#include "storage/detail/NetworkWait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace sculptory::storage::HttpFetch {

namespace {

// Whether `error` says the exchange itself broke off (the connection closed, the server went
// quiet, a malformed chunk). Qt reports an error status too as an error; that is an answer here.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError)
           || error == QNetworkReply::ProtocolFailure;
}

} // namespace

core::Result<Response> get(const QUrl& url, const CancelToken& cancel, qint64 maxBytes)
{
    if (!detail::isHttpAddress(url))
        return DownloadErrors::badURL(url.toString());
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(detail::downloadRequest(url)));
    reply->setReadBufferSize(0);
    Response response;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        response.body += reply->readAll();
        if (response.body.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (!detail::waitForReply(reply.get(), cancel))
        return DownloadErrors::cancelled();
    if (tooLarge)
        return DownloadErrors::transport(url, QStringLiteral("the answer is larger than expected"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return DownloadErrors::transport(url, detail::replyFailure(*reply));
    response.status = status.toInt();
    response.body += reply->readAll();
    // A body cut short is no answer: read as it stands, a listing would fail as unreadable,
    // which sends the person looking at the wrong thing. Qt flags a chunked body that stops
    // early; one of a declared length that stops early is caught by its count.
    bool declared = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
    if (declared && length != response.body.size()) {
        const QString cut = QStringLiteral("the connection closed after %1 of the %2 bytes the server announced");
        return DownloadErrors::transport(url, cut.arg(response.body.size()).arg(length));
    }
    if (isTransportFailure(reply->error()))
        return DownloadErrors::transport(url, detail::replyFailure(*reply));
    return response;
}

core::Result<std::optional<qint64>> contentLength(const QUrl& url, const CancelToken& cancel)
{
    if (!detail::isHttpAddress(url))
        return DownloadErrors::badURL(url.toString());
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.head(detail::downloadRequest(url)));
    if (!detail::waitForReply(reply.get(), cancel))
        return DownloadErrors::cancelled();
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return DownloadErrors::transport(url, detail::replyFailure(*reply));
    bool ok = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (!ok || length < 1)
        return std::optional<qint64>();
    return std::optional<qint64>(length);
}

} // namespace sculptory::storage::HttpFetch
