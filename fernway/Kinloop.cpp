/*
 * Guards the process-wide configuration with a mutex and hands out copies, so callers use theirs
 * without holding the lock. The address helpers keep no state.
 */
#include "Kinloop.h"

#include <QHostAddress>

#include <mutex>

namespace fernway {

namespace {

std::mutex g_configMutex;
std::optional<KinloopConfig> g_config;

} // namespace

void Kinloop::configure(const KinloopConfig& config)
{
    const std::lock_guard lock(g_configMutex);
    g_config = config;
}

std::optional<KinloopConfig> Kinloop::config()
{
    const std::lock_guard lock(g_configMutex);
    return g_config;
}

QString Kinloop::notConfiguredDescription()
{
    return QStringLiteral("Kinloop.configure(_:) must be called before any other SDK method.");
}

bool isSecureServiceAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QUrl serviceAddress(const QUrl& base, const QString& path)
{
    QUrl address = base;
    // Keeps the base's own path: "/v1" plus "api/public/crash" gives "/v1/api/public/crash".
    // `path` should not begin with a slash.
    QString joined = base.path();
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    joined += path;
    address.setPath(joined);
    return address;
}

} // namespace fernway
