/*
 * Builds help menu entries as plain values and converts web flows to and from their text names.
 * The factories differ in the action they attach and pass through `make`, which adds the identity.
 * Nothing is run when an entry is made; the action only describes what was chosen.
 */
#include "MenuItem.h"

#include <QDesktopServices>

namespace fernway {

namespace {

// Each call draws a new random id, so two entries with identical texts still differ, and an entry
// built again does not keep its earlier id.
KinloopMenuItem make(const QString& title, const std::optional<QString>& subtitle, const QString& systemImage,
                     KinloopMenuItem::Action action)
{
    return KinloopMenuItem{QUuid::createUuid(), title, subtitle, systemImage, std::move(action)};
}

KinloopMenuItem::Action webAction(KinloopMenuItem::WebFlow flow, const std::optional<QString>& flowSlug)
{
    return {KinloopMenuItem::Action::Kind::web, flow, flowSlug, {}};
}

} // namespace

KinloopMenuItem KinloopMenuItem::suggestFeature(const QString& title, const std::optional<QString>& subtitle,
                                                const QString& systemImage, const std::optional<QString>& flowSlug)
{
    // Uses the wishlist action kind, not the web kind with WebFlow::wishlist, so `webFlow` stays
    // empty and a host has to branch on `kind` first.
    return make(title, subtitle, systemImage, {Action::Kind::wishlist, std::nullopt, flowSlug, {}});
}

KinloopMenuItem KinloopMenuItem::reportCrash(const QString& title, const std::optional<QString>& subtitle,
                                             const QString& systemImage, const std::optional<QString>& flowSlug)
{
    return make(title, subtitle, systemImage, {Action::Kind::crash, std::nullopt, flowSlug, {}});
}

KinloopMenuItem KinloopMenuItem::reportBug(const QString& title, const std::optional<QString>& subtitle,
                                           const QString& systemImage, const std::optional<QString>& flowSlug)
{
    // Bug reports are a web action, while crash reports have a kind of their own.
    return make(title, subtitle, systemImage, webAction(WebFlow::report, flowSlug));
}

KinloopMenuItem KinloopMenuItem::contact(const QString& title, const std::optional<QString>& subtitle,
                                         const QString& systemImage, const std::optional<QString>& flowSlug)
{
    return make(title, subtitle, systemImage, webAction(WebFlow::contact, flowSlug));
}

KinloopMenuItem KinloopMenuItem::feedback(const QString& title, const std::optional<QString>& subtitle,
                                          const QString& systemImage, const std::optional<QString>& flowSlug)
{
    return make(title, subtitle, systemImage, webAction(WebFlow::feedback, flowSlug));
}

KinloopMenuItem KinloopMenuItem::cancelSubscription(const QString& title, const std::optional<QString>& subtitle,
                                                    const QString& systemImage)
{
    return make(title, subtitle, systemImage, {Action::Kind::cancel, std::nullopt, std::nullopt, {}});
}

KinloopMenuItem KinloopMenuItem::custom(const QString& title, const std::optional<QString>& subtitle,
                                        const QString& systemImage, std::function<void()> action)
{
    // The only factory that fills `callback`; the others leave it empty, so it may be called only
    // after checking the kind.
    return make(title, subtitle, systemImage, {Action::Kind::custom, std::nullopt, std::nullopt, std::move(action)});
}

QString KinloopMenuItem::toRaw(WebFlow flow)
{
    switch (flow) {
    case WebFlow::contact: return QStringLiteral("contact");
    case WebFlow::report: return QStringLiteral("report");
    case WebFlow::feedback: return QStringLiteral("feedback");
    case WebFlow::wishlist: return QStringLiteral("wishlist");
    case WebFlow::waitlist: return QStringLiteral("waitlist");
    case WebFlow::linkPage: return QStringLiteral("linkPage");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

// Compares against `toRaw`, so the spellings live in one place and the match is exact: "linkPage"
// is found, "linkpage" is not. A new flow must be added to this list as well as to the switch, or
// its text will not convert back.
std::optional<KinloopMenuItem::WebFlow> KinloopMenuItem::webFlowFromRaw(const QString& text)
{
    for (WebFlow flow : {WebFlow::contact, WebFlow::report, WebFlow::feedback, WebFlow::wishlist, WebFlow::waitlist,
                         WebFlow::linkPage}) {
        if (toRaw(flow) == text)
            return flow;
    }
    return std::nullopt;
}

QUrl KinloopSubscriptionManager::appleSubscriptionsURL()
{
    // Built on the first call and kept; callers receive copies.
    static const QUrl url(QStringLiteral("https://apps.apple.com/account/subscriptions"));
    return url;
}

void Kinloop::presentManageSubscriptions()
{
    QDesktopServices::openUrl(KinloopSubscriptionManager::appleSubscriptionsURL());
}

} // namespace fernway
