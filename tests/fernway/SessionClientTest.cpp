// The SDK's JSON client against the fake feedback service.

#include "FakeFeedbackService.h"
#include "SessionClient.h"

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using namespace fernway;

TEST(SessionClient, SendsQueriesInOrderAndReadsJsonAnswers)
{
    FakeFeedbackService service;
    service.answer(QStringLiteral("/v1/api/public/wishlist"), {200, R"({"ideas":[]})"});
    const SessionClient client(KinloopConfig{QStringLiteral("sculptory"), service.baseUrl(), QStringLiteral("sculptory"), {}, 5});

    const auto withItems = client.getJSON(QStringLiteral("api/public/wishlist"),
                                          {{QStringLiteral("sort"), QStringLiteral("top")}, {QStringLiteral("mine"), std::nullopt},
                                           {QStringLiteral("appSlug"), QStringLiteral("sculptory")}});
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(withItems));
    EXPECT_EQ(std::get<nlohmann::json>(withItems), nlohmann::json::parse(R"({"ideas":[]})"));
    const auto without = client.getJSON(QStringLiteral("api/public/wishlist"), {});
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_EQ(service.requests()[0].query, QStringLiteral("sort=top&mine&appSlug=sculptory"));
    EXPECT_FALSE(service.requests()[1].hadQuestionMark);
    EXPECT_EQ(service.requests()[1].header("Accept"), "application/json");

    const auto posted = client.sendJSON("DELETE", QStringLiteral("api/public/wishlist"), {{"ideaId", "7"}});
    ASSERT_EQ(service.requests().size(), 3);
    EXPECT_EQ(service.requests()[2].method, "DELETE");
    EXPECT_EQ(service.requests()[2].json(), (nlohmann::json{{"ideaId", "7"}}));
    EXPECT_EQ(service.requests()[2].header("Content-Type"), "application/json");
}

TEST(SessionClient, FailuresAreDescribedInItsOwnWords)
{
    FakeFeedbackService service;
    const SessionClient client(KinloopConfig{QStringLiteral("sculptory"), service.baseUrl(), QStringLiteral("sculptory"), {}, 5});
    struct Case {
        const char* name;
        FakeAnswer answer;
        QString description;
        bool prefixOnly = false;
    };
    const Case cases[] = {
        {"html 404", {404, "<html>missing</html>"}, QStringLiteral("Fernway session start failed (404): <html>missing</html>")},
        {"500 not UTF-8", {500, QByteArray("\xc3\x28", 2)}, QStringLiteral("Fernway session start failed (500): no body")},
        {"200 empty", {200, {}}, QStringLiteral("Fernway response decode error: "), true},
        {"204 empty", {204, {}}, QStringLiteral("Fernway response decode error: "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(QStringLiteral("/v1/api/x"), c.answer);
        const auto result = client.postJSON(QStringLiteral("api/x"), nlohmann::json::object());
        ASSERT_TRUE(std::holds_alternative<ClientError>(result));
        const QString description = std::get<ClientError>(result).description();
        if (c.prefixOnly)
            EXPECT_TRUE(description.startsWith(c.description)) << description.toStdString();
        else
            EXPECT_EQ(description, c.description);
    }

    const SessionClient closed(KinloopConfig{QStringLiteral("s"), QUrl(QStringLiteral("http://127.0.0.1:1/v1")), QStringLiteral("s"), {}, 5});
    const auto refused = closed.getJSON(QStringLiteral("api/x"), {});
    ASSERT_TRUE(std::holds_alternative<ClientError>(refused));
    EXPECT_TRUE(std::get<ClientError>(refused).description().startsWith(QStringLiteral("Fernway network error: ")));
}

} // namespace
} // namespace sculptory::testing
