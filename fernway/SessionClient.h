#pragma once

#include "Kinloop.h"

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace fernway {

// What a request of the session client can fail with; its description is the sentence a
// host may show.
struct ClientError {
    enum class Kind { http, transport, decode, invalidURL };
    Kind kind = Kind::http;
    int status = -1;             // http
    std::optional<QString> body; // http: the answer as text, absent when it was not UTF-8
    QString detail;              // transport and decode: the underlying reason

    QString description() const;
};

template <typename T>
using ClientResult = std::variant<T, ClientError>;

// The SDK's JSON client for the feedback service: a request to a path under the configured
// base address with the configured time-out, a 2xx status check and the answer parsed as
// JSON. Each call blocks its thread until the answer is in: call it off the GUI thread.
// The base address must be https (plain http only to this machine); otherwise every call
// fails with invalidURL before anything is sent.
class SessionClient {
public:
    using Query = QList<QPair<QString, std::optional<QString>>>; // a name and an optional value

    explicit SessionClient(KinloopConfig config);

    ClientResult<nlohmann::json> getJSON(const QString& path, const Query& query) const;
    ClientResult<nlohmann::json> postJSON(const QString& path, const nlohmann::json& body) const;
    ClientResult<nlohmann::json> sendJSON(const QByteArray& method, const QString& path, const nlohmann::json& body) const;

private:
    ClientResult<nlohmann::json> send(const QByteArray& method, const QUrl& url, const nlohmann::json* body) const;

    KinloopConfig m_config;
};

} // namespace fernway
