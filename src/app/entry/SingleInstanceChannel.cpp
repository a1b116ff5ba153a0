/*
 * Passes the arguments of a second start to the running instance over a local socket. The sender's
 * `forward` writes one line of JSON and waits for "ok"; on the other side `listen` accepts
 * connections, acknowledges each line and emits `received` with the arguments as URLs. `forward`
 * blocks its caller until its timeout at most, whereas the receiving side runs from signals and
 * needs an event loop.
 */
#include "app/entry/SingleInstanceChannel.h"

#include "app/entry/OpenedUrls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace sculptory::app {

QString SingleInstanceChannel::defaultSocketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Sculptory.socket");
}

SingleInstanceChannel::SingleInstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstanceChannel::~SingleInstanceChannel() = default;

bool SingleInstanceChannel::listen()
{
    // A repeated call creates no second server; it reports the state of the first.
    if (m_server)
        return m_server->isListening();
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    m_server = new QLocalServer(this);
    // The access option applies when the socket is created, so it has to be set before `listen`.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the holder of the instance lock listens, so a socket file here is a leftover.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // Checked before looking for a line end, so a sender that never finishes its line
                // cannot make the buffer grow without limit.
                if (socket->bytesAvailable() > kMaximumMessageBytes) {
                    socket->abort();
                    return;
                }
                // A message may arrive in pieces; the rest triggers `readyRead` again.
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine(kMaximumMessageBytes);
                // The reply confirms that the line arrived, not that it parsed. Malformed JSON
                // becomes an empty object, and `received` is then emitted with an empty list.
                socket->write("ok\n");
                socket->flush();
                const QJsonObject message = QJsonDocument::fromJson(line).object();
                QStringList arguments;
                for (const auto& value : message.value(QStringLiteral("arguments")).toArray())
                    if (value.isString())
                        arguments << value.toString();
                const QString folder = message.value(QStringLiteral("cwd")).toString();
                emit received(urlsFromArguments(arguments, folder.isEmpty() ? QDir::homePath() : folder));
            });
        }
    });
    return true;
}

bool SingleInstanceChannel::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstanceChannel::forward(const QStringList& arguments, const QString& workingDirectory,
                                    std::chrono::milliseconds timeout) const
{
    QElapsedTimer clock;
    clock.start();
    // All the waits share one budget: after 1200 of 3000 ms, the next wait gets 1800. The floor of
    // 1 matters because Qt takes a negative timeout as "wait forever".
    const auto remaining = [&] { return int(qMax<qint64>(1, timeout.count() - clock.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(remaining()))
        return false;
    QJsonObject message;
    message.insert(QStringLiteral("cwd"), workingDirectory);
    message.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    // Compact JSON holds no raw line break, so the added newline marks the end of the message.
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(remaining()))
        return false;
    while (!socket.canReadLine()) {
        if (clock.elapsed() >= timeout.count() || !socket.waitForReadyRead(remaining()))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

} // namespace sculptory::app

#include "moc_SingleInstanceChannel.cpp"
