// The crash-report flow against a fake feedback service: the published form, the report's
// body as the service receives it, and each failure's sentence.

#include "CrashReportFlow.h"
#include "FakeFeedbackService.h"
#include "SessionClient.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using namespace fernway;

// A reply that leaves out the optional log field and the app's logo and holds one unknown key, so
// the tests can show that absent parts stay empty and extra ones do no harm.
const char* kEnvelope = R"({
  "flowSlug": "crash-default",
  "app": {"name": "Sculptory"},
  "config": {
    "intro": {"title": "It crashed", "subtitle": "Sorry", "messagePlaceholder": "What happened?", "submitLabel": "Send"},
    "emailField": {"enabled": true, "required": false},
    "success": {"title": "Thanks", "body": "We read every report.", "ctaUrl": "https://example.org/status"},
    "hero": {"accentColor": "#3366ff"},
    "unknownKey": 1
  }
})";

// Kinloop's configuration is shared by the whole process and some tests replace it, so SetUp
// points it at this fixture's own fake service before each test.
class CrashReportFlowTest : public ::testing::Test {
protected:
    void SetUp() override { configure(m_service.baseUrl()); }

    static void configure(const QUrl& base, double timeout = 5)
    {
        Kinloop::configure(KinloopConfig{QStringLiteral("sculptory"), base, QStringLiteral("sculptory"), std::nullopt, timeout});
    }

    // Sends one report, checks that it was accepted and how it was sent, and returns the JSON body
    // the service received. Clearing the service first makes the count of one refer to this
    // submission alone, so a test can call this repeatedly.
    nlohmann::json submittedBody(const QString& message, const std::optional<QString>& email,
                                 const std::optional<CrashDiagnostics>& diagnostics,
                                 const QList<CrashAttachment>& attachments, const std::optional<QString>& flowSlug)
    {
        m_service.clear();
        m_service.answer(QStringLiteral("/v1/api/public/crash"), {204, {}});
        const std::optional<FlowError> failure = Kinloop::submitCrashReport(message, email, diagnostics, attachments, flowSlug);
        EXPECT_FALSE(failure) << failure->description().toStdString();
        // first() must not be called on an empty list, so the body comes back as a null value
        // instead.
        if (m_service.requests().size() != 1)
            return {};
        const RecordedRequest& request = m_service.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "application/json");
        return request.json();
    }

    FakeFeedbackService m_service;
};

TEST_F(CrashReportFlowTest, FetchesThePublishedFormWithItsQuery)
{
    m_service.answer(QStringLiteral("/v1/api/public/crash"), {200, kEnvelope});
    // The space in the slug is there to check the escaping: it must arrive as %20 in the query
    // below.
    const FlowResult<CrashForm> result = Kinloop::crashReportForm(QStringLiteral("night shift"));
    // The text after << is evaluated only when the assertion fails, so std::get<FlowError> cannot
    // throw on success.
    ASSERT_TRUE(std::holds_alternative<CrashForm>(result)) << std::get<FlowError>(result).description().toStdString();
    const CrashForm& form = std::get<CrashForm>(result);
    EXPECT_EQ(form.flowSlug, QStringLiteral("crash-default"));
    EXPECT_EQ(form.app.name, QStringLiteral("Sculptory"));
    EXPECT_FALSE(form.app.logoUrl);
    EXPECT_EQ(form.config.intro.submitLabel, QStringLiteral("Send"));
    EXPECT_FALSE(form.config.logField);
    ASSERT_TRUE(form.config.emailField);
    // Compared with a filled optional, because EXPECT_FALSE on the optional itself would test
    // whether the value is present, not whether it is false.
    EXPECT_EQ(form.config.emailField->required, std::optional<bool>(false));
    EXPECT_EQ(form.config.success.ctaUrl, QStringLiteral("https://example.org/status"));
    EXPECT_EQ(form.config.hero->accentColor, QStringLiteral("#3366ff"));

    ASSERT_EQ(m_service.requests().size(), 1);
    const RecordedRequest& request = m_service.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, QStringLiteral("appSlug=sculptory&flowSlug=night%20shift"));
    EXPECT_EQ(request.header("Accept"), "application/json");
    // A GET carries no body, so it must not announce a content type.
    EXPECT_TRUE(request.header("Content-Type").isEmpty());

    // A missing slug and an empty one both leave flowSlug out of the query. A submission differs:
    // there an empty slug is sent as "".
    for (const std::optional<QString>& slug : {std::optional<QString>(), std::optional<QString>(QString())}) {
        m_service.clear();
        // The result is ignored on purpose; only the recorded query matters here.
        Kinloop::crashReportForm(slug);
        ASSERT_EQ(m_service.requests().size(), 1);
        EXPECT_EQ(m_service.requests().first().query, QStringLiteral("appSlug=sculptory"));
    }
}

// Failures come in two groups: the status decides first, and only a 200 is read as a form. The
// reply is set anew for each case, and both the kind and the sentence shown to the user are
// checked.
TEST_F(CrashReportFlowTest, EachFailureSaysWhatWentWrong)
{
    struct Case {
        const char* name;
        FakeAnswer answer;
        FlowError::Kind kind;
        QString description; // the whole sentence, or its beginning when it ends in a reason
        bool prefixOnly = false;
    };
    // For a form, 404 means "not published" whatever the page says. Other error statuses quote the
    // body: bytes that aren't UTF-8 become "no body", while an empty body leaves nothing after the
    // colon. The decode cases are valid replies that lack the app or the intro, or aren't JSON at
    // all.
    const Case cases[] = {
        {"unpublished", {404, "<html>gone</html>"}, FlowError::Kind::notOpen, QStringLiteral("This crash flow isn't published yet.")},
        {"server error, not UTF-8", {500, QByteArray("\xff\xfe\xfd", 3)}, FlowError::Kind::http,
         QStringLiteral("Crash report request failed (500): no body")},
        {"server error, empty", {503, {}}, FlowError::Kind::http, QStringLiteral("Crash report request failed (503): ")},
        {"no app", {200, R"({"flowSlug":"x","config":{}})"}, FlowError::Kind::decode,
         QStringLiteral("Couldn't read the crash flow config: "), true},
        {"not JSON", {200, "<html>"}, FlowError::Kind::decode, QStringLiteral("Couldn't read the crash flow config: "), true},
        {"config without intro", {200, R"({"flowSlug":"x","app":{"name":"S"},"config":{"success":{"title":"t","body":"b"}}})"},
         FlowError::Kind::decode, QStringLiteral("Couldn't read the crash flow config: "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service.answer(QStringLiteral("/v1/api/public/crash"), c.answer);
        const FlowResult<CrashForm> result = Kinloop::crashReportForm(std::nullopt);
        ASSERT_TRUE(std::holds_alternative<FlowError>(result));
        const FlowError& failure = std::get<FlowError>(result);
        EXPECT_EQ(failure.kind, c.kind);
        if (c.prefixOnly) {
            EXPECT_TRUE(failure.description().startsWith(c.description)) << failure.description().toStdString();
            // The sentence must be longer than its fixed beginning, so that a reason really
            // follows; the reason's wording is left open.
            EXPECT_GT(failure.description().size(), c.description.size());
        } else {
            EXPECT_EQ(failure.description(), c.description);
        }
    }

    // A submission answered 404 is a plain request failure, with the page as its body.
    m_service.answer(QStringLiteral("/v1/api/public/crash"), {404, "missing"});
    const std::optional<FlowError> submitted = Kinloop::submitCrashReport(QStringLiteral("m"), {}, {}, {}, {});
    ASSERT_TRUE(submitted);
    EXPECT_EQ(submitted->description(), QStringLiteral("Crash report request failed (404): missing"));
}

TEST_F(CrashReportFlowTest, SlowAnswersTimeOutAndInsecureAddressesAreNeverUsed)
{
    // The limit has to stay well below the delay of the fake answer, or the form would arrive and
    // the test would see a success.
    configure(m_service.baseUrl(), 0.3);
    m_service.answer(QStringLiteral("/v1/api/public/crash"), {200, kEnvelope, 3000});
    const FlowResult<CrashForm> slow = Kinloop::crashReportForm(std::nullopt);
    ASSERT_TRUE(std::holds_alternative<FlowError>(slow));
    EXPECT_EQ(std::get<FlowError>(slow).kind, FlowError::Kind::transport);
    EXPECT_TRUE(std::get<FlowError>(slow).description().startsWith(QStringLiteral("Network error: ")));

    // Crash reports carry device data and logs: plain http goes nowhere but this machine.
    m_service.clear();
    // Another host over plain http. Both the form and the submission must be refused as notOpen,
    // the kind an unpublished flow also gets, and not as a transport error, which would mean that
    // a connection had been tried.
    configure(QUrl(QStringLiteral("http://feedback.example.org/v1")));
    const FlowResult<CrashForm> insecure = Kinloop::crashReportForm(std::nullopt);
    ASSERT_TRUE(std::holds_alternative<FlowError>(insecure));
    EXPECT_EQ(std::get<FlowError>(insecure).kind, FlowError::Kind::notOpen);
    const std::optional<FlowError> insecureSubmit = Kinloop::submitCrashReport(QStringLiteral("m"), {}, {}, {}, {});
    ASSERT_TRUE(insecureSubmit);
    EXPECT_EQ(insecureSubmit->kind, FlowError::Kind::notOpen);
    // The session client applies the same rule to its own requests but reports it with a different
    // error type and sentence.
    const auto client = SessionClient(*Kinloop::config()).postJSON(QStringLiteral("api/x"), nlohmann::json::object());
    ASSERT_TRUE(std::holds_alternative<ClientError>(client));
    EXPECT_EQ(std::get<ClientError>(client).description(), QStringLiteral("Fernway baseURL is not a valid HTTP URL."));
    EXPECT_TRUE(m_service.requests().isEmpty());

    // https is accepted for a remote host, while http passes only for this machine, by name or as
    // an IPv6 address. An address in a private network is still another machine, and a scheme
    // other than these two is refused even for localhost.
    EXPECT_TRUE(isSecureServiceAddress(QUrl(QStringLiteral("https://feedback.example.org"))));
    EXPECT_TRUE(isSecureServiceAddress(QUrl(QStringLiteral("http://localhost:8080"))));
    EXPECT_TRUE(isSecureServiceAddress(QUrl(QStringLiteral("http://[::1]:8080"))));
    EXPECT_FALSE(isSecureServiceAddress(QUrl(QStringLiteral("http://10.0.0.2"))));
    EXPECT_FALSE(isSecureServiceAddress(QUrl(QStringLiteral("ftp://localhost"))));
}

// Optional values must be left out of the body when they are not given, while a value that is
// given but empty is judged key by key. The cases below fix that choice for each one.
TEST_F(CrashReportFlowTest, TheReportBodyCarriesWhatWasGivenAndNothingElse)
{
    // No diagnostics: the three keys every report has.
    EXPECT_EQ(submittedBody(QStringLiteral(" it broke "), std::nullopt, std::nullopt, {}, std::nullopt),
              (nlohmann::json{{"appSlug", "sculptory"}, {"message", " it broke "}, {"source", "sdk"}}));

    // This machine's diagnostics: no exception, so "sdk", and no time.
    const nlohmann::json current = submittedBody(QStringLiteral("m"), std::nullopt, CrashDiagnostics::current(), {}, std::nullopt);
    // The source depends on the exception name: these diagnostics have a platform and a system
    // version but no exception, so the report still counts as sent by the user.
    EXPECT_EQ(current.value("source", ""), "sdk");
    EXPECT_EQ(current.value("platform", ""), "linux");
    EXPECT_TRUE(current.contains("osVersion"));
    EXPECT_FALSE(current.contains("exceptionName"));
    EXPECT_FALSE(current.contains("crashedAt"));

    struct Case {
        const char* name;
        std::optional<QString> email;
        std::optional<CrashDiagnostics> diagnostics;
        QList<CrashAttachment> attachments;
        std::optional<QString> flowSlug;
        nlohmann::json expectedPart;
        std::vector<const char*> absentKeys;
    };
    CrashDiagnostics emptyName;
    // The optional is set although its text is empty. That is enough to turn the source into
    // "sdk_auto", whereas a reason without a name is not.
    emptyName.exceptionName = QString();
    CrashDiagnostics reasonOnly;
    reasonOnly.exceptionReason = QStringLiteral("r");
    CrashDiagnostics late;
    // The service gets whole milliseconds since 1970, so 1999 must arrive as 1999, neither cut to
    // seconds nor rounded to 2000.
    late.crashedAt = QDateTime::fromMSecsSinceEpoch(1999, QTimeZone::utc());
    CrashDiagnostics early;
    // Zero is a real time here and must not be mistaken for a missing one.
    early.crashedAt = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    // Empty values are treated differently by key: an empty e-mail is dropped but a blank one is
    // sent as it stands, and an empty flow slug is kept. An attachment counts by its content, so
    // one without text is dropped even if it has a name, and one with text is kept even without a
    // name. When none is left, the attachments key goes too.
    const Case cases[] = {
        {"empty exception name", {}, emptyName, {}, {}, {{"source", "sdk_auto"}, {"exceptionName", ""}}, {}},
        {"reason without name", {}, reasonOnly, {}, {}, {{"source", "sdk"}, {"exceptionReason", "r"}}, {"exceptionName"}},
        {"crash time in milliseconds", {}, late, {}, {}, {{"crashedAt", 1999}}, {}},
        {"crash time at the epoch", {}, early, {}, {}, {{"crashedAt", 0}}, {}},
        {"empty e-mail", QString(), {}, {}, {}, nlohmann::json::object(), {"email"}},
        {"blank e-mail", QStringLiteral(" "), {}, {}, {}, {{"email", " "}}, {}},
        {"empty flow slug", {}, {}, {}, QString(), {{"flowSlug", ""}}, {}},
        {"only empty attachments", {}, {}, {{QStringLiteral("a.log"), QString()}}, {}, nlohmann::json::object(), {"attachments"}},
        {"empty and full attachments",
         {},
         {},
         {{QStringLiteral("a.log"), QString()}, {QString(), QStringLiteral("line")}},
         {},
         {{"attachments", nlohmann::json::array({{{"name", ""}, {"content", "line"}}})}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json body = submittedBody(QStringLiteral("m"), c.email, c.diagnostics, c.attachments, c.flowSlug);
        // A key missing from the body reads as null here and shows up as a mismatch with the
        // expected value.
        for (const auto& [key, value] : c.expectedPart.items())
            EXPECT_EQ(body.value(key, nlohmann::json()), value) << key;
        for (const char* key : c.absentKeys)
            EXPECT_FALSE(body.contains(key)) << key;
        // Checked for each case, whatever it is about: a value that isn't given has no key, rather
        // than a key holding null.
        for (const auto& [key, value] : body.items())
            EXPECT_FALSE(value.is_null()) << key << " is written as null";
    }
}

TEST_F(CrashReportFlowTest, ConfigurationSentencesAndLaterConfigurations)
{
    // A fresh process would have no configuration; this one restores the state by hand.
    const std::optional<KinloopConfig> saved = Kinloop::config();
    ASSERT_TRUE(saved);
    // Two layers have their own sentence for a missing configuration. Both are compared as fixed
    // texts, without having to clear the configuration first.
    EXPECT_EQ(Kinloop::notConfiguredDescription(),
              QStringLiteral("Kinloop.configure(_:) must be called before any other SDK method."));
    EXPECT_EQ(FormFlow::notConfigured(CrashReportFlow::kTexts).description(),
              QStringLiteral("Kinloop.configure(_:) must be called first."));
    // A request started with one configuration keeps it: the next configure only changes later ones.
    m_service.answer(QStringLiteral("/v1/api/public/crash"), {204, {}});
    // Only the app slug needs to differ visibly: the address is still the fake service, so the
    // request can be inspected. Nothing has to be put back, as SetUp configures anew for the next
    // test of this fixture.
    Kinloop::configure(KinloopConfig{QStringLiteral("other"), m_service.baseUrl(), QStringLiteral("x"), std::nullopt, 5});
    Kinloop::submitCrashReport(QStringLiteral("m"), {}, {}, {}, {});
    ASSERT_EQ(m_service.requests().size(), 1);
    EXPECT_EQ(m_service.requests().first().json().value("appSlug", ""), "other");
}

} // namespace
} // namespace sculptory::testing
