#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace fernway::detail {

// One request to the feedback service and what came back.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // added in this order
    std::optional<QByteArray> body;
    double timeoutSeconds = 60;
};

struct HttpAnswer {
    // Set when the transfer itself failed (no connection, time-out): the reason.
    std::optional<QString> transportError;
    int status = -1; // -1 when the answer was not an HTTP answer
    QByteArray body;
};

// Sends `request` and waits for its answer on the calling thread (which needs no running
// event loop of its own; a local one is spun while waiting). Call it off the GUI thread.
// The request goes out once: a connection that drops before the answer is complete is a
// transport error, never a second attempt. Redirects are followed (never from https to
// http); `timeoutSeconds` bounds each wait for bytes to move.
HttpAnswer exchange(const HttpRequest& request);

// Replaces the network for every later `exchange` in the process (tests use it to see the
// requests the SDK builds); an empty function gives the network back.
using Transport = std::function<HttpAnswer(const HttpRequest&)>;
void setTransport(Transport transport);

// `bytes` as UTF-8 text, or nothing when they are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);

} // namespace fernway::detail
