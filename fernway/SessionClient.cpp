/*
 * Sends JSON requests to the service and turns each outcome into parsed JSON or a ClientError. The
 * public calls join their path to the base address and end in send, which checks the address, runs
 * the exchange and then judges transport, status and JSON in that order. The object holds just its
 * configuration, which these calls do not change.
 */
#include "SessionClient.h"

#include "detail/HttpExchange.h"

namespace fernway {

QString ClientError::description() const
{
    switch (kind) {
    case Kind::http:
        // The body is filled in last, so percent markers inside it stay as they are.
        return QStringLiteral("Fernway session start failed (%1): %2").arg(status).arg(body.value_or(QStringLiteral("no body")));
    case Kind::transport: return QStringLiteral("Fernway network error: ") + detail;
    case Kind::decode: return QStringLiteral("Fernway response decode error: ") + detail;
    case Kind::invalidURL: return QStringLiteral("Fernway baseURL is not a valid HTTP URL.");
    }
    return {};
}

SessionClient::SessionClient(KinloopConfig config)
    : m_config(std::move(config))
{
}

ClientResult<nlohmann::json> SessionClient::getJSON(const QString& path, const Query& query) const
{
    QUrl url = serviceAddress(m_config.baseURL, path);
    if (!query.isEmpty()) {
        // Items in the given order; one without a value is written as its bare name.
        QString text;
        for (const auto& [name, value] : query) {
            if (!text.isEmpty())
                text += QLatin1Char('&');
            text += QString::fromLatin1(QUrl::toPercentEncoding(name));
            // A present but empty value still gets its equals sign: a = "x y", b without a value
            // and c = "" give "a=x%20y&b&c=".
            if (value)
                text += QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(*value));
        }
        // The text is already percent-encoded, so strict mode takes it without QUrl's tolerant
        // corrections.
        url.setQuery(text, QUrl::StrictMode);
    }
    if (!url.isValid())
        return ClientError{ClientError::Kind::invalidURL, -1, std::nullopt, {}};
    return send("GET", url, nullptr);
}

ClientResult<nlohmann::json> SessionClient::postJSON(const QString& path, const nlohmann::json& body) const
{
    return send("POST", serviceAddress(m_config.baseURL, path), &body);
}

ClientResult<nlohmann::json> SessionClient::sendJSON(const QByteArray& method, const QString& path,
                                                     const nlohmann::json& body) const
{
    return send(method, serviceAddress(m_config.baseURL, path), &body);
}

ClientResult<nlohmann::json> SessionClient::send(const QByteArray& method, const QUrl& url, const nlohmann::json* body) const
{
    // postJSON and sendJSON pass their address on untested, so this check is the one that covers
    // them.
    if (!isSecureServiceAddress(url))
        return ClientError{ClientError::Kind::invalidURL, -1, std::nullopt, {}};

    detail::HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeoutSeconds = m_config.requestTimeout;
    // A null pointer means no body; a pointer to a JSON null is still sent, as the text "null".
    if (body) {
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        request.body = QByteArray::fromStdString(body->dump());
    } else {
        request.headers = {{"Accept", "application/json"}};
    }

    const detail::HttpAnswer answer = detail::exchange(request);
    if (answer.transportError)
        return ClientError{ClientError::Kind::transport, -1, std::nullopt, *answer.transportError};
    if (answer.status < 200 || answer.status > 299)
        return ClientError{ClientError::Kind::http, answer.status, detail::strictUtf8(answer.body), {}};
    // With exceptions switched off, malformed input gives a discarded value instead of a throw. An
    // empty body, as with status 204, also ends as a decode error.
    auto json = nlohmann::json::parse(answer.body.constData(), answer.body.constData() + answer.body.size(), nullptr, false);
    if (json.is_discarded())
        return ClientError{ClientError::Kind::decode, -1, std::nullopt, QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")};
    return json;
}

} // namespace fernway
