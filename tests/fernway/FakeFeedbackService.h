#pragma once

// A stand-in for the maker's feedback service on 127.0.0.1: it records every request
// (method, path, query as sent, headers in order, body) and answers each path as told
// (status, body bytes, a delay). It lives on the test's thread; the SDK's blocking calls
// spin a local event loop on that thread while they wait, which serves it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace sculptory::testing {

struct RecordedRequest {
    QByteArray method;
    QString path;
    QString query; // as sent, without "?"; empty when there was none
    bool hadQuestionMark = false;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    nlohmann::json json() const { return nlohmann::json::parse(body.toStdString(), nullptr, false); }
};

struct FakeAnswer {
    // How the answer is sent: with its length, in chunks, ended by closing the connection,
    // or not at all (the connection drops once the request is in).
    enum class Framing { length, chunked, untilClose, drop };

    int status = 200;
    QByteArray body;
    int delayMilliseconds = 0;
    Framing framing = Framing::length;
    QList<QPair<QByteArray, QByteArray>> headers = {}; // extra headers, such as "Location"
};

class FakeFeedbackService : public QObject {
public:
    FakeFeedbackService();
    ~FakeFeedbackService() override;

    QUrl baseUrl() const;
    void answer(const QString& path, FakeAnswer answer) { m_answers[path] = std::move(answer); }
    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, FakeAnswer> m_answers;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers; // what each connection has sent so far
};

} // namespace sculptory::testing
