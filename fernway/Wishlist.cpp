/*
 * Lists, submits, votes on and comments on wishlist ideas through the service's JSON interface.
 * Each request function gives exchange two callables: one builds and sends the request, the other
 * decodes the answer. exchange supplies the configuration and client, and turns each failure into
 * a WishlistError. Calls that speak for someone settle the identity first, falling back to an
 * anonymous one that is kept in FernwayDefaults and shared by later calls.
 */
#include "Wishlist.h"

#include "detail/FernwayDefaults.h"
#include "detail/RecordReader.h"

#include <QUuid>

#include <mutex>

namespace fernway {

namespace {

// Both toRaw and wishlistStatusFromRaw search this table. A status text without a row here makes
// WishlistIdea::fromJson fail, and with it the whole page that holds the idea.
constexpr std::pair<WishlistStatus, const char*> kStatuses[] = {
    {WishlistStatus::pending, "pending"}, {WishlistStatus::open, "open"},   {WishlistStatus::planned, "planned"},
    {WishlistStatus::in_progress, "in_progress"}, {WishlistStatus::done, "done"}, {WishlistStatus::declined, "declined"},
};

// The anonymous identity is stored under this key. If the text changes, the stored identity is no
// longer found and the next call that needs one makes a new one.
constexpr auto kAnonymousIdKey = "com.fernway.wishlist.anonId";

// A required whole number, as nlohmann reads JSON integers.
std::optional<qint64> wholeNumber(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    // The JSON number 12 passes; 12.0 is a floating-point value to nlohmann and is refused, as are
    // "12" and null.
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// Who a request speaks for: a named user, or this installation's anonymous identity.
struct Identity {
    // identity fills exactly one of the two, so a request built from it carries either "userId" or
    // "anonId", not both.
    std::optional<QString> userId;
    std::optional<QString> anonId;
};

// An empty user id counts as none. The anonymous branch may create and store an identity, so
// calling this can have a lasting effect.
Identity identity(const std::optional<QString>& userId)
{
    if (userId && !userId->isEmpty())
        return {userId, std::nullopt};
    return {std::nullopt, Kinloop::wishlistAnonymousId()};
}

void putIfPresent(nlohmann::json& body, const char* key, const std::optional<QString>& value)
{
    // Presence is what counts, not content: an absent email leaves the key out, while an empty one
    // is sent as "".
    if (value)
        body[key] = value->toStdString();
}

void addItem(SessionClient::Query& query, const char* key, const std::optional<QString>& value)
{
    // An absent value must be skipped here, because getJSON would write an item without a value as
    // a bare name.
    if (value)
        query.append({QString::fromLatin1(key), *value});
}

WishlistError configurationError()
{
    WishlistError error;
    // Set apart from the client errors, so that a caller can tell that nothing was sent because
    // there is no configuration.
    error.notConfigured = true;
    return error;
}

WishlistError decodeError()
{
    WishlistError error;
    // Same kind and text as the error SessionClient gives for malformed JSON, so a caller sees no
    // difference between an answer that does not parse and one that lacks an expected key.
    error.client = ClientError{ClientError::Kind::decode, -1, std::nullopt,
                               QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")};
    return error;
}

// Sends through `call` and reads its answer with `read` (nothing: the answer cannot be decoded).
template <typename T, typename Call, typename Read>
WishlistResult<T> exchange(Call call, Read read)
{
    // One copy of the configuration serves the whole request, so the client's base address and the
    // slug that `call` writes belong together even if the configuration is replaced meanwhile.
    const std::optional<KinloopConfig> config = Kinloop::config();
    if (!config)
        return configurationError();
    // The client is a temporary that lives until `call` returns; `call` may use it but must not
    // keep a reference to it.
    const ClientResult<nlohmann::json> answer = call(SessionClient(*config), *config);
    if (const auto* failure = std::get_if<ClientError>(&answer))
        return WishlistError{false, *failure};
    // The error alternative has returned above, so std::get finds JSON here and cannot throw.
    std::optional<T> value = read(std::get<nlohmann::json>(answer));
    if (!value)
        return decodeError();
    // Returning *value alone would copy, since it is not a local variable itself; the move hands
    // the decoded page or record over.
    return std::move(*value);
}

// Shared by ideas and comments: Item supplies the decoding through its static fromJson, and
// listKey names the array that holds the items.
template <typename Item>
std::optional<WishlistPage<Item>> pageFrom(const nlohmann::json& answer, const char* listKey)
{
    if (!answer.is_object())
        return std::nullopt;
    const auto list = answer.find(listKey);
    // An empty array is a valid page without items, but a missing list is an error.
    if (list == answer.end() || !list->is_array())
        return std::nullopt;
    WishlistPage<Item> page;
    for (const auto& item : *list) {
        std::optional<Item> decoded = Item::fromJson(item);
        if (!decoded)
            return std::nullopt; // one bad item fails the whole page
        page.items << std::move(*decoded);
    }
    detail::RecordReader reader(answer, nullptr);
    page.nextCursor = reader.optionalText("nextCursor");
    // A cursor the reader rejects also fails the page, even though all its items were decoded by
    // then.
    if (!reader.ok())
        return std::nullopt;
    return page;
}

// Shared by vote and unvote, which is possible because "voted" must be a boolean but its value is
// not used: {"ok": true, "voted": false, "voteCount": 4} gives 4.
std::optional<qint64> voteCountFrom(const nlohmann::json& answer)
{
    // Each contains must come before the matching operator[]: on a const nlohmann object, looking
    // up a missing key that way is undefined.
    if (!answer.is_object() || !answer.contains("ok") || !answer["ok"].is_boolean() || !answer.contains("voted")
        || !answer["voted"].is_boolean())
        return std::nullopt;
    return wholeNumber(answer, "voteCount");
}

// Voting and taking a vote back send the same body, so both name the idea and the voter in the
// same way.
nlohmann::json voteBody(const KinloopConfig& config, const QString& ideaId, const std::optional<QString>& email,
                        const Identity& who, const std::optional<QString>& flowSlug)
{
    nlohmann::json body = {{"appSlug", config.appSlug.toStdString()}};
    putIfPresent(body, "flowSlug", flowSlug);
    body["ideaId"] = ideaId.toStdString();
    putIfPresent(body, "userId", who.userId);
    putIfPresent(body, "anonId", who.anonId);
    putIfPresent(body, "email", email);
    return body;
}

} // namespace

QString toRaw(WishlistStatus status)
{
    for (const auto& [value, text] : kStatuses)
        if (value == status)
            return QString::fromLatin1(text);
    return {};
}

std::optional<WishlistStatus> wishlistStatusFromRaw(const QString& text)
{
    for (const auto& [value, raw] : kStatuses)
        if (text == QLatin1String(raw))
            return value;
    return std::nullopt;
}

// These texts are for people and differ from the ones sent: done reads "Shipped" here but "done"
// in toRaw. They cannot be read back with wishlistStatusFromRaw.
QString displayName(WishlistStatus status)
{
    // There is no default label, so a compiler can warn when a new status lacks a case.
    switch (status) {
    case WishlistStatus::pending: return QStringLiteral("Pending");
    case WishlistStatus::open: return QStringLiteral("Open");
    case WishlistStatus::planned: return QStringLiteral("Planned");
    case WishlistStatus::in_progress: return QStringLiteral("In progress");
    case WishlistStatus::done: return QStringLiteral("Shipped");
    case WishlistStatus::declined: return QStringLiteral("Declined");
    }
    return {};
}

QString toRaw(WishlistSort sort)
{
    // The enumerator is called newest because `new` is a C++ keyword; the text sent is still
    // "new".
    return sort == WishlistSort::votes ? QStringLiteral("votes") : QStringLiteral("new");
}

std::optional<WishlistSort> wishlistSortFromRaw(const QString& text)
{
    if (text == QLatin1String("votes"))
        return WishlistSort::votes;
    if (text == QLatin1String("new"))
        return WishlistSort::newest;
    return std::nullopt;
}

// Reads all fields first and judges them together at the end, so a failed read does not stop the
// ones after it.
std::optional<WishlistIdea> WishlistIdea::fromJson(const nlohmann::json& json)
{
    detail::RecordReader reader(json, nullptr);
    WishlistIdea idea;
    idea.id = reader.text("id");
    idea.title = reader.text("title");
    idea.body = reader.optionalText("body");
    idea.category = reader.optionalText("category");
    // Status and counts are judged outside the reader: an unknown status text is still a readable
    // string, so reader.ok() alone would let it through. The check below therefore tests these
    // three separately.
    const std::optional<WishlistStatus> status = wishlistStatusFromRaw(reader.text("status"));
    const std::optional<qint64> votes = json.is_object() ? wholeNumber(json, "voteCount") : std::nullopt;
    const std::optional<qint64> comments = json.is_object() ? wholeNumber(json, "commentCount") : std::nullopt;
    idea.pinned = reader.boolean("pinned");
    idea.author = reader.text("author");
    idea.createdAt = reader.text("createdAt");
    idea.hasVoted = reader.optionalBoolean("hasVoted");
    if (!reader.ok() || !status || !votes || !comments)
        return std::nullopt;
    idea.status = *status;
    idea.voteCount = *votes;
    idea.commentCount = *comments;
    return idea;
}

// Writes the same keys that fromJson reads, so a key renamed on one side must be renamed on the
// other. The creation time remains the text that was received and is not parsed as a date.
nlohmann::json WishlistIdea::toJson() const
{
    nlohmann::json json = {{"id", id.toStdString()}, {"title", title.toStdString()}};
    putIfPresent(json, "body", body);
    putIfPresent(json, "category", category);
    json["status"] = toRaw(status).toStdString();
    json["voteCount"] = voteCount;
    json["commentCount"] = commentCount;
    json["pinned"] = pinned;
    json["author"] = author.toStdString();
    json["createdAt"] = createdAt.toStdString();
    if (hasVoted)
        json["hasVoted"] = *hasVoted;
    return json;
}

std::optional<WishlistComment> WishlistComment::fromJson(const nlohmann::json& json)
{
    detail::RecordReader reader(json, nullptr);
    // The values are matched by position and must follow the member order of WishlistComment.
    // Swapping the two booleans would still compile and silently exchange their meaning.
    WishlistComment comment{reader.text("id"),         reader.text("body"),      reader.text("author"),
                            reader.boolean("isOwner"), reader.boolean("isOfficial"), reader.text("createdAt")};
    if (!reader.ok())
        return std::nullopt;
    return comment;
}

nlohmann::json WishlistComment::toJson() const
{
    // nlohmann makes an object from a braced list when each entry is a pair that starts with a
    // string.
    return {{"id", id.toStdString()},     {"body", body.toStdString()},         {"author", author.toStdString()},
            {"isOwner", isOwner},         {"isOfficial", isOfficial},           {"createdAt", createdAt.toStdString()}};
}

QString Kinloop::wishlistAnonymousId()
{
    // Two first calls at once must not each make an identity of their own.
    static std::mutex creation;
    // The lock is held until the new identity has been stored, so a second thread that waited here
    // finds it and returns the same one. It covers the threads of this process.
    const std::lock_guard lock(creation);
    if (const std::optional<QString> stored = detail::FernwayDefaults::text(kAnonymousIdKey))
        return *stored;
    // A UUID without braces has 36 characters, four of them hyphens; what remains is 32 upper-case
    // hexadecimal digits.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().remove(QLatin1Char('-'));
    detail::FernwayDefaults::setText(kAnonymousIdKey, fresh);
    return fresh;
}

WishlistResult<WishlistPage<WishlistIdea>> Kinloop::wishlistIdeas(std::optional<WishlistStatus> status, WishlistSort sort,
                                                                  const std::optional<QString>& cursor,
                                                                  std::optional<int> limit,
                                                                  const std::optional<QString>& userId,
                                                                  const std::optional<QString>& flowSlug)
{
    // This runs before exchange looks for a configuration, so the anonymous identity may be
    // created even when the call then fails as not configured.
    const Identity who = identity(userId);
    return exchange<WishlistPage<WishlistIdea>>(
        [&](const SessionClient& client, const KinloopConfig& config) {
            // Values go in unencoded, as getJSON does the percent-encoding. With status open,
            // limit 20 and no user, cursor or flow, the query holds appSlug, sort, status=open,
            // limit=20 and anonId, in that order.
            SessionClient::Query query{{QStringLiteral("appSlug"), config.appSlug}, {QStringLiteral("sort"), toRaw(sort)}};
            addItem(query, "flowSlug", flowSlug);
            addItem(query, "status", status ? std::optional<QString>(toRaw(*status)) : std::nullopt);
            addItem(query, "cursor", cursor);
            addItem(query, "limit", limit ? std::optional<QString>(QString::number(*limit)) : std::nullopt);
            addItem(query, "userId", who.userId);
            addItem(query, "anonId", who.anonId);
            return client.getJSON(QStringLiteral("api/public/wishlist/list"), query);
        },
        [](const nlohmann::json& answer) { return pageFrom<WishlistIdea>(answer, "ideas"); });
}

WishlistResult<SubmittedIdea> Kinloop::submitWishlistIdea(const QString& title, const std::optional<QString>& body,
                                                          const std::optional<QString>& category,
                                                          const std::optional<QString>& email,
                                                          const std::optional<QString>& displayName,
                                                          const std::optional<QString>& userId,
                                                          const std::optional<QString>& flowSlug)
{
    const Identity who = identity(userId);
    return exchange<SubmittedIdea>(
        [&](const SessionClient& client, const KinloopConfig& config) {
            nlohmann::json request = {{"appSlug", config.appSlug.toStdString()}};
            putIfPresent(request, "flowSlug", flowSlug);
            request["title"] = title.toStdString();
            putIfPresent(request, "body", body);
            putIfPresent(request, "category", category);
            putIfPresent(request, "email", email);
            // In this function the name means the parameter, which hides the displayName function
            // for statuses.
            putIfPresent(request, "displayName", displayName);
            putIfPresent(request, "userId", who.userId);
            putIfPresent(request, "anonId", who.anonId);
            request["source"] = "sdk";
            return client.postJSON(QStringLiteral("api/public/wishlist/submit"), request);
        },
        [](const nlohmann::json& answer) -> std::optional<SubmittedIdea> {
            // For "idea" just the presence is tested; its kind and content are left to
            // WishlistIdea::fromJson.
            if (!answer.is_object() || !answer.contains("ok") || !answer["ok"].is_boolean() || !answer.contains("pending")
                || !answer["pending"].is_boolean() || !answer.contains("idea"))
                return std::nullopt;
            std::optional<WishlistIdea> idea = WishlistIdea::fromJson(answer["idea"]);
            if (!idea)
                return std::nullopt;
            return SubmittedIdea{std::move(*idea), answer["pending"].get<bool>()};
        });
}

WishlistResult<qint64> Kinloop::voteWishlistIdea(const QString& ideaId, const std::optional<QString>& email,
                                                 const std::optional<QString>& userId, const std::optional<QString>& flowSlug)
{
    const Identity who = identity(userId);
    return exchange<qint64>(
        [&](const SessionClient& client, const KinloopConfig& config) {
            // The number returned is the one in the service's answer; nothing is counted here.
            return client.postJSON(QStringLiteral("api/public/wishlist/vote"), voteBody(config, ideaId, email, who, flowSlug));
        },
        voteCountFrom);
}

WishlistResult<qint64> Kinloop::unvoteWishlistIdea(const QString& ideaId, const std::optional<QString>& email,
                                                   const std::optional<QString>& userId, const std::optional<QString>& flowSlug)
{
    const Identity who = identity(userId);
    return exchange<qint64>(
        [&](const SessionClient& client, const KinloopConfig& config) {
            // Same path as the vote, told apart by the method. sendJSON is needed because postJSON
            // is fixed to POST and getJSON takes no body.
            return client.sendJSON("DELETE", QStringLiteral("api/public/wishlist/vote"),
                                   voteBody(config, ideaId, email, who, flowSlug));
        },
        voteCountFrom);
}

WishlistResult<WishlistPage<WishlistComment>> Kinloop::wishlistComments(const QString& ideaId,
                                                                        const std::optional<QString>& cursor,
                                                                        std::optional<int> limit,
                                                                        const std::optional<QString>& flowSlug)
{
    // Unlike wishlistIdeas, this asks for no identity, so reading comments neither sends one nor
    // creates one.
    return exchange<WishlistPage<WishlistComment>>(
        [&](const SessionClient& client, const KinloopConfig& config) {
            SessionClient::Query query{{QStringLiteral("appSlug"), config.appSlug}, {QStringLiteral("ideaId"), ideaId}};
            addItem(query, "flowSlug", flowSlug);
            addItem(query, "cursor", cursor);
            addItem(query, "limit", limit ? std::optional<QString>(QString::number(*limit)) : std::nullopt);
            return client.getJSON(QStringLiteral("api/public/wishlist/comments"), query);
        },
        [](const nlohmann::json& answer) { return pageFrom<WishlistComment>(answer, "comments"); });
}

WishlistResult<WishlistComment> Kinloop::postWishlistComment(const QString& ideaId, const QString& body,
                                                             const std::optional<QString>& email,
                                                             const std::optional<QString>& displayName,
                                                             const std::optional<QString>& userId,
                                                             const std::optional<QString>& flowSlug)
{
    const Identity who = identity(userId);
    return exchange<WishlistComment>(
        [&](const SessionClient& client, const KinloopConfig& config) {
            nlohmann::json request = {{"appSlug", config.appSlug.toStdString()}};
            putIfPresent(request, "flowSlug", flowSlug);
            request["ideaId"] = ideaId.toStdString();
            // The comment text is sent as given, even when empty; just the optional arguments can
            // be left out.
            request["body"] = body.toStdString();
            putIfPresent(request, "email", email);
            putIfPresent(request, "displayName", displayName);
            putIfPresent(request, "userId", who.userId);
            putIfPresent(request, "anonId", who.anonId);
            // The path is the one wishlistComments reads from; POST adds a comment where GET lists
            // them.
            return client.postJSON(QStringLiteral("api/public/wishlist/comments"), request);
        },
        [](const nlohmann::json& answer) -> std::optional<WishlistComment> {
            if (!answer.is_object() || !answer.contains("ok") || !answer["ok"].is_boolean() || !answer.contains("comment"))
                return std::nullopt;
            // The request has already been answered with a 2xx status here, so a decode error does
            // not mean that the comment was not posted.
            return WishlistComment::fromJson(answer["comment"]);
        });
}

} // namespace fernway
