// The in-app browser under a real X server: it shows a page from a loopback server, keeps to
// web addresses, hands other sites to the browser and gives up on a page that never arrives;
// and where no web view can start in the process, none is made.

#include "ui/utility/windows/InAppBrowserSheet.h"
#include "ui/utility/windows/WebViewSupport.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "support/ViewTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

namespace sculptory::testing {
namespace {

using ui::windows::InAppBrowserSheet;
using namespace std::chrono_literals;

class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Chromium will not start its sandbox as root (as CI runs); elsewhere it stays on.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu";
        if (geteuid() == 0)
            flags += " --no-sandbox";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }

    void SetUp() override
    {
        m_server = std::make_unique<LoopbackHttpServer>(m_root.path());
        const QString other = QStringLiteral("http://localhost:%1/elsewhere").arg(m_server->port());
        serveHtml("/p/sculptory",
                  "<html><head><title>Sculptory Help</title></head><body><h1>Help</h1>"
                  "<a id='local' href='file:///etc/hostname'>local</a> "
                  "<a id='inside' href='/p/sculptory/more'>more</a> "
                  "<a id='outside' href='" + other.toStdString() + "'>elsewhere</a></body></html>");
        serveHtml("/p/sculptory/more", "<html><head><title>More help</title></head><body>More</body></html>");
    }

    void serveHtml(const QString& path, const std::string& body)
    {
        m_server->setRule(path, {{"body", body}, {"headers", {{"Content-Type", "text/html; charset=utf-8"}}}});
    }

    // A shown sheet on `path` whose browser opener records what it is given.
    std::unique_ptr<InAppBrowserSheet> sheet(const QString& path)
    {
        auto made = std::make_unique<InAppBrowserSheet>(QStringLiteral("Sculptory Help"), m_server->url(path));
        made->openExternally = [this](const QUrl& url) { m_opened << url; };
        made->show();
        return made;
    }

    // The sheet's page view, which the web page plug-in makes.
    static QWebEngineView* view(InAppBrowserSheet& sheet)
    {
        auto* made = qobject_cast<QWebEngineView*>(sheet.webView());
        EXPECT_NE(made, nullptr) << "the web page plug-in did not load";
        return made;
    }

    static bool waitForTitle(InAppBrowserSheet& sheet, const QString& title)
    {
        return view(sheet) && QTest::qWaitFor([&] { return view(sheet)->title() == title; }, 30'000);
    }

    static void clickLink(InAppBrowserSheet& sheet, const QString& id)
    {
        view(sheet)->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(id));
    }

    TempDir m_root;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QList<QUrl> m_opened;
};

TEST_F(BrowserTest, ShowsThePageAndKeepsToWebAddresses)
{
    auto browser = sheet("/p/sculptory");
    ASSERT_TRUE(waitForTitle(*browser, "Sculptory Help"));
    EXPECT_TRUE(browser->failureText().isEmpty());

    // A file: link in the page goes nowhere: the page stays.
    QSignalSpy refused(browser.get(), &InAppBrowserSheet::navigationRefused);
    clickLink(*browser, "local");
    QTest::qWait(500);
    EXPECT_EQ(view(*browser)->url(), m_server->url("/p/sculptory"));
    EXPECT_EQ(view(*browser)->title(), "Sculptory Help");
    // Nor does one asked of the view directly.
    view(*browser)->load(QUrl(QStringLiteral("file:///etc/hostname")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }, 5000));
    EXPECT_EQ(refused.last().first().toUrl(), QUrl(QStringLiteral("file:///etc/hostname")));
    EXPECT_EQ(view(*browser)->url(), m_server->url("/p/sculptory"));
    EXPECT_TRUE(m_opened.isEmpty()) << "a refused address is not handed to the browser either";

    // Another site opens in the browser; the sheet keeps its page.
    clickLink(*browser, "outside");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_opened.isEmpty(); }, 5000));
    EXPECT_EQ(m_opened.first().host(), "localhost");
    EXPECT_EQ(view(*browser)->title(), "Sculptory Help");

    // A page of the same site opens in the sheet; "Open in your browser" still opens the
    // address the sheet was given.
    clickLink(*browser, "inside");
    ASSERT_TRUE(waitForTitle(*browser, "More help"));
    m_opened.clear();
    QTest::mouseClick(browser->findChild<QAbstractButton*>("openInBrowser"), Qt::LeftButton);
    EXPECT_EQ(m_opened, QList<QUrl>{m_server->url("/p/sculptory")});
    EXPECT_TRUE(browser->isVisible()) << "the sheet stays open";

    inBothAppearances([&](bool) {
        browser->update();
        QTest::qWait(100);
        saveViewScreenshot(*browser, "utility", "browser");
    });
}

TEST_F(BrowserTest, RefusesAnAddressThatIsNoWebPage)
{
    InAppBrowserSheet browser(QStringLiteral("Local"), QUrl(QStringLiteral("file:///etc/hostname")));
    browser.show();
    EXPECT_FALSE(browser.failureText().isEmpty());
    EXPECT_FALSE(InAppBrowserSheet::isWebAddress(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(InAppBrowserSheet::isWebAddress(QUrl(QStringLiteral("ftp://example.com/"))));
    EXPECT_TRUE(InAppBrowserSheet::isWebAddress(QUrl(QStringLiteral("HTTPS://example.com/"))));
}

TEST_F(BrowserTest, APageThatNeverArrivesIsStoppedAndSaysSo)
{
    m_server->setRule("/slow", {{"body", std::string(4000, 'x')}, {"drip_bytes", 1}, {"drip_delay_ms", 1000},
                                {"headers", {{"Content-Type", "text/html"}}}});
    auto browser = sheet("/slow");
    browser->setLoadTimeout(800ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->failureText().isEmpty(); }, 10'000));
    EXPECT_TRUE(browser->failureText().contains("too long"));
    // The header stays usable.
    QTest::mouseClick(browser->findChild<QAbstractButton*>("openInBrowser"), Qt::LeftButton);
    EXPECT_EQ(m_opened, QList<QUrl>{m_server->url("/slow")});
    inBothAppearances([&](bool) { saveViewScreenshot(*browser, "utility", "browser-timeout"); });
}

TEST_F(BrowserTest, AnErrorPageOfTheServerIsShownAsTheServerSentIt)
{
    m_server->setRule("/missing", {{"status", 404}});
    auto browser = sheet("/missing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(*browser)->title().contains("404"); }, 30'000));
    EXPECT_TRUE(browser->failureText().isEmpty());
}

TEST_F(BrowserTest, DoneReturnAndEscapeCloseTheSheet)
{
    for (const auto close : {+[](InAppBrowserSheet& s) { QTest::mouseClick(s.findChild<QAbstractButton*>("done"), Qt::LeftButton); },
                             +[](InAppBrowserSheet& s) { QTest::keyClick(&s, Qt::Key_Return); },
                             +[](InAppBrowserSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }}) {
        auto browser = sheet("/p/sculptory");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        QSignalSpy finished(browser.get(), &QDialog::finished);
        close(*browser);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(browser->isVisible());
    }
}

TEST_F(BrowserTest, TitleIsShownAsGiven)
{
    InAppBrowserSheet browser(QStringLiteral("<b>%1 **bold**</b>"), m_server->url("/p/sculptory"));
    auto* title = browser.findChild<QLabel*>("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "<b>%1 **bold**</b>");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace sculptory::testing

namespace sculptory::testing {
namespace {

namespace WebViewSupport = ui::windows::WebViewSupport;

// Where Qt WebEngine would end the program, no web view is made: as root with the sandbox on,
// or with its helper program or resources missing.
TEST(WebViewSupport, AWebViewStartsOnlyWhereQtWebEngineCanRun)
{
    using Facts = WebViewSupport::Facts;
    struct Case {
        const char* name;
        Facts facts;
        bool starts;
    };
    const Case cases[] = {
        {"an ordinary user", Facts{false, false, true, true}, true},
        {"root with the sandbox on", Facts{true, false, true, true}, false},
        {"root with the sandbox off", Facts{true, true, true, true}, true},
        {"no helper program", Facts{false, false, false, true}, false},
        {"no resources", Facts{false, false, true, false}, false},
        {"root with the sandbox off and no resources", Facts{true, true, true, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!WebViewSupport::obstacle(c.facts).has_value(), c.starts) << c.name;
    EXPECT_EQ(WebViewSupport::obstacle(Facts{true, false, true, true}),
              QStringLiteral("Qt WebEngine does not run as root with its sandbox on"));
}

TEST(WebViewSupport, TheSandboxIsOffOnlyWhenSaidSo)
{
    EXPECT_FALSE(WebViewSupport::sandboxDisabled(std::nullopt, {}, {"sculptory"}));
    EXPECT_TRUE(WebViewSupport::sandboxDisabled(QStringLiteral("1"), {}, {}));
    EXPECT_FALSE(WebViewSupport::sandboxDisabled(QStringLiteral("0"), {}, {}));
    EXPECT_FALSE(WebViewSupport::sandboxDisabled(QString(), {}, {}));
    EXPECT_TRUE(WebViewSupport::sandboxDisabled(std::nullopt, "--disable-gpu --no-sandbox", {}));
    EXPECT_FALSE(WebViewSupport::sandboxDisabled(std::nullopt, "--no-sandboxing", {}));
    EXPECT_TRUE(WebViewSupport::sandboxDisabled(std::nullopt, {}, {"sculptory", "--no-sandbox"}));
}

// This process as the tests run it: the helper and resources Debian installs are found, and
// root counts only with the sandbox on.
TEST(WebViewSupport, ReadsThisProcess)
{
    const WebViewSupport::Facts facts = WebViewSupport::currentFacts();
    EXPECT_TRUE(facts.helperFound);
    EXPECT_TRUE(facts.resourcesFound);
    EXPECT_EQ(facts.runningAsRoot, geteuid() == 0);
}

} // namespace
} // namespace sculptory::testing
