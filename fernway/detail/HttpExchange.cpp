#include "detail/HttpExchange.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

#include <cmath>
#include <memory>

namespace fernway::detail {

namespace {

// One access manager per thread: a manager may only be used on the thread that made it.
QNetworkAccessManager& threadManager()
{
    thread_local std::unique_ptr<QNetworkAccessManager> manager;
    if (!manager) {
        manager = std::make_unique<QNetworkAccessManager>();
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *manager;
}

} // namespace

HttpAnswer exchange(const HttpRequest& request)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    networkRequest.setTransferTimeout(int(std::lround(request.timeoutSeconds * 1000)));
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    // A finished reply may be deleted at once; there may be no event loop left to run a
    // deleteLater() on this thread.
    std::unique_ptr<QNetworkReply> reply(request.body
        ? threadManager().sendCustomRequest(networkRequest, request.method, *request.body)
        : threadManager().sendCustomRequest(networkRequest, request.method));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    HttpAnswer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        answer.status = status.toInt();
        answer.body = reply->readAll();
    } else if (reply->error() != QNetworkReply::NoError) {
        answer.transportError = reply->errorString();
    }
    return answer;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace fernway::detail
