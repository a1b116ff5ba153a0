// The contact, problem-report and feedback flows: what they share with the crash flow, what
// each one's form reads, and what each one's submission sends.

#include "ContactFlow.h"
#include "CrashReportFlow.h"
#include "FakeFeedbackService.h"
#include "FeedbackFlow.h"
#include "ReportFlow.h"

#include <gtest/gtest.h>

#include <functional>

namespace sculptory::testing {
namespace {

using namespace fernway;

class FormFlowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test has a service of its own on a freshly picked port, so the SDK is pointed at it
        // again before every test.
        Kinloop::configure(KinloopConfig{QStringLiteral("sculptory"), m_service.baseUrl(), QStringLiteral("sculptory"), {}, 5});
    }

    // The body the service received from `submit`, answered with 200.
    nlohmann::json sent(const QString& path, const std::function<std::optional<FlowError>()>& submit)
    {
        // Earlier requests are dropped so that the count below covers this submission alone. With
        // no request, or more than one, the result is a null json, which equals none of the
        // expected objects.
        m_service.clear();
        m_service.answer(path, {200, {}});
        const std::optional<FlowError> failure = submit();
        // The message is built only when the check fails, so an empty optional is not dereferenced
        // here.
        EXPECT_FALSE(failure) << failure->description().toStdString();
        return m_service.requests().size() == 1 ? m_service.requests().first().json() : nlohmann::json();
    }

    FakeFeedbackService m_service;
};

// One row of the table that runs the same checks on each flow. The expected messages are put
// together from the flow's own texts, so rewording a text leaves the test passing, while a change
// in which text is chosen makes it fail.
struct FlowUnderTest {
    const char* name;
    const FormFlowTexts* texts;
    std::function<std::optional<FlowError>()> fetch;  // the flow's fetch, its error if any
    std::function<std::optional<FlowError>()> submit; // a submission with plain arguments
};

// The fetches return a different form type per flow; reducing each result to its error gives them
// one signature, which FlowUnderTest::fetch needs.
template <typename Form>
std::optional<FlowError> errorOf(const FlowResult<Form>& result)
{
    if (const auto* failure = std::get_if<FlowError>(&result))
        return *failure;
    return std::nullopt;
}

TEST_F(FormFlowsTest, EveryFlowMapsTheServiceAnswersTheSameWay)
{
    const FlowUnderTest flows[] = {
        {"contact", &ContactFlow::kTexts, [] { return errorOf(Kinloop::contactForm({})); },
         [] { return Kinloop::submitContact({}, {}, QStringLiteral("hi"), {}, {}); }},
        {"report", &ReportFlow::kTexts, [] { return errorOf(Kinloop::reportForm({})); },
         [] { return Kinloop::submitReport(QStringLiteral("bug"), QStringLiteral("hi"), {}, {}); }},
        {"feedback", &FeedbackFlow::kTexts, [] { return errorOf(Kinloop::feedbackForm({})); },
         [] { return Kinloop::submitFeedback(QStringLiteral("hi"), {}, {}, {}, {}); }},
        {"crash", &CrashReportFlow::kTexts, [] { return errorOf(Kinloop::crashReportForm({})); },
         [] { return Kinloop::submitCrashReport(QStringLiteral("hi"), {}, {}, {}, {}); }},
    };
    for (const FlowUnderTest& flow : flows) {
        SCOPED_TRACE(flow.name);
        // The service records the path as requested, and baseUrl() ends in "/v1", so the answer
        // has to be stored under the prefix and the flow's path together.
        const QString path = QStringLiteral("/v1/") + QString::fromUtf8(flow.texts->path);
        // A 404 means two things: on a fetch, that the flow is not open, with a text of its own;
        // on a submission, a plain failed request that quotes the status and the body.
        m_service.answer(path, {404, "gone"});
        const std::optional<FlowError> unpublished = flow.fetch();
        ASSERT_TRUE(unpublished);
        EXPECT_EQ(unpublished->description(), QString::fromUtf8(flow.texts->notOpenText));
        const std::optional<FlowError> submitted404 = flow.submit();
        ASSERT_TRUE(submitted404);
        EXPECT_EQ(submitted404->description(), QString::fromUtf8(flow.texts->requestPrefix) + QStringLiteral("404): gone"));

        // The byte 0xff is not valid UTF-8 on its own. The body is therefore present but
        // unreadable as text, and the message has to say "no body".
        m_service.answer(path, {500, QByteArray("\xff", 1)});
        EXPECT_EQ(flow.fetch()->description(), QString::fromUtf8(flow.texts->requestPrefix) + QStringLiteral("500): no body"));
        // This is well-formed JSON with status 200, but its config lacks the parts a form needs,
        // so the failure must come from decoding and not from the request.
        m_service.answer(path, {200, R"({"flowSlug":"f","app":{"name":"S"},"config":{}})"});
        EXPECT_TRUE(flow.fetch()->description().startsWith(QString::fromUtf8(flow.texts->decodePrefix)));
        // A submission takes a 204 with an empty body as success, so it must not try to read a
        // reply.
        m_service.answer(path, {204, {}});
        EXPECT_FALSE(flow.submit());
    }
}

TEST_F(FormFlowsTest, PublishedFormsReadWhatTheyNeedAndLeaveTheRestAbsent)
{
    // The config is inserted as it stands and must bring both of its braces; the one added at the
    // end closes the envelope.
    const auto envelope = [](const char* config) {
        return QByteArray(R"({"flowSlug":"main","app":{"name":"Sculptory","logoUrl":"https://x/l.png"},"config":)") + config + "}";
    };
    const char* intro = R"("intro":{"title":"T","subtitle":"S","messagePlaceholder":"M","submitLabel":"Send"})";
    const char* success = R"("success":{"title":"Thanks","body":"B"})";

    m_service.answer(QStringLiteral("/v1/api/public/report"),
                     {200, envelope(QByteArray("{") + intro + "," + success +
                                    R"(,"categories":[{"id":"bug","label":"Bug","emoji":"🐞"},{"id":"idea","label":"Idea"}]})")});
    const auto report = Kinloop::reportForm(QStringLiteral("main"));
    ASSERT_FALSE(errorOf(report));
    const ReportForm& reportForm = std::get<ReportForm>(report);
    EXPECT_EQ(reportForm.app.logoUrl, QStringLiteral("https://x/l.png"));
    ASSERT_EQ(reportForm.config.categories.size(), 2);
    EXPECT_EQ(reportForm.config.categories[0].emoji, QStringLiteral("🐞"));
    // The second category has neither emoji nor hint and still decodes: what the service leaves
    // out reads as absent, and so does the e-mail field below.
    EXPECT_FALSE(reportForm.config.categories[1].hint);
    EXPECT_FALSE(reportForm.config.emailField);

    struct Case {
        const char* name;
        QString path;
        QByteArray config;
        bool decodes;
    };
    // Left without its closing brace, so that each case can add its own keys after a comma and
    // then close the object.
    const QByteArray base = QByteArray("{") + intro + "," + success;
    // The pairs mark the line between needed and optional. A report must have the categories key,
    // though its list may be empty; a category needs its label and a contact field its type; a
    // rating may lack its prompt.
    const Case cases[] = {
        {"report with no categories", QStringLiteral("/v1/api/public/report"), base + "}", false},
        {"report with an empty list", QStringLiteral("/v1/api/public/report"), base + R"(,"categories":[]})", true},
        {"category without label", QStringLiteral("/v1/api/public/report"), base + R"(,"categories":[{"id":"x"}]})", false},
        {"feedback, rating without prompt", QStringLiteral("/v1/api/public/feedback"), base + R"(,"rating":{"enabled":true}})", true},
        {"feedback without success", QStringLiteral("/v1/api/public/feedback"), QByteArray("{") + intro + "}", false},
        {"contact with only what it needs", QStringLiteral("/v1/api/public/contact"), base + "}", true},
        {"contact field without type", QStringLiteral("/v1/api/public/contact"), base + R"(,"fields":[{"id":"a","label":"A"}]})", false},
        {"contact select field", QStringLiteral("/v1/api/public/contact"),
         base + R"(,"fields":[{"id":"os","label":"OS","type":"select","options":["Debian","Fedora"],"required":true}]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service.answer(c.path, {200, envelope(c.config)});
        std::optional<FlowError> failure;
        // The end of the path picks the form to fetch. Whatever matches neither ending goes to the
        // contact form, so a case for a further flow needs a branch here.
        if (c.path.endsWith(QLatin1String("report")))
            failure = errorOf(Kinloop::reportForm({}));
        else if (c.path.endsWith(QLatin1String("feedback")))
            failure = errorOf(Kinloop::feedbackForm({}));
        else
            failure = errorOf(Kinloop::contactForm({}));
        EXPECT_EQ(!failure, c.decodes) << (failure ? failure->description().toStdString() : "decoded");
        if (failure) {
            // Checking the kind keeps a refused connection or a wrong status from passing as a
            // config that was rightly turned down.
            EXPECT_EQ(failure->kind, FlowError::Kind::decode);
        }
    }
}

// Whole objects are compared, so an extra key fails the test just as a missing one does; the order
// of keys does not matter.
TEST_F(FormFlowsTest, SubmissionsSendOnlyWhatWasGiven)
{
    const QString contact = QStringLiteral("/v1/api/public/contact");
    // Empty name, message and attributes are left out, but an empty flow slug that was given is
    // sent as "". The e-mail of one space goes out untouched, since nothing is trimmed at this
    // level.
    EXPECT_EQ(sent(contact, [] { return Kinloop::submitContact(QString(), QStringLiteral(" "), QString(), FieldValues{}, QString()); }),
              (nlohmann::json{{"appSlug", "sculptory"}, {"flowSlug", ""}, {"email", " "}, {"source", "sdk"}}));
    EXPECT_EQ(sent(contact,
                   [] {
                       return Kinloop::submitContact(QStringLiteral("Ada"), {}, QStringLiteral("hello"),
                                                     FieldValues{{QStringLiteral("os"), QStringLiteral("Debian")}}, {});
                   }),
              (nlohmann::json{{"appSlug", "sculptory"}, {"name", "Ada"}, {"message", "hello"},
                              {"attributes", {{"os", "Debian"}}}, {"source", "sdk"}}));

    // Category and message belong to every report, so an empty category is sent as "", while the
    // empty e-mail is dropped.
    EXPECT_EQ(sent(QStringLiteral("/v1/api/public/report"), [] { return Kinloop::submitReport(QString(), QStringLiteral(" x "), QString(), {}); }),
              (nlohmann::json{{"appSlug", "sculptory"}, {"category", ""}, {"message", " x "}, {"source", "sdk"}}));

    const QString feedback = QStringLiteral("/v1/api/public/feedback");
    // A rating of 0 is a value and is sent. Leaving the rating out takes an empty optional, as in
    // the next call, whose body has no rating key.
    EXPECT_EQ(sent(feedback, [] { return Kinloop::submitFeedback(QStringLiteral("ok"), 0, QString(), FieldValues{}, {}); }),
              (nlohmann::json{{"appSlug", "sculptory"}, {"message", "ok"}, {"rating", 0}, {"source", "sdk"}}));
    // Feedback keeps its empty message as "", unlike the contact flow above, which drops it.
    EXPECT_EQ(sent(feedback, [] { return Kinloop::submitFeedback(QString(), {}, QStringLiteral("a@b.c"), {}, QStringLiteral("beta")); }),
              (nlohmann::json{{"appSlug", "sculptory"}, {"flowSlug", "beta"}, {"message", ""}, {"email", "a@b.c"}, {"source", "sdk"}}));
}

} // namespace
} // namespace sculptory::testing
