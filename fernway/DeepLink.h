#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Callback links from the service's web pages into the host:
// <scheme>://kinloop/action?type=…&session_id=…. The SDK only parses them; the host decides
// what each action does.
namespace fernway {

struct KinloopAction {
    enum class Kind { openPremium, openSupport, openFeature, openOffer, externalURL, onboardingComplete, returnToApp,
                      manageSubscription, none };
    Kind kind = Kind::none;
    std::optional<QString> paywallId;            // openPremium
    std::optional<QString> topic, message;       // openSupport
    QString id;                                  // openFeature, openOffer: never empty
    QUrl url;                                    // externalURL
    std::optional<QString> claimToken;           // onboardingComplete

    friend bool operator==(const KinloopAction&, const KinloopAction&) = default;
};

using QueryItems = QList<QPair<QString, std::optional<QString>>>; // name, value (absent without "=")

struct KinloopDeepLink {
    KinloopAction action;
    std::optional<QString> sessionId;
    QueryItems rawQueryItems; // every item of the link, in order

    friend bool operator==(const KinloopDeepLink&, const KinloopDeepLink&) = default;
};

namespace KinloopDeepLinkHandler {
// The link as a value, or nothing when it is not a callback link (of `expectedScheme`, when
// given, compared without regard to case; host "kinloop" and path "/action" exactly as
// written, which is why the link is taken as text).
std::optional<KinloopDeepLink> parse(const QString& link, const std::optional<QString>& expectedScheme);
} // namespace KinloopDeepLinkHandler

namespace Kinloop {
// parse() with the configured URL scheme (no scheme check while the SDK is unconfigured).
std::optional<KinloopDeepLink> deepLink(const QString& url);
// Calls `onAction` once, on this thread, when `url` parses; true when it did.
bool handleDeepLink(const QString& url, const std::function<void(const KinloopDeepLink&)>& onAction);
} // namespace Kinloop

} // namespace fernway
