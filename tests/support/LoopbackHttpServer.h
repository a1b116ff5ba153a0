#pragma once

#include <nlohmann/json.hpp>

#include <QList>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace sculptory::testing {

// A local HTTP server on 127.0.0.1 for tests that download: it serves the files of a folder
// with and without byte ranges, and can be told per path to fail, drip slowly or drop the
// connection (see tests/support/http_server.py for the rules). Stopped with the object.
class LoopbackHttpServer {
public:
    // Serves `root`. Throws std::runtime_error when the server does not come up.
    explicit LoopbackHttpServer(const QString& root);
    ~LoopbackHttpServer();

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    quint16 port() const { return m_port; }
    QUrl baseUrl() const;                 // http://127.0.0.1:<port>
    QUrl url(const QString& path) const;  // path begins with "/"

    // Sets how `path` (or "*" for all paths) is answered from the next request on.
    void setRule(const QString& path, const nlohmann::json& rule);
    void clearRules();

    // The requests received so far, oldest first: {"method", "path", "query", "headers"}.
    QList<nlohmann::json> requests() const;

private:
    void writeRules() const;

    QProcess m_process;
    QString m_stateDir;
    QString m_rulesPath;
    QString m_logPath;
    nlohmann::json m_rules = nlohmann::json::object();
    quint16 m_port = 0;
};

} // namespace sculptory::testing
