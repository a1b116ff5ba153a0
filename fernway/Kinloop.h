#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The feedback SDK's facade and its one process-wide configuration. The SDK knows nothing
// of the application that hosts it: the host configures it once, before its first request.
namespace fernway {

struct KinloopConfig {
    QString appSlug;          // the host's identifier on the feedback service
    QUrl baseURL;             // the service's API address; request paths are appended to it
    QString urlScheme;        // the host's own URL scheme, for the service's callback links
    std::optional<QUrl> webBaseURL; // the service's web pages; derived from baseURL when absent
    double requestTimeout = 10.0;   // seconds, on every request the SDK builds

    friend bool operator==(const KinloopConfig&, const KinloopConfig&) = default;
};

namespace Kinloop {

// Stores a copy of `config`, replacing any earlier one. Operations read the configuration
// once when they start, so a request under way keeps the one it began with.
void configure(const KinloopConfig& config);

// The stored configuration, or nothing before the first configure().
std::optional<KinloopConfig> config();

// The text of the one configuration error of the SDK's own operations.
QString notConfiguredDescription();

} // namespace Kinloop

// Whether requests may go to `url`: https anywhere, plain http only to this machine (a
// feedback service in a test). Crash reports carry device data and log excerpts, which must
// not cross a network in clear text.
bool isSecureServiceAddress(const QUrl& url);

// `base` with `path` appended as path components ("api/public/crash" adds three).
QUrl serviceAddress(const QUrl& base, const QString& path);

} // namespace fernway
