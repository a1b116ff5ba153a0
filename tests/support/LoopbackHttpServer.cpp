/*
 * Runs a Python HTTP server as a child process and talks to it through its first output line and
 * two files. The constructor writes the rules file, starts the script and blocks until it prints
 * its port, so a constructed object has a port to build URLs from. Rule changes rewrite the whole
 * rules file, and requests reads back the log file. Both files live in a temporary folder that the
 * destructor removes after the process has been stopped.
 */
#include "support/LoopbackHttpServer.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace sculptory::testing {

LoopbackHttpServer::LoopbackHttpServer(const QString& root)
{
    QTemporaryDir state(QDir::tempPath() + QStringLiteral("/sculptory-http-XXXXXX"));
    // The folder must outlive this local object, so automatic removal is off and the destructor
    // deletes it.
    state.setAutoRemove(false);
    m_stateDir = state.path();
    m_rulesPath = m_stateDir + QStringLiteral("/rules.json");
    m_logPath = m_stateDir + QStringLiteral("/requests.jsonl");
    writeRules();

    // Debian's interpreter directly: a version-manager shim in front of python3 can take
    // seconds to start on a busy machine.
    const QString debianPython = QStringLiteral("/usr/bin/python3");
    m_process.setProgram(QFileInfo(debianPython).isExecutable() ? debianPython : QStringLiteral("python3"));
    m_process.setArguments({sourcePath(QStringLiteral("tests/support/http_server.py")), QStringLiteral("--root"), root,
                            QStringLiteral("--rules"), m_rulesPath, QStringLiteral("--log"), m_logPath});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(30000))
        throw std::runtime_error("the loopback HTTP server did not start");
    // Output may arrive in pieces, so this waits for a whole line; the 30 seconds apply to each
    // wait, not to the total.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(30000))
            throw std::runtime_error("the loopback HTTP server did not report its port");
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("PORT "))
        throw std::runtime_error("the loopback HTTP server did not report its port");
    // "PORT 8080" gives 8080, as the number begins at index 5.
    m_port = static_cast<quint16>(line.mid(5).toUInt());
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Closing the script's input comes first, and it is killed only if it still runs after 3
    // seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    QDir(m_stateDir).removeRecursively();
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    return QUrl(baseUrl().toString() + path);
}

void LoopbackHttpServer::setRule(const QString& path, const nlohmann::json& rule)
{
    m_rules[path.toStdString()] = rule;
    writeRules();
}

void LoopbackHttpServer::clearRules()
{
    m_rules = nlohmann::json::object();
    writeRules();
}

void LoopbackHttpServer::writeRules() const
{
    // QSaveFile puts the new content in place only on commit, so a reader finds either the old
    // rules or the new ones, not half a file.
    QSaveFile file(m_rulesPath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("could not write the HTTP server rules");
    file.write(QByteArray::fromStdString(m_rules.dump()));
    if (!file.commit())
        throw std::runtime_error("could not write the HTTP server rules");
}

QList<nlohmann::json> LoopbackHttpServer::requests() const
{
    QList<nlohmann::json> entries;
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // Parsing with exceptions off turns a broken line, such as one still being written, into a
        // discarded value that is left out.
        auto entry = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (!entry.is_discarded())
            entries.append(std::move(entry));
    }
    return entries;
}

} // namespace sculptory::testing
