// The SDK's JSON client against the fake feedback service.

#include "FakeFeedbackService.h"
#include "SessionClient.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using namespace fernway;

// Drives the JSON client against a local fake server and checks both sides of each exchange: the
// variant it returns and the request the server recorded. A canned answer is set for a path, one
// call is made, and the result holds either parsed JSON or a ClientError with a description.
// Between calls, clear() empties the recorded requests while the canned answers remain, and
// several tests depend on both. The request counts matter as much as the results, since they show
// that a failed call was not repeated.
TEST(SessionClient, SendsQueriesInOrderAndReadsJsonAnswers)
{
    FakeFeedbackService service;
    service.answer(QStringLiteral("/v1/api/public/wishlist"), {200, R"({"ideas":[]})"});
    const SessionClient client(KinloopConfig{QStringLiteral("sculptory"), service.baseUrl(), QStringLiteral("sculptory"), {}, 5});

    // Items keep the order in which they are given. One without a value is sent as its bare name,
    // so the query reads sort=top&mine&appSlug=sculptory, with no equals sign after mine.
    const auto withItems = client.getJSON(QStringLiteral("api/public/wishlist"),
                                          {{QStringLiteral("sort"), QStringLiteral("top")}, {QStringLiteral("mine"), std::nullopt},
                                           {QStringLiteral("appSlug"), QStringLiteral("sculptory")}});
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(withItems));
    EXPECT_EQ(std::get<nlohmann::json>(withItems), nlohmann::json::parse(R"({"ideas":[]})"));
    const auto without = client.getJSON(QStringLiteral("api/public/wishlist"), {});
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_EQ(service.requests()[0].query, QStringLiteral("sort=top&mine&appSlug=sculptory"));
    // An empty list must leave out the question mark too; an empty query string alone could not
    // show that.
    EXPECT_FALSE(service.requests()[1].hadQuestionMark);
    EXPECT_EQ(service.requests()[1].header("Accept"), "application/json");

    // The general form takes the method by name. A DELETE carries its JSON body and content type
    // just as a submission would.
    const auto posted = client.sendJSON("DELETE", QStringLiteral("api/public/wishlist"), {{"ideaId", "7"}});
    ASSERT_EQ(service.requests().size(), 3);
    EXPECT_EQ(service.requests()[2].method, "DELETE");
    EXPECT_EQ(service.requests()[2].json(), (nlohmann::json{{"ideaId", "7"}}));
    EXPECT_EQ(service.requests()[2].header("Content-Type"), "application/json");
}

// Checks the wording callers see: an error status is reported with its body, an empty success as a
// decode error, and a failed connection as a network error.
TEST(SessionClient, FailuresAreDescribedInItsOwnWords)
{
    FakeFeedbackService service;
    const SessionClient client(KinloopConfig{QStringLiteral("sculptory"), service.baseUrl(), QStringLiteral("sculptory"), {}, 5});
    struct Case {
        const char* name;
        FakeAnswer answer;
        QString description;
        // Set where the rest of the message is not fixed by the test, so that only its beginning
        // is compared.
        bool prefixOnly = false;
    };
    // In the second case 0xC3 opens a two-byte UTF-8 character that 0x28 cannot complete, so the
    // body is unreadable and the message says "no body". The last two cases show that an empty
    // answer is an error even with a success status, 204 included.
    const Case cases[] = {
        {"html 404", {404, "<html>missing</html>"}, QStringLiteral("Fernway session start failed (404): <html>missing</html>")},
        {"500 not UTF-8", {500, QByteArray("\xc3\x28", 2)}, QStringLiteral("Fernway session start failed (500): no body")},
        {"200 empty", {200, {}}, QStringLiteral("Fernway response decode error: "), true},
        {"204 empty", {204, {}}, QStringLiteral("Fernway response decode error: "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the answer for the same path, so the client can stay the same
        // throughout.
        service.answer(QStringLiteral("/v1/api/x"), c.answer);
        const auto result = client.postJSON(QStringLiteral("api/x"), nlohmann::json::object());
        ASSERT_TRUE(std::holds_alternative<ClientError>(result));
        const QString description = std::get<ClientError>(result).description();
        if (c.prefixOnly)
            EXPECT_TRUE(description.startsWith(c.description)) << description.toStdString();
        else
            EXPECT_EQ(description, c.description);
    }

    // Nothing is expected to listen on port 1 of the local machine, so the connection fails
    // without reaching the fake service.
    const SessionClient closed(KinloopConfig{QStringLiteral("s"), QUrl(QStringLiteral("http://127.0.0.1:1/v1")), QStringLiteral("s"), {}, 5});
    const auto refused = closed.getJSON(QStringLiteral("api/x"), {});
    ASSERT_TRUE(std::holds_alternative<ClientError>(refused));
    EXPECT_TRUE(std::get<ClientError>(refused).description().startsWith(QStringLiteral("Fernway network error: ")));
}

// A connection that drops after the request went out is an error at once: nothing is sent a
// second time, neither a read nor a submission.
TEST(SessionClient, ADroppedConnectionIsAnErrorAndNothingIsSentAgain)
{
    FakeFeedbackService service;
    // The server records the request and then drops the connection, so the client cannot tell
    // whether a submission was acted on. Sending it again could submit it twice.
    service.answer(QStringLiteral("/v1/api/x"), {200, "{}", 0, FakeAnswer::Framing::drop});
    const SessionClient client(KinloopConfig{QStringLiteral("sculptory"), service.baseUrl(), QStringLiteral("sculptory"), {}, 5});
    const struct {
        const char* name;
        std::function<ClientResult<nlohmann::json>()> call;
    } calls[] = {
        {"GET", [&] { return client.getJSON(QStringLiteral("api/x"), {}); }},
        {"POST", [&] { return client.postJSON(QStringLiteral("api/x"), {{"title", "once"}}); }},
        {"DELETE", [&] { return client.sendJSON("DELETE", QStringLiteral("api/x"), {{"ideaId", "7"}}); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        // Resets the count for this method; the dropping answer set before the loop stays in
        // force.
        service.clear();
        const auto result = c.call();
        ASSERT_TRUE(std::holds_alternative<ClientError>(result));
        // The kind is checked along with the text, because callers can branch on it without
        // reading the message.
        EXPECT_EQ(std::get<ClientError>(result).kind, ClientError::Kind::transport);
        EXPECT_TRUE(std::get<ClientError>(result).description().startsWith(QStringLiteral("Fernway network error: ")));
        // A late second attempt would arrive while the loop turns.
        QTest::qWait(300);
        EXPECT_EQ(service.requests().size(), 1);
    }
}

// Answers arrive with a length, in chunks or ended by the closing connection; redirects are
// followed, a 303 after a submission as a read.
TEST(SessionClient, ReadsAnswersInEveryFramingAndFollowsRedirects)
{
    FakeFeedbackService service;
    const SessionClient client(KinloopConfig{QStringLiteral("sculptory"), service.baseUrl(), QStringLiteral("sculptory"), {}, 5});
    const QByteArray json = R"({"ideas":[{"id":"1","title":"A longer answer, in several chunks"}]})";
    using Framing = FakeAnswer::Framing;
    // The same JSON must come out of all three framings. With untilClose the closing connection
    // marks the end of the body and is not an error, unlike the dropped one above.
    for (const Framing framing : {Framing::length, Framing::chunked, Framing::untilClose}) {
        SCOPED_TRACE(int(framing));
        service.answer(QStringLiteral("/v1/api/x"), {200, json, 0, framing});
        const auto result = client.getJSON(QStringLiteral("api/x"), {});
        // The message reads the error alternative, which is there only when the assertion fails;
        // the streamed part is not evaluated otherwise.
        ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result)) << std::get<ClientError>(result).description().toStdString();
        EXPECT_EQ(std::get<nlohmann::json>(result), nlohmann::json::parse(json.toStdString()));
    }

    service.clear();
    // The location has no host, so it is resolved against the address of the first request. The
    // target /v1/api/x still gives the last answer set in the loop above.
    service.answer(QStringLiteral("/v1/api/moved"), {303, {}, 0, Framing::length, {{"Location", "/v1/api/x?page=2"}}});
    const auto redirected = client.postJSON(QStringLiteral("api/moved"), {{"title", "t"}});
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(redirected));
    ASSERT_EQ(service.requests().size(), 2);
    // After a 303 the POST continues as a GET without the submitted body, and the query comes from
    // the location alone.
    EXPECT_EQ(service.requests()[1].method, "GET");
    EXPECT_EQ(service.requests()[1].query, QStringLiteral("page=2"));
    EXPECT_TRUE(service.requests()[1].body.isEmpty());
}

// The configured time-out bounds the wait for a silent server, from the moment it is asked.
TEST(SessionClient, GivesUpOnASilentServerAfterItsTimeOut)
{
    FakeFeedbackService service;
    // The delay is in milliseconds: the server would answer after 60 seconds, far beyond the
    // client's half second.
    service.answer(QStringLiteral("/v1/api/slow"), {200, "{}", 60'000});
    const double timeout = 0.5;
    const SessionClient client(KinloopConfig{QStringLiteral("sculptory"), service.baseUrl(), QStringLiteral("sculptory"), {}, timeout});
    QElapsedTimer clock;
    // Started just before the call, so the measured time covers the whole wait.
    clock.start();
    const auto result = client.getJSON(QStringLiteral("api/slow"), {});
    ASSERT_TRUE(std::holds_alternative<ClientError>(result));
    EXPECT_EQ(std::get<ClientError>(result).description(), QStringLiteral("Fernway network error: The request timed out."));
    // The lower bound shows that the client waited its full 0.5 seconds. The upper one is generous
    // for slow machines, yet still half of the server's delay.
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_LT(clock.elapsed(), 30'000) << "well before the server would have answered";
    // A time-out is final as well: the one request is not followed by another attempt.
    EXPECT_EQ(service.requests().size(), 1);
}

} // namespace
} // namespace sculptory::testing
