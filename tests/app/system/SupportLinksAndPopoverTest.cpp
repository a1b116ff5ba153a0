/*
 * Checks the support addresses and the diagnostics popover, both over a defaults file in a
 * temporary folder. The link tests change the stored site and mail address and look at which
 * values are accepted and which fall back to the built-in ones. The popover tests pass lambdas for
 * the summary and the log action, then watch closeRequested to see when each action closes it.
 */
#include "app/system/DiagnosticsPopoverModel.h"
#include "app/system/SupportLinks.h"

#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sculptory::app;
using sculptory::core::AppSettings;
using sculptory::core::UserDefaults;
using sculptory::testing::TempDir;

TEST(SupportLinks, FeedbackPagesEndInTheProductSlugAndTheWebsiteHasNoPath)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    // Nothing is stored yet, so these are the built-in addresses. Only the help page is compared
    // in full; the other feedback pages are compared by path.
    EXPECT_EQ(SupportLinks::help(defaults), QUrl(QStringLiteral("https://feedback.sculptory.app/p/sculptory")));
    EXPECT_EQ(SupportLinks::contact(defaults).path(), QStringLiteral("/contact/sculptory"));
    EXPECT_EQ(SupportLinks::feedback(defaults).path(), QStringLiteral("/feedback/sculptory"));
    EXPECT_EQ(SupportLinks::wishlist(defaults).path(), QStringLiteral("/wishlist/sculptory"));
    EXPECT_EQ(SupportLinks::crashPage(defaults).path(), QStringLiteral("/crash/sculptory"));
    EXPECT_EQ(SupportLinks::website(defaults), QUrl(QStringLiteral("https://sculptory.app")));
    EXPECT_TRUE(SupportLinks::website(defaults).path().isEmpty());

    // Of a stored site only the origin is used: the old path and the query are dropped, and the
    // page's own path is put in their place.
    defaults.setValue(SupportLinks::kFeedbackSiteKey, QStringLiteral("https://support.example.org/old/path?x=1"));
    EXPECT_EQ(SupportLinks::help(defaults), QUrl(QStringLiteral("https://support.example.org/p/sculptory")));
    // Only an HTTPS origin is taken from the settings.
    defaults.setValue(SupportLinks::kFeedbackSiteKey, QStringLiteral("http://support.example.org"));
    EXPECT_EQ(SupportLinks::help(defaults).host(), QStringLiteral("feedback.sculptory.app"));
    // An address with a query part is refused whole and not cut at the question mark, so the
    // default address is returned.
    defaults.setValue(SupportLinks::kSupportEmailKey, QStringLiteral("help@example.org?cc=other@example.org"));
    EXPECT_EQ(SupportLinks::supportEmail(defaults), SupportLinks::kDefaultSupportEmail);
    defaults.setValue(SupportLinks::kSupportEmailKey, QStringLiteral("help@example.org"));
    EXPECT_EQ(SupportLinks::supportEmail(defaults), QStringLiteral("help@example.org"));
}

TEST(DiagnosticsPopoverModel, CopyPutsTheSummaryOfTheMomentOnTheClipboardAndClosesLater)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults, QStringLiteral("trellis"));
    QString summary = QStringLiteral("Sculptory dev (0)\nWorkspace: mounted");
    int logsShown = 0;
    // The summary is passed as a function over a local variable, so changing the variable later
    // stands for a change in the program's state.
    DiagnosticsPopoverModel popover(settings, [&] { return summary; }, [&] { ++logsShown; });

    EXPECT_EQ(popover.copyLabel(), QStringLiteral("Copy diagnostics"));
    summary = QStringLiteral("Sculptory dev (0)\nWorkspace: not mounted"); // the drive was unplugged
    EXPECT_EQ(popover.summary(), summary);

    // The spy is made before copy(), so a close sent at once would be counted and fail the check
    // for 0 below.
    QSignalSpy closed(&popover, &DiagnosticsPopoverModel::closeRequested);
    QElapsedTimer clock;
    clock.start();
    popover.copy();
    EXPECT_EQ(popover.copyLabel(), QStringLiteral("Copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), summary);
    EXPECT_EQ(closed.count(), 0);
    ASSERT_TRUE(closed.wait(3000));
    // The clock was started before copy(), so the measured time cannot be shorter than the
    // popover's own delay. The lower limit makes sure the "Copied" label stays up for a while.
    EXPECT_GE(clock.elapsed(), 1100);
}

TEST(DiagnosticsPopoverModel, LogsAndDeveloperModeActAndCloseAtOnce)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults, QStringLiteral("trellis"));
    int logsShown = 0;
    DiagnosticsPopoverModel popover(settings, [] { return QString(); }, [&] { ++logsShown; });
    QSignalSpy closed(&popover, &DiagnosticsPopoverModel::closeRequested);

    popover.showLogs();
    EXPECT_EQ(logsShown, 1);
    // Counted without running the event loop, so the signal has to be sent inside the call itself.
    EXPECT_EQ(closed.count(), 1);

    EXPECT_EQ(popover.developerLabel(), QStringLiteral("Enable Developer mode"));
    popover.toggleDeveloperMode();
    EXPECT_EQ(closed.count(), 2);
    // The switch goes through the settings into the defaults file's store, and the label then
    // follows the new value.
    EXPECT_EQ(defaults.boolValue(QStringLiteral("debugMode")), true);
    EXPECT_EQ(popover.developerLabel(), QStringLiteral("Disable Developer mode"));
}
