#include "app/entry/DeepLink.h"

#include <QStringList>

namespace sculptory::app {

const QSet<QString>& deepLinkWebHosts()
{
    static const QSet<QString> hosts{QStringLiteral("sculptory.app"), QStringLiteral("www.sculptory.app")};
    return hosts;
}

std::optional<DeepLink> parseDeepLink(const QUrl& url)
{
    // A parsed URL's scheme is already lower case, so "HTTPS" counts as "https" here.
    const QString writtenScheme = url.scheme();
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    const bool isWeb = (writtenScheme == QLatin1String("https") || writtenScheme == QLatin1String("http"))
        && !host.isEmpty() && deepLinkWebHosts().contains(host);
    if (!isWeb && url.scheme().toLower() != QLatin1String("sculptory"))
        return std::nullopt;

    const QStringList components = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString action;
    if (!isWeb && !host.isEmpty())
        action = host;
    else if (!components.isEmpty())
        action = components.constFirst().toLower();

    if (action == QLatin1String("library"))
        return DeepLink::library;
    if (action == QLatin1String("new") || action == QLatin1String("generate"))
        return DeepLink::generate;
    return std::nullopt;
}

} // namespace sculptory::app
