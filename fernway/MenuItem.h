#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

// Entries of a host's help menu, as plain data: the host shows them and performs the chosen
// one's action itself.
namespace fernway {

struct KinloopMenuItem {
    enum class WebFlow { contact, report, feedback, wishlist, waitlist, linkPage };
    struct Action {
        enum class Kind { wishlist, crash, web, custom, cancel };
        Kind kind = Kind::custom;
        std::optional<WebFlow> webFlow; // web
        std::optional<QString> flowSlug;
        std::function<void()> callback; // custom: runs on the GUI thread
    };

    QUuid id;
    QString title;
    std::optional<QString> subtitle;
    QString systemImage;
    Action action;

    static KinloopMenuItem suggestFeature(const QString& title, const std::optional<QString>& subtitle,
                                          const QString& systemImage, const std::optional<QString>& flowSlug);
    static KinloopMenuItem reportCrash(const QString& title, const std::optional<QString>& subtitle,
                                       const QString& systemImage, const std::optional<QString>& flowSlug);
    static KinloopMenuItem reportBug(const QString& title, const std::optional<QString>& subtitle,
                                     const QString& systemImage, const std::optional<QString>& flowSlug);
    static KinloopMenuItem contact(const QString& title, const std::optional<QString>& subtitle,
                                   const QString& systemImage, const std::optional<QString>& flowSlug);
    static KinloopMenuItem feedback(const QString& title, const std::optional<QString>& subtitle,
                                    const QString& systemImage, const std::optional<QString>& flowSlug);
    static KinloopMenuItem cancelSubscription(const QString& title, const std::optional<QString>& subtitle,
                                              const QString& systemImage);
    static KinloopMenuItem custom(const QString& title, const std::optional<QString>& subtitle, const QString& systemImage,
                                  std::function<void()> action);

    static QString toRaw(WebFlow flow);
    static std::optional<WebFlow> webFlowFromRaw(const QString& text);
};

namespace KinloopSubscriptionManager {
// The store's page where a user manages subscriptions.
QUrl appleSubscriptionsURL();
} // namespace KinloopSubscriptionManager

namespace Kinloop {
// Opens the subscription page in the default browser; needs no configuration.
void presentManageSubscriptions();
} // namespace Kinloop

} // namespace fernway
