// The four forms driven as a person would: typing, choosing, sending, with the fake feedback
// service behind them; each state saved as a picture in light and dark.

#include "FakeFeedbackService.h"
#include "forms/FormPieces.h"
#include "forms/FormViews.h"
#include "forms/HexColor.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using namespace fernway;

const QByteArray kIntro = R"("intro":{"title":"Tell us more","subtitle":"We read everything.","messagePlaceholder":"What happened?","submitLabel":"Send","legal":"By sending you agree to our terms."})";
const QByteArray kSuccess = R"("success":{"title":"Thank you","body":"We got it.","ctaLabel":"Status page","ctaUrl":"https://status.example.org"})";

// Adds keys after the intro and success texts, so `configRest` must be empty or begin with a
// comma, as in `,"rating":{...}`. The two closing braces end the config and the envelope. The slug
// "served" comes back in the submissions the tests check.
QByteArray envelope(const QByteArray& configRest)
{
    return R"({"flowSlug":"served","app":{"name":"Sculptory"},"config":{)" + kIntro + "," + kSuccess + configRest + "}}";
}

// The name and the mode make the file name: "feedback-form" in dark mode becomes
// feedback-form-dark.png, so the two passes of a test do not overwrite each other.
void saveShot(QWidget& widget, const QString& name, bool dark)
{
    const QString folder = testOutputPath(QStringLiteral("ui/fernway"));
    QDir().mkpath(folder);
    widget.grab().save(folder + QStringLiteral("/%1-%2.png").arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
}

// Setting a colour without naming a group gives it to active, inactive and disabled widgets alike,
// so these roles do not change when a control is disabled.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::Mid, QColor(0x44, 0x44, 0x44));
    return palette;
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The SDK looks for a pending crash below this folder. Pointing it at a temporary one
        // keeps crashes of the real user out of the tests, and has to happen before a view is
        // made.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        Kinloop::configure(KinloopConfig{QStringLiteral("sculptory"), m_service.baseUrl(), QStringLiteral("sculptory"), {}, 5});
        // A fixed style keeps the pictures from following the desktop's theme. It must be set
        // before the next line, which takes the light palette from whichever style is current.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        m_lightPalette = QApplication::style()->standardPalette();
    }
    void TearDown() override
    {
        // The palette and the environment belong to the whole process and would otherwise carry
        // over into the tests that run next.
        QApplication::setPalette(m_lightPalette);
        qunsetenv("XDG_DATA_HOME");
    }

    void setDark(bool dark) { QApplication::setPalette(dark ? darkPalette() : m_lightPalette); }

    // Returns once the store has a form or a load error, so it also serves tests that expect the
    // load to fail. The assertion leaves only this function: after a timeout the calling test goes
    // on, and must check the state it depends on.
    template <typename View>
    static void show(View& view, QSize size = {440, 580})
    {
        view.resize(size);
        view.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.store()->hasForm() || view.store()->loadError(); }, 10'000));
        QApplication::processEvents();
    }

    // Found by type, so the label that the service sets for the button does not matter. The result
    // is null while the view has no such button.
    static QPushButton* sendButton(QWidget& view) { return view.findChild<forms::SubmitButton*>(); }

    TempDir m_data;
    FakeFeedbackService m_service;
    QPalette m_lightPalette;
};

TEST(HexColor, ReadsSixDigitColoursOnly)
{
    // The accepted spellings all give ff = 255, 88 = 136 and 00 = 0. A single "#" is optional,
    // case is ignored, and spaces and tabs around the digits are dropped.
    for (const char* text : {"#ff8800", "ff8800", "FF8800", "  #ff8800\t"})
        EXPECT_EQ(colorFromHex(QString::fromLatin1(text)), QColor(255, 136, 0)) << text;
    // The line break at the end must be refused although a tab is accepted, so QString::trimmed(),
    // which removes both, would be too generous for the parser.
    for (const char* text : {"#fff", "##ff8800", "#ff88001", "#gg8800", "#ff8800\n", ""})
        EXPECT_FALSE(colorFromHex(QString::fromLatin1(text))) << text;
}

TEST(StarRating, ClickingTheLitStarClearsAndAnyOtherSets)
{
    // The arguments are the current rating and the star clicked. Clicking the star that equals the
    // rating gives 0, which is how a rating is taken back.
    EXPECT_EQ(forms::StarRating::ratingAfterClick(3, 3), 0);
    EXPECT_EQ(forms::StarRating::ratingAfterClick(3, 5), 5);
    EXPECT_EQ(forms::StarRating::ratingAfterClick(0, 1), 1);
    forms::StarRating stars(0, Qt::red);
    const auto buttons = stars.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons[1]->accessibleName(), QStringLiteral("2 stars"));
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("1 star"));
    // Buttons count from 0, so index 3 is the fourth star: the first click sets 4 and the second
    // clears it.
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    EXPECT_EQ(stars.rating(), 4);
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    EXPECT_EQ(stars.rating(), 0);
}

TEST_F(FormsTest, FeedbackIsTypedRatedAndSent)
{
    // Rating and switch are both marked as required, but only the rating may hold the form back: a
    // switch that is off is already an answer. The select field is optional.
    const FakeAnswer published{200, envelope(R"(,"rating":{"enabled":true,"prompt":"How was it?","required":true},
        "emailField":{"enabled":true},
        "fields":[{"id":"os","label":"Distribution","type":"select","options":["Debian","Fedora"]},
                  {"id":"beta","label":"Beta builds","type":"boolean","required":true}],
        "hero":{"accentColor":"#ff8800"})")};
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        // Fetching and sending use the same path, and the service answers by path whatever the
        // method. The first pass ends with the reply to a submission in place, so the form has to
        // be put back for the second.
        m_service.answer(QStringLiteral("/v1/api/public/feedback"), published);
        // Declared before the view because the view's callback refers to it and must not outlive
        // it.
        int submittedCalls = 0;
        FeedbackView view({}, {}, [&] { ++submittedCalls; });
        show(view);
        ASSERT_TRUE(view.store()->hasForm());
        EXPECT_EQ(view.accent(), QColor(255, 136, 0));
        QPushButton* send = sendButton(view);
        ASSERT_TRUE(send);
        EXPECT_FALSE(send->isEnabled());

        QTest::keyClicks(view.findChild<QPlainTextEdit*>(), QStringLiteral("  Lovely turntables  "));
        EXPECT_FALSE(send->isEnabled()) << "the rating is required";
        // The stars are the first tool buttons in the view, so index 3 is the fourth star and
        // gives the rating of 4 expected below.
        QTest::mouseClick(view.findChildren<QToolButton*>()[3], Qt::LeftButton);
        EXPECT_TRUE(send->isEnabled()) << "a required switch never holds the form back";
        // The box has an entry ahead of the served options, which makes index 1 Debian and index 2
        // Fedora.
        view.findChild<QComboBox*>()->setCurrentIndex(2);
        saveShot(view, QStringLiteral("feedback-form"), dark);

        // Forgets the request that fetched the form, so that the submission is the only one
        // counted. The answer must be changed before the click, or the form would come back as the
        // reply.
        m_service.clear();
        m_service.answer(QStringLiteral("/v1/api/public/feedback"), {200, "{}"});
        QTest::mouseClick(send, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.store()->submitted(); }, 10'000));
        QApplication::processEvents();
        ASSERT_EQ(m_service.requests().size(), 1);
        // The view trims the message before sending, and the slug is the one the service served,
        // not the empty one passed in. The e-mail field left blank and the switch left untouched
        // add no keys.
        EXPECT_EQ(m_service.requests().first().json(),
                  (nlohmann::json{{"appSlug", "sculptory"}, {"flowSlug", "served"}, {"message", "Lovely turntables"},
                                  {"rating", 4}, {"attributes", {{"os", "Fedora"}}}, {"source", "sdk"}}));
        EXPECT_EQ(submittedCalls, 1);
        bool thanked = false;
        for (QLabel* label : view.findChildren<QLabel*>())
            thanked = thanked || label->text() == QStringLiteral("Thank you");
        EXPECT_TRUE(thanked);
        saveShot(view, QStringLiteral("feedback-sent"), dark);
    }
}

TEST_F(FormsTest, ACrashCapturedLastTimeIsShownSentAndCleared)
{
    QDir().mkpath(m_data.path() + QStringLiteral("/Fernway"));
    // This stands in for a crash kept from the previous run, and must be closed, and thereby
    // written out, before the first view looks for it.
    QFile pending(m_data.path() + QStringLiteral("/Fernway/pending-crash.json"));
    ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
    pending.write(R"({"exceptionName":"SIGSEGV","exceptionReason":"The app was terminated by signal SIGSEGV.","stackTrace":"0 sculptory\n1 libc.so.6","platform":"linux","osVersion":"12.0.0","deviceModel":"ThinkPad X1","appVersion":"2.1.0","crashedAt":756000000})");
    pending.close();
    m_service.answer(QStringLiteral("/v1/api/public/crash"), {200, envelope(R"(,"emailField":{"enabled":false})")});

    // Light goes first and only shows the form. Sending removes the pending file, so it is left to
    // the dark pass; the other way round, the second view would find no crash.
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        CrashReportView view({}, QStringLiteral("asked"), {{QStringLiteral("log.txt"), QStringLiteral("last lines")}});
        show(view, {440, 620});
        ASSERT_TRUE(view.crashStore()->fromPendingCrash());
        // The summary is built from the stored fields: "linux" gains its capital, the version gets
        // a "v", and the parts are joined by middle dots.
        EXPECT_EQ(CrashReportStore::summary(view.crashStore()->diagnostics()), QStringLiteral("ThinkPad X1 \u00b7 Linux 12.0.0 \u00b7 v2.1.0"));
        bool banner = false, name = false;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            banner = banner || label->text() == QStringLiteral("We noticed the app crashed last time.");
            name = name || label->text() == QStringLiteral("SIGSEGV");
        }
        EXPECT_TRUE(banner);
        EXPECT_TRUE(name);
        EXPECT_FALSE(view.findChild<QLineEdit*>()) << "the e-mail field is switched off";
        QTest::keyClicks(view.findChild<QPlainTextEdit*>(), QStringLiteral("It closed while exporting."));
        saveShot(view, QStringLiteral("crash-form"), dark);
        if (dark) {
            QCheckBox* include = view.findChild<QCheckBox*>();
            ASSERT_TRUE(include);
            // Clearing the box keeps the diagnostics out of the report. The attachment handed to
            // the view is not part of them and is still sent.
            include->setChecked(false);
            m_service.clear();
            QTest::mouseClick(sendButton(view), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.store()->submitted(); }, 10'000));
            const nlohmann::json body = m_service.requests().last().json();
            // The view was given "asked", but the report carries the slug from the served form.
            EXPECT_EQ(body.value("flowSlug", ""), "served");
            EXPECT_EQ(body.value("source", ""), "sdk");
            EXPECT_FALSE(body.contains("exceptionName"));
            EXPECT_EQ(body["attachments"][0].value("content", ""), "last lines");
            EXPECT_FALSE(pending.exists()) << "a reported crash is not offered again";
        }
    }
}

TEST_F(FormsTest, AContactFormThatCanNeverBeSentSaysWhy)
{
    // The name is required while its field is switched off, so nobody can supply it. Nothing is
    // sent in this test, which is why one answer serves both passes.
    m_service.answer(QStringLiteral("/v1/api/public/contact"),
                     {200, envelope(R"(,"nameField":{"enabled":false,"required":true},"emailField":{"enabled":true,"required":true},"messageField":{"enabled":true})")});
    for (bool dark : {false, true}) {
        setDark(dark);
        ContactView view({}, {});
        show(view);
        // With the name field switched off, the first line edit in the view is the one for the
        // e-mail address.
        QTest::keyClicks(view.findChild<QLineEdit*>(), QStringLiteral("ada@example.org"));
        QTest::keyClicks(view.findChild<QPlainTextEdit*>(), QStringLiteral("Hello"));
        EXPECT_FALSE(sendButton(view)->isEnabled());
        bool explained = false;
        // The label has to be visible as well as present, since a hidden explanation would not
        // help the person filling in the form.
        for (QLabel* label : view.findChildren<QLabel*>())
            explained = explained || (label->isVisible() && label->text().contains(QStringLiteral("asks for a name")));
        EXPECT_TRUE(explained);
        saveShot(view, QStringLiteral("contact-blocked"), dark);
    }
}

TEST_F(FormsTest, AProblemReportNeedsACategoryAndRecoversFromAFailedLoad)
{
    const QString path = QStringLiteral("/v1/api/public/report");
    m_service.answer(path, {404, "no"});
    for (bool dark : {false, true}) {
        setDark(dark);
        // The previous pass leaves a 500 on this path, so the 404 is set again before the new view
        // fetches.
        m_service.answer(path, {404, "no"});
        ReportView view({}, {});
        show(view);
        bool unpublished = false;
        for (QLabel* label : view.findChildren<QLabel*>())
            unpublished = unpublished || label->text() == QStringLiteral("This report flow isn't published yet.");
        EXPECT_TRUE(unpublished);
        saveShot(view, QStringLiteral("report-unpublished"), dark);

        // The answer has to change before the click on "Try again", because the click starts a
        // second fetch in the same view.
        m_service.answer(path, {200, envelope(R"(,"categories":[{"id":"bug","label":"Something broke","emoji":"🐞","hint":"A crash, a wrong picture"},{"id":"slow","label":"It is slow"}],"emailField":{"enabled":true,"required":true})")});
        QPushButton* retry = nullptr;
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Try again"))
                retry = button;
        ASSERT_TRUE(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.store()->hasForm(); }, 10'000));
        QApplication::processEvents();

        QTest::keyClicks(view.findChild<QPlainTextEdit*>(), QStringLiteral("  The turntable stutters "));
        QTest::keyClicks(view.findChild<QLineEdit*>(), QStringLiteral(" ada@example.org"));
        EXPECT_FALSE(sendButton(view)->isEnabled()) << "no category chosen yet";
        QPushButton* bug = nullptr;
        // The category button is recognised by its accessible name, which is the bare label,
        // whatever else the button shows.
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->accessibleName() == QStringLiteral("Something broke"))
                bug = button;
        ASSERT_TRUE(bug);
        QTest::mouseClick(bug, Qt::LeftButton);
        QTest::qWait(50); // the rows are laid out again after the click
        EXPECT_TRUE(sendButton(view)->isEnabled());
        saveShot(view, QStringLiteral("report-form"), dark);

        m_service.clear();
        // With a 500 the view must stay on the form: the error is shown and the button works
        // again, so the person can retry without typing anew.
        m_service.answer(path, {500, "down"});
        QTest::mouseClick(sendButton(view), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.store()->submitError().has_value(); }, 10'000));
        EXPECT_EQ(*view.store()->submitError(), QStringLiteral("Report request failed (500): down"));
        EXPECT_TRUE(sendButton(view)->isEnabled());
        // The service records a request before it answers, so the body can be checked although the
        // submission failed. The message is trimmed, while the e-mail keeps its leading space.
        EXPECT_EQ(m_service.requests().last().json(),
                  (nlohmann::json{{"appSlug", "sculptory"}, {"flowSlug", "served"}, {"category", "bug"},
                                  {"message", "The turntable stutters"}, {"email", " ada@example.org"}, {"source", "sdk"}}));
        saveShot(view, QStringLiteral("report-failed"), dark);
    }
}

TEST_F(FormsTest, EachPresentOpensAWindowOfItsOwn)
{
    m_service.answer(QStringLiteral("/v1/api/public/feedback"), {200, envelope("")});
    Kinloop::presentFeedback({}, {});
    // Has to be read before the next present call, since lastFormWindow() then returns the newer
    // window. QPointer turns null if a window is deleted, which the checks further down rely on.
    QPointer<QWidget> first = Kinloop::lastFormWindow("feedback");
    Kinloop::presentFeedback(QStringLiteral("user-1"), {});
    QPointer<QWidget> second = Kinloop::lastFormWindow("feedback");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(second->size(), QSize(440, 580));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Feedback"));
    // No answer is set for the crash path, so this window gets the default 404. Its request is
    // recorded all the same and counts below.
    Kinloop::presentCrashReport({}, {}, {});
    EXPECT_EQ(Kinloop::lastFormWindow("crash")->size(), QSize(440, 620));
    // Each window fetches its form; let those exchanges end before the windows and the
    // service go away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_service.requests().size() >= 3; }, 10000));
    QTest::qWait(50);
    // For feedback this reaches only the second window; the first is closed through its own
    // pointer, if it still exists.
    for (const char* flow : {"feedback", "crash"})
        if (QWidget* window = Kinloop::lastFormWindow(flow))
            window->close();
    if (first)
        first->close();
    QApplication::processEvents();
}

} // namespace
} // namespace sculptory::testing
