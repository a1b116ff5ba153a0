#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>

class QLocalServer;

namespace sculptory::app {

// Carries the arguments of a second start of the application to the instance already
// running, which opens them and comes to the front. The channel is a local socket in the
// user's runtime folder (only the user can reach it); each message is one line of JSON,
// {"cwd": folder, "arguments": [...]}, at most 1 MiB.
class SingleInstanceChannel : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaximumMessageBytes = 1 << 20;

    // The socket beside the instance lock in the runtime folder.
    static QString defaultSocketPath();

    explicit SingleInstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstanceChannel() override;

    // The running instance starts listening (a socket file left by a crashed instance is
    // replaced). False when the socket cannot be created.
    bool listen();
    bool isListening() const;

    // A second instance hands over its arguments. True once the running instance has them.
    bool forward(const QStringList& arguments, const QString& workingDirectory,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

    const QString& socketPath() const { return m_socketPath; }

signals:
    // Arguments from another start, already turned into URLs (files resolved against the
    // sender's working folder). An empty list still asks to come to the front.
    void received(const QList<QUrl>& urls);

private:
    void readConnection();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace sculptory::app
