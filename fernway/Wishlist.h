#pragma once

#include "Kinloop.h"
#include "SessionClient.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The feature wishlist kept on the service: ideas, votes and comments. The SDK has no screen
// for it; a host shows these records itself.
namespace fernway {

enum class WishlistStatus { pending, open, planned, in_progress, done, declined };
enum class WishlistSort { votes, newest }; // "votes", "new"

QString toRaw(WishlistStatus status);
std::optional<WishlistStatus> wishlistStatusFromRaw(const QString& text);
QString displayName(WishlistStatus status); // "Shipped" for done
QString toRaw(WishlistSort sort);
std::optional<WishlistSort> wishlistSortFromRaw(const QString& text);

struct WishlistIdea {
    QString id, title;
    std::optional<QString> body, category;
    WishlistStatus status = WishlistStatus::open;
    qint64 voteCount = 0; // a holder may store a vote's new count here
    qint64 commentCount = 0;
    bool pinned = false;
    QString author;
    QString createdAt; // exactly as the service wrote it
    std::optional<bool> hasVoted;

    friend bool operator==(const WishlistIdea&, const WishlistIdea&) = default;
    static std::optional<WishlistIdea> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

struct WishlistComment {
    QString id, body, author;
    bool isOwner = false, isOfficial = false;
    QString createdAt;

    friend bool operator==(const WishlistComment&, const WishlistComment&) = default;
    static std::optional<WishlistComment> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

template <typename Item>
struct WishlistPage {
    QList<Item> items;
    std::optional<QString> nextCursor;
};

// A wishlist call's failure: the SDK is not configured, or the client's error as it came.
struct WishlistError {
    bool notConfigured = false;
    ClientError client;
    QString description() const { return notConfigured ? Kinloop::notConfiguredDescription() : client.description(); }
};

template <typename T>
using WishlistResult = std::variant<T, WishlistError>;

struct SubmittedIdea {
    WishlistIdea idea;
    bool pending = false;
};

namespace Kinloop {

// This installation's anonymous identity: 32 upper-case hexadecimal digits, made once and
// kept under "com.fernway.wishlist.anonId".
QString wishlistAnonymousId();

// Each blocks its thread until the answer is in: call them off the GUI thread. A non-empty
// `userId` names the user; otherwise the anonymous identity does.
WishlistResult<WishlistPage<WishlistIdea>> wishlistIdeas(std::optional<WishlistStatus> status, WishlistSort sort,
                                                         const std::optional<QString>& cursor, std::optional<int> limit,
                                                         const std::optional<QString>& userId,
                                                         const std::optional<QString>& flowSlug);
WishlistResult<SubmittedIdea> submitWishlistIdea(const QString& title, const std::optional<QString>& body,
                                                 const std::optional<QString>& category, const std::optional<QString>& email,
                                                 const std::optional<QString>& displayName,
                                                 const std::optional<QString>& userId, const std::optional<QString>& flowSlug);
WishlistResult<qint64> voteWishlistIdea(const QString& ideaId, const std::optional<QString>& email,
                                        const std::optional<QString>& userId, const std::optional<QString>& flowSlug);
WishlistResult<qint64> unvoteWishlistIdea(const QString& ideaId, const std::optional<QString>& email,
                                          const std::optional<QString>& userId, const std::optional<QString>& flowSlug);
WishlistResult<WishlistPage<WishlistComment>> wishlistComments(const QString& ideaId, const std::optional<QString>& cursor,
                                                               std::optional<int> limit,
                                                               const std::optional<QString>& flowSlug);
WishlistResult<WishlistComment> postWishlistComment(const QString& ideaId, const QString& body,
                                                    const std::optional<QString>& email,
                                                    const std::optional<QString>& displayName,
                                                    const std::optional<QString>& userId,
                                                    const std::optional<QString>& flowSlug);

} // namespace Kinloop

} // namespace fernway
