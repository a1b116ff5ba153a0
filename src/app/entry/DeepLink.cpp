/*
 * Turns a link into one of two actions, or none. Both overloads end in parse, which takes the
 * scheme separately because QUrl lower-cases it and a web link must match it exactly as written.
 */
#include "app/entry/DeepLink.h"

#include <QStringList>

namespace sculptory::app {

const QSet<QString>& deepLinkWebHosts()
{
    static const QSet<QString> hosts{QStringLiteral("sculptory.app"), QStringLiteral("www.sculptory.app")};
    return hosts;
}

namespace {

std::optional<DeepLink> parse(const QUrl& url, const QString& writtenScheme)
{
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    const bool isWeb = (writtenScheme == QLatin1String("https") || writtenScheme == QLatin1String("http"))
        && !host.isEmpty() && deepLinkWebHosts().contains(host);
    if (!isWeb && url.scheme().toLower() != QLatin1String("sculptory"))
        return std::nullopt;

    const QStringList components = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString action;
    // A custom link's host wins over its path: host "new" with path "/library" gives generate.
    // With no host, or on the web, the first path component decides and the rest is ignored.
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

} // namespace

std::optional<DeepLink> parseDeepLink(const QString& written)
{
    const qsizetype colon = written.indexOf(QLatin1Char(':'));
    // Refuses text without a colon (-1) and text that starts with one (0).
    if (colon <= 0)
        return std::nullopt;
    const QUrl url(written);
    if (!url.isValid())
        return std::nullopt;
    return parse(url, written.left(colon));
}

std::optional<DeepLink> parseDeepLink(const QUrl& url)
{
    return parse(url, url.scheme());
}

} // namespace sculptory::app
