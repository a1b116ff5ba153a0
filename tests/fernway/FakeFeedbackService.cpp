/*
 * Accepts loopback connections on a port the system picks and speaks just enough HTTP/1.1 to
 * record a request and answer it. Bytes from each socket gather in m_buffers until the head and
 * the announced body are in; serve() then records the request, looks up the answer set for its
 * path and writes it, at once or after a delay. Apart from a dropped one, each connection closes
 * after its single reply. All of this runs from socket signals, so the thread's event loop must be
 * turning.
 */
#include "FakeFeedbackService.h"

#include <QTcpSocket>
#include <QTimer>

namespace sculptory::testing {

FakeFeedbackService::FakeFeedbackService()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The key is a bare pointer: an entry left behind could pass its old bytes to a
                // later socket at the same address.
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeFeedbackService::~FakeFeedbackService()
{
    // Connections still open (a client that gave up) close with the server, after this
    // object's members are gone: they must not report back here.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

QUrl FakeFeedbackService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_server.serverPort()));
}

void FakeFeedbackService::serve(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
    request.hadQuestionMark = question >= 0;
    request.query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with a Content-Length of 20 waits
    // for 124 bytes. Until then the buffer stays and the next readyRead continues it.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    m_buffers.remove(socket);
    m_requests.append(request);

    // Copied when the request arrives, so a later answer() for this path leaves a delayed reply as
    // it was.
    const FakeAnswer answer = m_answers.value(request.path, FakeAnswer{404, "no such path"});
    auto respond = [socket, answer] {
        using Framing = FakeAnswer::Framing;
        if (answer.framing == Framing::drop) {
            socket->abort();
            return;
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
        for (const auto& [name, value] : answer.headers)
            reply += name + ": " + value + "\r\n";
        if (answer.framing == Framing::length)
            reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (answer.framing == Framing::chunked)
            reply += "Transfer-Encoding: chunked\r\n";
        reply += "Connection: close\r\n\r\n";
        if (answer.framing == Framing::chunked) {
            // Chunks of 7 bytes, with an extension on the first and a trailer at the end.
            for (qsizetype at = 0; at < answer.body.size(); at += 7) {
                const QByteArray chunk = answer.body.mid(at, 7);
                // Sizes are in hexadecimal: a body of 20 bytes goes out as chunks of 7, 7 and 6.
                // An empty body has only the closing zero chunk.
                reply += QByteArray::number(chunk.size(), 16) + (at == 0 ? ";note=first" : "") + "\r\n" + chunk + "\r\n";
            }
            reply += "0\r\nX-Trailer: end\r\n\r\n";
        } else {
            reply += answer.body;
        }
        socket->write(reply);
        socket->disconnectFromHost();
    };
    if (answer.delayMilliseconds > 0)
        QTimer::singleShot(answer.delayMilliseconds, socket, respond);
    else
        respond();
}

} // namespace sculptory::testing
