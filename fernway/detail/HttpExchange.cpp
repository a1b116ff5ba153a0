/*
 * Carries one HTTP request to its answer over a plain or TLS socket, blocking the caller. exchange
 * either hands the request to a replacement transport or loops over sendOnce, with a fresh
 * connection for each redirect it follows. sendOnce spins a local event loop in which socket and
 * timer signals drive an AnswerReader, and that turns the arriving bytes into an Attempt. Failures
 * travel as text in the Attempt and come out as the answer's transportError.
 */
#include "detail/HttpExchange.h"

#include <QEventLoop>
#include <QMutex>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>

#include <cmath>
#include <memory>

namespace fernway::detail {

namespace {

// One request is one connection and one attempt. The SDK speaks HTTP/1.1 itself rather than
// through Qt's network access manager, which sends a request again, unasked, when the server
// drops the connection before answering; a crash report or an idea must never arrive twice.
constexpr int kMaximumRedirects = 10;
constexpr qsizetype kMaximumHeaderBytes = 64 * 1024;
constexpr qsizetype kMaximumBodyBytes = 16 * 1024 * 1024;

// Guards the replaced transport. exchange copies it under the lock and calls the copy after
// releasing it, so a slow transport does not hold up setTransport.
QMutex transportLock;
Transport& replacedTransport()
{
    static Transport transport;
    return transport;
}

// Look at failure first: when it is set, the other fields may still hold part of an answer, since
// the headers are stored before the body is complete.
struct Attempt {
    std::optional<QString> failure;
    int status = -1;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    // Expects the name in lower case. The first of several equal headers wins, and an absent one
    // reads as empty.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
};

QByteArray requestTarget(const QUrl& url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, but the header needs them to set the address apart
    // from the port: ::1 on port 8080 becomes "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestBytes(const HttpRequest& request)
{
    QByteArray bytes = request.method + ' ' + requestTarget(request.url) + " HTTP/1.1\r\n";
    bytes += "Host: " + hostHeader(request.url) + "\r\n";
    for (const auto& [name, value] : request.headers)
        bytes += name + ": " + value + "\r\n";
    // These methods state a length of 0 even without a body, so the server need not guess whether
    // one follows.
    const bool sendsBody = request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    if (sendsBody)
        bytes += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    bytes += "User-Agent: Fernway\r\nConnection: close\r\n\r\n";
    if (request.body)
        bytes += *request.body;
    return bytes;
}

// Reads one HTTP/1.x answer as its bytes arrive. `feed` returns true once the answer is
// complete or has failed; `connectionClosed` says the peer has gone.
class AnswerReader {
public:
    bool feed(const QByteArray& bytes)
    {
        m_buffer += bytes;
        return step();
    }

    // A close is a proper end only for a body without a stated length; the whole buffer is then
    // that body. Otherwise the answer was cut short, and the text tells whether any unread bytes
    // or headers had arrived.
    void connectionClosed()
    {
        if (m_done)
            return;
        if (m_headersRead && m_framing == Framing::untilClose) {
            m_attempt.body = m_buffer;
            m_done = true;
            return;
        }
        fail(m_headersRead || !m_buffer.isEmpty() ? QStringLiteral("The connection closed before the answer was complete.")
                                                  : QStringLiteral("The server closed the connection without answering."));
    }

    void fail(const QString& reason)
    {
        // The first outcome stands: a late time-out or socket error cannot replace an earlier
        // reason or spoil a complete answer.
        if (!m_done)
            m_attempt.failure = reason;
        m_done = true;
    }

    bool done() const { return m_done; }
    Attempt take() { return std::move(m_attempt); }

private:
    enum class Framing { none, length, chunked, untilClose };

    // Parses as far as the buffer allows. readHeaders and readBody return true when another pass
    // is worthwhile and false when they are finished, have failed or need more bytes; m_done tells
    // the last case from the others.
    bool step()
    {
        while (!m_done) {
            if (!m_headersRead) {
                if (!readHeaders())
                    break;
                continue;
            }
            if (!readBody())
                break;
        }
        return m_done;
    }

    bool readHeaders()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaximumHeaderBytes)
                fail(QStringLiteral("The server's answer has too many headers."));
            return false;
        }
        // Splitting at the line feed leaves a carriage return on the lines, which the trimmed()
        // calls below remove.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool numeric = false;
        const int status = statusLine.value(1).toInt(&numeric);
        if (!statusLine.first().startsWith("HTTP/1.") || !numeric || status < 100 || status > 999) {
            fail(QStringLiteral("The server's answer is not HTTP."));
            return false;
        }
        QList<QPair<QByteArray, QByteArray>> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        // m_headersRead is still false here, so step looks for the next header block in what
        // remains of the buffer.
        if (status < 200)
            return true; // an interim answer ("100 Continue"): the real one follows
        m_attempt.status = status;
        m_attempt.headers = std::move(headers);
        m_headersRead = true;
        const QByteArray transfer = m_attempt.header("transfer-encoding").toLower();
        bool lengthKnown = false;
        const qint64 length = m_attempt.header("content-length").toLongLong(&lengthKnown);
        // The order matters: 204 and 304 carry no body whatever their headers say, and chunked
        // outranks a content length. A missing, unreadable or negative length falls through to
        // reading until the close.
        if (status == 204 || status == 304) {
            m_framing = Framing::none;
        } else if (transfer.contains("chunked")) {
            m_framing = Framing::chunked;
        } else if (lengthKnown && length >= 0) {
            m_framing = Framing::length;
            m_remaining = length;
        } else {
            m_framing = Framing::untilClose;
        }
        return true;
    }

    bool readBody()
    {
        switch (m_framing) {
        case Framing::none: m_done = true; return false;
        case Framing::length:
            // Judged by the announced length, before the body is collected.
            if (m_remaining > kMaximumBodyBytes) {
                fail(tooLarge());
                return false;
            }
            if (m_buffer.size() < m_remaining)
                return false;
            m_attempt.body = m_buffer.left(m_remaining);
            m_done = true;
            return false;
        case Framing::untilClose:
            if (m_buffer.size() > kMaximumBodyBytes)
                fail(tooLarge());
            return false;
        case Framing::chunked: return readChunk();
        }
        return false;
    }

    // One chunk: "<size in hex>[;extension]\r\n<bytes>\r\n"; a zero size ends the body after
    // any trailer lines.
    bool readChunk()
    {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n");
        if (lineEnd < 0)
            return false;
        // After the zero-size chunk, lines are trailers and are dropped until an empty one. For
        // "0\r\n\r\n" the first pass removes the size line, and the second finds lineEnd 0 and
        // finishes.
        if (m_trailers) {
            m_buffer.remove(0, lineEnd + 2);
            if (lineEnd == 0)
                m_done = true;
            return !m_done;
        }
        bool valid = false;
        const qint64 size = m_buffer.left(lineEnd).split(';').first().trimmed().toLongLong(&valid, 16);
        if (!valid || size < 0) {
            fail(QStringLiteral("The server's answer is not valid HTTP."));
            return false;
        }
        if (size == 0) {
            m_buffer.remove(0, lineEnd + 2);
            m_attempt.body = m_chunks;
            m_trailers = true;
            return true;
        }
        if (m_chunks.size() + size > kMaximumBodyBytes) {
            fail(tooLarge());
            return false;
        }
        // Nothing is consumed until the whole chunk is there, so the next feed can parse the same
        // size line again. For "5\r\nhello\r\n" lineEnd is 1 and 1 + 2 + 5 + 2 = 10 bytes are
        // needed; five are copied from offset 3 and ten removed.
        if (m_buffer.size() < lineEnd + 2 + size + 2)
            return false;
        m_chunks += m_buffer.mid(lineEnd + 2, size);
        m_buffer.remove(0, lineEnd + 2 + size + 2);
        return true;
    }

    static QString tooLarge() { return QStringLiteral("The server's answer is larger than 16 MB."); }

    QByteArray m_buffer;
    QByteArray m_chunks;
    Attempt m_attempt;
    Framing m_framing = Framing::none;
    qint64 m_remaining = 0;
    bool m_headersRead = false;
    bool m_trailers = false;
    bool m_done = false;
};

// Sends `request` once, on a connection of its own, and reads the answer.
Attempt sendOnce(const HttpRequest& request)
{
    const bool secure = request.url.scheme() == QLatin1String("https");
    if (!secure && request.url.scheme() != QLatin1String("http"))
        return {QStringLiteral("Only web addresses can be reached."), -1, {}, {}};
    std::unique_ptr<QTcpSocket> socket = secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    AnswerReader reader;
    QEventLoop loop;
    QTimer idle; // the time-out counts from the last bytes that moved either way
    idle.setSingleShot(true);
    idle.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    // 0.25 seconds becomes 250 ms. A result of zero or less leaves the timer off, so no time-out
    // applies.
    const int timeout = int(std::lround(request.timeoutSeconds * 1000));
    const auto active = [&] {
        if (timeout > 0)
            idle.start(timeout);
    };
    const auto finish = [&] {
        idle.stop();
        loop.quit();
    };
    const QByteArray bytes = requestBytes(request);
    const auto sendRequest = [&] {
        active();
        socket->write(bytes);
    };
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        reader.fail(QStringLiteral("The request timed out."));
        finish();
    });
    QObject::connect(socket.get(), &QAbstractSocket::bytesWritten, &loop, active);
    QObject::connect(socket.get(), &QIODevice::readyRead, &loop, [&] {
        active();
        if (reader.feed(socket->readAll()))
            finish();
    });
    // The last bytes can still sit in the socket when the close is reported, so they are read
    // before the reader is told.
    QObject::connect(socket.get(), &QAbstractSocket::disconnected, &loop, [&] {
        reader.feed(socket->readAll());
        reader.connectionClosed();
        finish();
    });
    // A peer's close also arrives as an error, though it may be the normal end of an answer, so it
    // is handled as in disconnected. Both signals may fire for one close; the second finds the
    // reader done.
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            reader.feed(socket->readAll());
            reader.connectionClosed();
        } else {
            reader.fail(socket->errorString());
        }
        finish();
    });

    active();
    const quint16 port = quint16(request.url.port(secure ? 443 : 80));
    if (secure) {
        auto* tls = static_cast<QSslSocket*>(socket.get());
        // Waits for encrypted rather than connected, so that the request is written only after the
        // TLS handshake.
        QObject::connect(tls, &QSslSocket::encrypted, &loop, sendRequest);
        tls->connectToHostEncrypted(request.url.host(), port);
    } else {
        QObject::connect(socket.get(), &QAbstractSocket::connected, &loop, sendRequest);
        socket->connectToHost(request.url.host(), port);
    }
    // A failure signalled during the connect call has already called quit(), which does nothing to
    // a loop not yet running; exec() would then wait with no signal left to end it.
    if (!reader.done())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Cuts the handlers off first, because abort() can itself emit disconnected.
    socket->disconnect(&loop);
    socket->abort();
    // Covers a loop ended by something other than finish, such as the thread being told to quit.
    if (!reader.done())
        reader.fail(QStringLiteral("The request ended without an answer."));
    return reader.take();
}

} // namespace

void setTransport(Transport transport)
{
    const QMutexLocker locker(&transportLock);
    replacedTransport() = std::move(transport);
}

HttpAnswer exchange(const HttpRequest& request)
{
    Transport transport;
    {
        const QMutexLocker locker(&transportLock);
        transport = replacedTransport();
    }
    // A replacement's answer is returned as it is; redirects are not followed for it.
    if (transport)
        return transport(request);
    HttpRequest current = request;
    for (int redirects = 0;; ++redirects) {
        Attempt attempt = sendOnce(current);
        HttpAnswer answer;
        if (attempt.failure) {
            answer.transportError = attempt.failure;
            return answer;
        }
        const int status = attempt.status;
        const QByteArray location = attempt.header("location");
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!redirect || location.isEmpty()) {
            answer.status = status;
            answer.body = std::move(attempt.body);
            return answer;
        }
        // Followed as browsers do, but never from https to plain http.
        const QUrl next = current.url.resolved(QUrl::fromEncoded(location));
        // Tested once a further redirect has arrived, so ten are followed and the eleventh is the
        // error.
        if (redirects == kMaximumRedirects) {
            answer.transportError = QStringLiteral("The server redirected too many times.");
            return answer;
        }
        if (!next.isValid() || (current.url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))) {
            answer.transportError = QStringLiteral("The server redirected to an address that is less safe.");
            return answer;
        }
        // These cases go on as a GET without a body, and Content-Type leaves with the body it
        // described. 307 and 308 repeat the method and body.
        if (status == 303 || ((status == 301 || status == 302) && current.method == "POST")) {
            current.method = "GET";
            current.body.reset();
            current.headers.removeIf([](const auto& header) { return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
        }
        current.url = next;
    }
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a later
    // call. The conversion runs when the result becomes a QString, so hasError() is meaningful
    // only after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace fernway::detail
