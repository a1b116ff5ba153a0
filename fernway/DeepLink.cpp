/*
 * Turns a callback link's text into a typed action plus its raw query items, or rejects it. parse
 * checks the scheme, host and path first, then decodes the query and picks the action from the
 * "type" item. Kinloop::deepLink adds the configured scheme, and handleDeepLink passes a parsed
 * link on to the host's callback.
 */
#include "DeepLink.h"

#include "Kinloop.h"

namespace fernway {

namespace {

QueryItems queryItems(const QUrl& url)
{
    QueryItems items;
    if (!url.hasQuery())
        return items;
    // The query is split while still encoded, so an escaped "&" or "=" stays inside its value:
    // "topic=a%26b+c" gives the item "topic" with "a&b c".
    for (const QString& part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        const auto decode = [](const QString& text) {
            // "+" becomes a space before percent-decoding; the other way round, "%2B" would end up
            // as a space too.
            return QUrl::fromPercentEncoding(QString(text).replace(QLatin1Char('+'), QLatin1Char(' ')).toLatin1());
        };
        // Only the first "=" separates, so "a=b=c" has the value "b=c". "flag" has no value,
        // whereas "flag=" has an empty one.
        if (equals < 0)
            items.append({decode(part), std::nullopt});
        else
            items.append({decode(part.left(equals)), decode(part.mid(equals + 1))});
    }
    return items;
}

// The value of the first item named `name`; absent without such an item or without a value.
std::optional<QString> first(const QueryItems& items, const char* name)
{
    for (const auto& [key, value] : items) {
        if (key == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<KinloopDeepLink> KinloopDeepLinkHandler::parse(const QString& link, const std::optional<QString>& expectedScheme)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (expectedScheme && (url.scheme().isEmpty() || url.scheme().toLower() != expectedScheme->toLower()))
        return std::nullopt;
    // The host is compared as written: QUrl would lower-case it.
    const qsizetype authority = link.indexOf(QLatin1String("://"));
    // The eight characters include the slash, so "kinloop.x/" and "kinloop:80/" fail as well as
    // "Kinloop/".
    if (authority < 0 || QStringView(link).mid(authority + 3, 8) != QLatin1String("kinloop/"))
        return std::nullopt;
    if (url.path() != QLatin1String("/action"))
        return std::nullopt;

    const QueryItems items = queryItems(url);
    // The first "type" item counts, even if a later one differs; a bare "type" without "=" is
    // rejected like a missing one.
    const std::optional<QString> type = first(items, "type");
    if (!type)
        return std::nullopt;
    // An unrecognised type is not an error: the action keeps Kind::none and the link is still
    // returned, with its items for the host to inspect.
    KinloopAction action;
    using Kind = KinloopAction::Kind;
    if (*type == QLatin1String("return_to_app")) {
        action.kind = Kind::returnToApp;
    } else if (*type == QLatin1String("open_premium")) {
        action.kind = Kind::openPremium;
        action.paywallId = first(items, "paywall_id");
    } else if (*type == QLatin1String("open_support")) {
        action.kind = Kind::openSupport;
        action.topic = first(items, "topic");
        action.message = first(items, "message");
    } else if (*type == QLatin1String("open_feature") || *type == QLatin1String("open_offer")) {
        const bool feature = *type == QLatin1String("open_feature");
        // Both types share this branch because they differ only in the item's name. The id is
        // mandatory here, unlike paywall_id or topic, which may be absent.
        const std::optional<QString> id = first(items, feature ? "feature_id" : "offer_id");
        if (!id || id->isEmpty())
            return std::nullopt;
        action.kind = feature ? Kind::openFeature : Kind::openOffer;
        action.id = *id;
    } else if (*type == QLatin1String("manage_subscription")) {
        action.kind = Kind::manageSubscription;
    } else if (*type == QLatin1String("external_url")) {
        const std::optional<QString> text = first(items, "url");
        // `text` may be absent at this point, so an empty string stands in until the test below
        // rejects it.
        const QUrl target(text.value_or(QString()), QUrl::StrictMode);
        if (!text || !target.isValid() || text->isEmpty())
            return std::nullopt;
        action.kind = Kind::externalURL;
        action.url = target;
    } else if (*type == QLatin1String("onboarding_complete")) {
        action.kind = Kind::onboardingComplete;
        action.claimToken = first(items, "claim_token");
    }
    return KinloopDeepLink{action, first(items, "session_id"), items};
}

std::optional<KinloopDeepLink> Kinloop::deepLink(const QString& url)
{
    const std::optional<KinloopConfig> config = Kinloop::config();
    return KinloopDeepLinkHandler::parse(url, config ? std::optional<QString>(config->urlScheme) : std::nullopt);
}

bool Kinloop::handleDeepLink(const QString& url, const std::function<void(const KinloopDeepLink&)>& onAction)
{
    const std::optional<KinloopDeepLink> link = deepLink(url);
    if (!link)
        return false;
    // Runs before the return, so the host's work is finished when the caller sees true. `onAction`
    // must hold a function, as calling an empty std::function throws.
    onAction(*link);
    return true;
}

} // namespace fernway
