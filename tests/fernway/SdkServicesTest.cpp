// The SDK's smaller services: callback links, menu items, the onboarding claim, QR codes and
// the feature wishlist, against the fake feedback service where they reach it.

#include "DeepLink.h"
#include "FakeFeedbackService.h"
#include "KinloopQRView.h"
#include "MenuItem.h"
#include "OnboardingClaim.h"
#include "QRCodes.h"
#include "Wishlist.h"
#include "detail/HttpExchange.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using namespace fernway;

// Runs the SDK's static entry points and small value types in one process and checks what they
// return and what they send. The fixture points the data directory at a temporary one and
// configures the SDK with the fake service's address before each test body. A network test first
// registers a canned answer for a path, then makes the call, then reads both the result and the
// recorded request, so the answer must be in place before the call. The time-out test instead
// swaps the SDK's transport for a recording function, and the fake service must then see nothing.
class SdkServicesTest : public ::testing::Test {
protected:
    // The configuration is set through a static call and outlives a test, while each test gets a
    // new fixture with its own fake service. It therefore has to be set again here, or the SDK
    // would still call the address of the previous test's service.
    void SetUp() override
    {
        // Qt's standard paths read this variable on Linux, so what the SDK stores through them
        // lands in the temporary directory and not in the developer's own data. It is set before
        // the SDK is configured or called.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // The closing 5 is the request time-out in seconds; the empty value before it leaves the
        // web host unset, so QR links derive it from the base URL.
        Kinloop::configure(KinloopConfig{QStringLiteral("sculptory"), m_service.baseUrl(), QStringLiteral("sculptory"), {}, 5});
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    // Both members are built before SetUp runs, which needs the directory's path and the service's
    // address. Members are destroyed in reverse order, so the service goes before the directory.
    TempDir m_data;
    FakeFeedbackService m_service;
};

TEST_F(SdkServicesTest, CallbackLinksBecomeActions)
{
    using Kind = KinloopAction::Kind;
    struct Case {
        const char* link;
        std::optional<Kind> kind; // nothing: the link is refused
    };
    // The table pins down the strictness part by part. The scheme is compared without regard to
    // case, but the host and path must match exactly, so "Kinloop" and a trailing slash are
    // refused. A missing type refuses the link, while an unknown one is accepted as Kind::none. An
    // empty feature_id or an absent url refuses the link that needs it, and of two types the first
    // wins.
    const Case cases[] = {
        {"sculptory://kinloop/action?type=return_to_app", Kind::returnToApp},
        {"SCULPTORY://kinloop/action?type=return_to_app", Kind::returnToApp},
        {"sculptory://Kinloop/action?type=return_to_app", std::nullopt},
        {"sculptory://kinloop/action/?type=return_to_app", std::nullopt},
        {"other://kinloop/action?type=return_to_app", std::nullopt},
        {"sculptory://kinloop/action", std::nullopt},
        {"sculptory://kinloop/action?session_id=s", std::nullopt},
        {"sculptory://kinloop/action?type=surprise&session_id=s1", Kind::none},
        {"sculptory://kinloop/action?type=open_feature&feature_id=", std::nullopt},
        {"sculptory://kinloop/action?type=open_feature&feature_id=f7", Kind::openFeature},
        {"sculptory://kinloop/action?type=open_premium", Kind::openPremium},
        {"sculptory://kinloop/action?type=return_to_app&type=open_premium", Kind::returnToApp},
        {"sculptory://kinloop/action?type=onboarding_complete", Kind::onboardingComplete},
        {"sculptory://kinloop/action?type=external_url", std::nullopt},
        {"sculptory://kinloop/action?type=external_url&url=https%3A%2F%2Fexample.org%2Fa", Kind::externalURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const auto link = Kinloop::deepLink(QString::fromLatin1(c.link));
        // Both sides must agree before the kind is compared, since reading an empty optional below
        // would be undefined. A mismatch ends the whole test here, and the trace names the link.
        ASSERT_EQ(link.has_value(), c.kind.has_value());
        if (link) {
            EXPECT_EQ(link->action.kind, *c.kind);
        }
    }
    // A link with an unknown type still carries its session id and its raw query items in their
    // order in the link: type at index 0, session_id at index 1.
    const auto none = Kinloop::deepLink(QStringLiteral("sculptory://kinloop/action?type=surprise&session_id=s1"));
    EXPECT_EQ(none->sessionId, QStringLiteral("s1"));
    ASSERT_EQ(none->rawQueryItems.size(), 2);
    EXPECT_EQ(none->rawQueryItems[1].first, QStringLiteral("session_id"));
    // Unlike a feature id, a paywall id is optional: the link is accepted and the field stays
    // empty.
    EXPECT_FALSE(Kinloop::deepLink(QStringLiteral("sculptory://kinloop/action?type=open_premium"))->action.paywallId);
    // Query values arrive percent-decoded, so t%20k is read as "t k".
    EXPECT_EQ(Kinloop::deepLink(QStringLiteral("sculptory://kinloop/action?type=onboarding_complete&claim_token=t%20k"))
                  ->action.claimToken,
              QStringLiteral("t k"));
    // Without a scheme to compare, parse accepts a foreign one. The same link is refused in the
    // table above, where deepLink goes by the configured scheme.
    EXPECT_TRUE(KinloopDeepLinkHandler::parse(QStringLiteral("other://kinloop/action?type=return_to_app"), std::nullopt));

    // One counter serves both calls: the accepted link runs its handler before handleDeepLink
    // returns, the refused one does not, so the count ends at 1.
    int calls = 0;
    EXPECT_TRUE(Kinloop::handleDeepLink(QStringLiteral("sculptory://kinloop/action?type=manage_subscription"),
                                        [&](const KinloopDeepLink&) { ++calls; }));
    EXPECT_FALSE(Kinloop::handleDeepLink(QStringLiteral("sculptory://elsewhere"), [&](const KinloopDeepLink&) { ++calls; }));
    EXPECT_EQ(calls, 1);
}

// Checks the items as plain values: each factory fills in an action that says what should happen,
// and nothing is opened or sent here.
TEST_F(SdkServicesTest, MenuItemsAreData)
{
    const auto a = KinloopMenuItem::suggestFeature(QStringLiteral("Suggest"), {}, QStringLiteral("lightbulb"), QStringLiteral("w"));
    const auto b = KinloopMenuItem::suggestFeature(QStringLiteral("Suggest"), {}, QStringLiteral("lightbulb"), QStringLiteral("w"));
    // Equal arguments still give separate ids, so two items with the same title can be told apart
    // in a list.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.action.kind, KinloopMenuItem::Action::Kind::wishlist);
    const auto bug = KinloopMenuItem::reportBug(QStringLiteral("Bug"), {}, QStringLiteral("ladybug"), {});
    EXPECT_EQ(bug.action.kind, KinloopMenuItem::Action::Kind::web);
    EXPECT_EQ(bug.action.webFlow, KinloopMenuItem::WebFlow::report);
    // An empty flow slug stays empty in the action; the configured slug is not filled in at this
    // stage.
    EXPECT_FALSE(bug.action.flowSlug);
    EXPECT_EQ(KinloopMenuItem::cancelSubscription(QStringLiteral("C"), {}, QStringLiteral("x")).action.kind,
              KinloopMenuItem::Action::Kind::cancel);
    EXPECT_EQ(KinloopMenuItem::webFlowFromRaw(QStringLiteral("linkPage")), KinloopMenuItem::WebFlow::linkPage);
    // Raw flow names are matched with their case, so a capitalised name gives no flow.
    EXPECT_FALSE(KinloopMenuItem::webFlowFromRaw(QStringLiteral("Contact")));
    EXPECT_EQ(KinloopSubscriptionManager::appleSubscriptionsURL().path(), QStringLiteral("/account/subscriptions"));
}

TEST_F(SdkServicesTest, OnboardingClaimsReadAnswersLeniently)
{
    // The fake service matches on the full path, including the /v1 that comes from the base URL.
    const QString path = QStringLiteral("/v1/api/public/onboarding/claim");
    // The answers cover four shapes: a string, a list of strings, a list with a number in it, and
    // a bare number. The last two must not make the whole claim fail.
    m_service.answer(path, {200, R"({"answers":{"goal":"print","styles":["toy","bust"],"odd":[1,"x"],"n":3},"alreadyClaimed":true})"});
    const auto result = Kinloop::claimOnboarding(QString(), {}, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->answers.value(QStringLiteral("goal")).kind, OnboardingAnswer::Kind::single);
    EXPECT_EQ(result->values(QStringLiteral("styles")), (QStringList{QStringLiteral("toy"), QStringLiteral("bust")}));
    // One element that is not a string empties the whole list: [1,"x"] gives no values, not just
    // "x".
    EXPECT_TRUE(result->values(QStringLiteral("odd")).isEmpty());
    // The number is kept from failing the claim but offers no text, so first() is empty. A key
    // that is absent altogether likewise gives an empty list, not an error.
    EXPECT_FALSE(result->answers.value(QStringLiteral("n")).first());
    EXPECT_TRUE(result->values(QStringLiteral("missing")).isEmpty());
    EXPECT_TRUE(result->alreadyClaimed);
    // A null token is sent as an empty string, while the two arguments left out do not appear in
    // the body at all. The comparison is on the whole object, so an extra key would fail it.
    EXPECT_EQ(m_service.requests().last().json(), (nlohmann::json{{"appSlug", "sculptory"}, {"claimToken", ""}}));

    m_service.answer(path, {200, "{}"});
    // An empty object is a valid answer in which all fields take their defaults. This differs from
    // a failed claim, which returns no result.
    EXPECT_EQ(Kinloop::claimOnboarding(QStringLiteral("t"), {}, {}), OnboardingResult{});
    // Leniency ends at the answers: a completedAt of the wrong type refuses the claim even with
    // status 200, and so do the two error statuses, with or without a body.
    for (const FakeAnswer& refused : {FakeAnswer{200, R"({"completedAt": 5})"}, FakeAnswer{410, "gone"}, FakeAnswer{404, ""}}) {
        m_service.answer(path, refused);
        EXPECT_FALSE(Kinloop::claimOnboarding(QStringLiteral("t"), QStringLiteral("u"), QStringLiteral("a")));
    }
}

TEST_F(SdkServicesTest, QrCodesAreAddressedOnTheWebHostAndDownloaded)
{
    // This configuration is local and is passed straight to qrWebBaseURL; the calls to Kinloop
    // further down still use the one from SetUp.
    KinloopConfig config{QStringLiteral("sculptory"), QUrl(QStringLiteral("https://api.fernway.example:8443/v1")),
                         QStringLiteral("sculptory"), {}, 5};
    // Only the leading "api" label is dropped. The scheme, the port 8443 and the /v1 path carry
    // over unchanged.
    EXPECT_EQ(qrWebBaseURL(config), QUrl(QStringLiteral("https://fernway.example:8443/v1")));
    // Each of the API host labels comes off; a host that only resembles one keeps its name.
    const std::pair<const char*, const char*> hosts[] = {
        {"http://sdk.fernway.example/", "http://fernway.example/"},
        {"https://backend.fernway.example/v2", "https://fernway.example/v2"},
        {"https://backend-eu.fernway.example/v2", "https://backend-eu.fernway.example/v2"},
        {"https://fernway.api.example/v2", "https://fernway.api.example/v2"},
    };
    for (const auto& [api, web] : hosts) {
        config.baseURL = QUrl(QString::fromLatin1(api));
        EXPECT_EQ(qrWebBaseURL(config), QUrl(QString::fromLatin1(web))) << api;
    }
    // A host without such a label is used as it is, so the web address equals the API address.
    config.baseURL = QUrl(QStringLiteral("https://feedback.example/v1"));
    EXPECT_EQ(qrWebBaseURL(config), config.baseURL);
    // A configured web address takes precedence over the derived one and is returned unchanged,
    // without the base URL's /v1 being added.
    config.webBaseURL = QUrl(QStringLiteral("https://web.example"));
    EXPECT_EQ(qrWebBaseURL(config), *config.webBaseURL);

    const QUrl svg = *Kinloop::qrCodeURL(Kinloop::QRFlow::feedback, false, 512, Kinloop::QRTheme::automatic);
    // Only the end of the path is compared, because the part before it comes from the fake
    // service's base URL.
    EXPECT_TRUE(svg.path().endsWith(QLatin1String("/api/public/qr/sculptory/feedback")));
    // The automatic theme is expressed by leaving the theme out of the query; the dark one below
    // is spelled out. The boolean picks PNG over SVG.
    EXPECT_EQ(svg.query(), QStringLiteral("format=svg&size=512"));
    EXPECT_EQ(Kinloop::qrCodeURL(Kinloop::QRFlow::link, true, 64, Kinloop::QRTheme::dark)->query(),
              QStringLiteral("format=png&size=64&theme=dark"));

    QImage code(21, 21, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so it must be filled before it is encoded.
    code.fill(Qt::white);
    QByteArray png;
    // The buffer writes directly into png, which therefore holds the encoded picture once save
    // returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    code.save(&buffer, "PNG");
    m_service.answer(QStringLiteral("/v1/api/public/qr/sculptory/contact"), {200, png});
    const auto image = Kinloop::qrCode(Kinloop::QRFlow::contact, 21, Kinloop::QRTheme::automatic);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(21, 21));
    // Status 200 is not enough: bytes that do not decode as an image give an empty result, the
    // same as the 404 below.
    m_service.answer(QStringLiteral("/v1/api/public/qr/sculptory/contact"), {200, "not an image"});
    EXPECT_FALSE(Kinloop::qrCode(Kinloop::QRFlow::contact, 21, Kinloop::QRTheme::automatic));
    m_service.answer(QStringLiteral("/v1/api/public/qr/sculptory/contact"), {404, ""});
    EXPECT_FALSE(Kinloop::qrCode(Kinloop::QRFlow::contact, 21, Kinloop::QRTheme::automatic));
}

TEST_F(SdkServicesTest, AQrViewAsksForThreeTimesItsSizeAndShowsWhatCame)
{
    // The pixel size is three times the size with the fraction cut off, not rounded: 100.5 gives
    // 301.5 and so 301, and 0.3 gives 0.9 and so 0.
    const struct {
        double size;
        int pixels;
    } sizes[] = {{100, 300}, {100.5, 301}, {0.3, 0}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.size);
        const KinloopQRView view(Kinloop::QRFlow::feedback, size.size, Kinloop::QRTheme::dark);
        EXPECT_EQ(view.pixelSize(), size.pixels);
        // The view must ask for the PNG form at its pixel size, as a direct qrCodeURL call would.
        EXPECT_EQ(view.imageURL(), Kinloop::qrCodeURL(Kinloop::QRFlow::feedback, true, size.pixels, Kinloop::QRTheme::dark));
    }

    // The code loads when the view is first shown and fills the square; a refused or unreadable
    // answer leaves it empty.
    QImage code(21, 21, QImage::Format_RGB32);
    // Black makes the picture distinguishable from the empty square, whose centre must not be
    // black.
    code.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    code.save(&buffer, "PNG");
    const QString path = QStringLiteral("/v1/api/public/qr/sculptory/contact");
    // The 404 case carries a valid picture on purpose: the status alone has to decide, or the view
    // would show the body of an error answer.
    const struct {
        const char* name;
        FakeAnswer answer;
        KinloopQRView::Phase phase;
    } answers[] = {
        {"a picture", {200, png}, KinloopQRView::Phase::loaded},
        {"not found", {404, png}, KinloopQRView::Phase::failed},
        {"not a picture", {200, "<html>"}, KinloopQRView::Phase::failed},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        // Drops the requests recorded for the previous case, so that the counts below start from
        // zero.
        m_service.clear();
        m_service.answer(path, answer.answer);
        KinloopQRView view(Kinloop::QRFlow::contact, 60, Kinloop::QRTheme::automatic);
        // A new view already reports loading although it has asked for nothing yet; the request
        // must wait for show().
        EXPECT_EQ(view.phase(), KinloopQRView::Phase::loading);
        EXPECT_TRUE(m_service.requests().isEmpty());
        view.show();
        // The answer arrives through the event loop, so the test has to keep it turning. The 10
        // seconds exceed the configured time-out of 5, which leaves a stalled request time to end
        // as failed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.phase() != KinloopQRView::Phase::loading; }, 10000));
        EXPECT_EQ(view.phase(), answer.phase);
        ASSERT_EQ(m_service.requests().size(), 1);
        // The side of 60 becomes 180 pixels, and the automatic theme again adds nothing to the
        // query.
        EXPECT_EQ(m_service.requests().front().query, QStringLiteral("format=png&size=180"));
        const QImage shown = view.grab().toImage();
        // The grabbed image is measured in device pixels, so the expected 60 by 60 is multiplied
        // by the screen's ratio.
        EXPECT_EQ(shown.size(), QSize(60, 60) * shown.devicePixelRatio());
        const QColor middle = shown.pixelColor(shown.rect().center());
        if (answer.phase == KinloopQRView::Phase::loaded) {
            // The view keeps the picture at its own 21 by 21 pixels; scaling affects only what is
            // painted.
            EXPECT_EQ(view.image().size(), QSize(21, 21));
            EXPECT_EQ(middle, QColor(Qt::black)) << "the code, scaled to the square";
            // A pixel beside the corner is checked as well, since a picture painted unscaled in
            // the middle would pass the check of the centre.
            EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::black));
        } else {
            EXPECT_NE(middle, QColor(Qt::black)) << "an empty square";
        }
    }
}

// A complete idea in its wire form, with a null body and without hasVoted. The tests below change
// single values in it, so that a refusal can be put down to that value.
const char* kIdea = R"({"id":"i1","title":"STEP export","status":"in_progress","voteCount":4,"commentCount":1,
                        "pinned":false,"author":"Ada","createdAt":"2026-12-01T10:00:00.123Z","body":null})";

// Decoding either yields a full record or nothing, and encoding must not invent fields that the
// answer did not give.
TEST_F(SdkServicesTest, WishlistRecordsDecodeStrictly)
{
    const auto idea = WishlistIdea::fromJson(nlohmann::json::parse(kIdea));
    ASSERT_TRUE(idea);
    EXPECT_EQ(idea->status, WishlistStatus::in_progress);
    // The shown name is separate from the wire name and can differ entirely: done is shown as
    // "Shipped".
    EXPECT_EQ(displayName(idea->status), QStringLiteral("In progress"));
    EXPECT_EQ(displayName(WishlistStatus::done), QStringLiteral("Shipped"));
    // A null body and a missing hasVoted both read as absent, and absent fields are left out when
    // the idea is written back, not written as null.
    EXPECT_FALSE(idea->body);
    EXPECT_FALSE(idea->hasVoted);
    EXPECT_FALSE(idea->toJson().contains("hasVoted"));
    EXPECT_FALSE(idea->toJson().contains("body"));
    EXPECT_EQ(idea->createdAt, QStringLiteral("2026-12-01T10:00:00.123Z"));
    // hasVoted has three states. An explicit false is not the same as unknown, so the two ideas
    // must compare unequal.
    WishlistIdea voted = *idea;
    voted.hasVoted = false;
    EXPECT_NE(voted, *idea);

    // Shown names and other spellings are not accepted as wire names, although the first two are
    // what displayName returns.
    for (const char* status : {"In progress", "Shipped", "DONE"}) {
        auto json = nlohmann::json::parse(kIdea);
        json["status"] = status;
        EXPECT_FALSE(WishlistIdea::fromJson(json)) << status;
    }
    auto fractional = nlohmann::json::parse(kIdea);
    // A vote count must be a whole number; 4.5 refuses the idea and is not cut down to 4.
    fractional["voteCount"] = 4.5;
    EXPECT_FALSE(WishlistIdea::fromJson(fractional));
    EXPECT_FALSE(WishlistComment::fromJson(
        nlohmann::json::parse(R"({"id":"c","body":"b","author":"a","isOwner":false,"createdAt":"t"})")));
    EXPECT_EQ(wishlistSortFromRaw(QStringLiteral("votes")), WishlistSort::votes);
    EXPECT_FALSE(wishlistSortFromRaw(QStringLiteral("Votes")));
}

TEST_F(SdkServicesTest, WishlistCallsSpeakForTheUserOrThisInstallation)
{
    // The id is 32 upper-case hexadecimal digits, and a second call must return the same one,
    // since votes are tied to it when there is no user.
    const QString anonymous = Kinloop::wishlistAnonymousId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(anonymous).hasMatch());
    EXPECT_EQ(Kinloop::wishlistAnonymousId(), anonymous);

    m_service.answer(QStringLiteral("/v1/api/public/wishlist/list"),
                     {200, QByteArray(R"({"ideas":[)") + kIdea + R"(],"nextCursor":"c2"})"});
    // An empty user id counts as no user, so the request identifies itself by anonId. The status,
    // cursor, limit and flow left out here do not appear in the query.
    const auto page = Kinloop::wishlistIdeas({}, WishlistSort::votes, {}, {}, QString(), {});
    ASSERT_TRUE(std::holds_alternative<WishlistPage<WishlistIdea>>(page));
    EXPECT_EQ(std::get<WishlistPage<WishlistIdea>>(page).nextCursor, QStringLiteral("c2"));
    EXPECT_EQ(m_service.requests().last().query, QStringLiteral("appSlug=sculptory&sort=votes&anonId=") + anonymous);

    // A user id replaces anonId. A limit of 0 is still sent, because only an absent limit is left
    // out, and the newest order travels as "new".
    Kinloop::wishlistIdeas(WishlistStatus::in_progress, WishlistSort::newest, QStringLiteral("c2"), 0, QStringLiteral("u1"),
                           QStringLiteral("f"));
    EXPECT_EQ(m_service.requests().last().query,
              QStringLiteral("appSlug=sculptory&sort=new&flowSlug=f&status=in_progress&cursor=c2&limit=0&userId=u1"));

    // One idea with an unknown status fails the whole page with a decode error; it is not skipped.
    m_service.answer(QStringLiteral("/v1/api/public/wishlist/list"),
                     {200, QByteArray(R"({"ideas":[)") + QByteArray(kIdea).replace("in_progress", "someday") + "]}"});
    const auto bad = Kinloop::wishlistIdeas({}, WishlistSort::votes, {}, {}, {}, {});
    ASSERT_TRUE(std::holds_alternative<WishlistError>(bad));
    EXPECT_TRUE(std::get<WishlistError>(bad).description().startsWith(QStringLiteral("Fernway response decode error: ")));

    // The vote's result is the count alone: 7 is returned although ok and voted are both false.
    m_service.answer(QStringLiteral("/v1/api/public/wishlist/vote"), {200, R"({"ok":false,"voted":false,"voteCount":7})"});
    EXPECT_EQ(std::get<qint64>(Kinloop::voteWishlistIdea(QStringLiteral("i1"), {}, {}, {})), 7);
    // Copied out now, because the next call adds a request and last() then means that one.
    const nlohmann::json voteBody = m_service.requests().last().json();
    EXPECT_EQ(std::get<qint64>(Kinloop::unvoteWishlistIdea(QStringLiteral("i1"), {}, {}, {})), 7);
    EXPECT_EQ(m_service.requests().last().method, "DELETE");
    // Taking a vote back differs from voting in the method alone; the DELETE carries the same
    // body, with the same identity.
    EXPECT_EQ(m_service.requests().last().json(), voteBody);
    EXPECT_EQ(voteBody.value("anonId", ""), anonymous.toStdString());

    m_service.answer(QStringLiteral("/v1/api/public/wishlist/comments"), {200, R"({"comments":[]})"});
    Kinloop::wishlistComments(QStringLiteral("i1"), {}, 25, {});
    // With no user given, reading comments sends no anonymous id either, unlike listing ideas or
    // voting.
    EXPECT_EQ(m_service.requests().last().query, QStringLiteral("appSlug=sculptory&ideaId=i1&limit=25"));

    m_service.answer(QStringLiteral("/v1/api/public/wishlist/submit"),
                     {200, QByteArray(R"({"ok":true,"pending":true,"idea":)") + kIdea + "}"});
    const auto submitted = Kinloop::submitWishlistIdea(QStringLiteral("STEP export"), QString(), {}, {}, {}, QStringLiteral("u"), {});
    ASSERT_TRUE(std::holds_alternative<SubmittedIdea>(submitted));
    EXPECT_TRUE(std::get<SubmittedIdea>(submitted).pending);
    // An idea's body is sent as an empty string when given as a null QString, while the arguments
    // left out are missing from the JSON. The user id again stands in for anonId, and the SDK adds
    // the source itself.
    EXPECT_EQ(m_service.requests().last().json(),
              (nlohmann::json{{"appSlug", "sculptory"}, {"title", "STEP export"}, {"body", ""}, {"userId", "u"}, {"source", "sdk"}}));
}

// Every wishlist call and the onboarding claim waits exactly the configured time-out for its
// answer: each request the SDK builds carries `requestTimeout`, whatever else it sends.
TEST_F(SdkServicesTest, WishlistAndClaimRequestsWaitTheConfiguredTimeOut)
{
    // Differs from the fixture's 5, so a request that ignored the new configuration would show.
    // 7.25 is exact in binary, which lets the doubles be compared for equality.
    const double timeout = 7.25;
    Kinloop::configure(KinloopConfig{QStringLiteral("sculptory"), m_service.baseUrl(), QStringLiteral("sculptory"), {}, timeout});
    QList<detail::HttpRequest> sent;
    // Stands in for the network for the whole process and records each request. The lambda refers
    // to the local list, so it must be removed before that list goes away.
    detail::setTransport([&](const detail::HttpRequest& request) {
        sent << request;
        return detail::HttpAnswer{std::nullopt, 200, "{}"};
    });
    // Declared after the list, so it runs first on leaving, also when an assertion returns early.
    // An empty function takes the recorder out again for later tests.
    const auto network = qScopeGuard([] { detail::setTransport({}); });

    // The results are ignored, as "{}" need not be a usable answer for each call. What counts is
    // the request, which has gone out by then.
    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"ideas", [] { Kinloop::wishlistIdeas({}, WishlistSort::votes, {}, {}, {}, {}); }},
        {"submit", [] { Kinloop::submitWishlistIdea(QStringLiteral("t"), {}, {}, {}, {}, {}, {}); }},
        {"vote", [] { Kinloop::voteWishlistIdea(QStringLiteral("i"), {}, {}, {}); }},
        {"unvote", [] { Kinloop::unvoteWishlistIdea(QStringLiteral("i"), {}, {}, {}); }},
        {"comments", [] { Kinloop::wishlistComments(QStringLiteral("i"), {}, {}, {}); }},
        {"comment", [] { Kinloop::postWishlistComment(QStringLiteral("i"), QStringLiteral("b"), {}, {}, {}, {}); }},
        {"claim", [] { Kinloop::claimOnboarding(QStringLiteral("t"), {}, {}); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        sent.clear();
        c.call();
        // Exactly one request per call, which also makes first() below valid.
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().timeoutSeconds, timeout);
        EXPECT_TRUE(sent.first().url.toString().startsWith(m_service.baseUrl().toString()));
    }
    EXPECT_TRUE(m_service.requests().isEmpty()) << "the stand-in took every request";
}

} // namespace
} // namespace sculptory::testing
