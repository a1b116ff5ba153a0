// The About window, the licences sheet, What's New and the log console, driven as a person
// would, with screenshots in both appearances.

#include "app/AppModelTestSupport.h"

#include "app/UpdaterService.h"
#include "core/AppSettings.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "support/ViewTestSupport.h"
#include "ui/shell/ViewSlots.h"
#include "ui/utility/UtilityViews.h"
#include "ui/utility/windows/AboutWindow.h"
#include "ui/utility/windows/LicensesSheet.h"
#include "ui/utility/windows/LogConsoleView.h"
#include "ui/utility/windows/WhatsNewSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace sculptory::testing {

// A stand-in for the coordinator's log: the one property the console reads.
class FakeLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY logLinesChanged)

public:
    QStringList logLines() const { return m_lines; }
    // Replaces the whole list and signals on each call, without comparing old and new. A test can
    // therefore grow, shorten or empty the log, and the console hears of it each time.
    void setLines(QStringList lines)
    {
        // The new list is stored before the signal goes out, because a directly connected receiver
        // may read logLines() back while the signal is still being delivered.
        m_lines = std::move(lines);
        emit logLinesChanged();
    }

signals:
    void logLinesChanged();

private:
    QStringList m_lines;
};

namespace {

using namespace ui::windows;
using storage::ModelManifest;

// One version string yields three texts. The copied one keeps it whole, the shown one drops
// everything from "-beta" on, and the badge is made from what follows "-beta.". So
// "0.9.326-beta.4" with build "512" is shown as "Version 0.9.326 (512)" beside the badge "Beta 4".
TEST(AboutTexts, VersionLine)
{
    // The edge rows pin the limits: "1.0-beta" has no dot after it and gets no badge, "1.0-beta."
    // gets a badge with nothing after the space, and a missing version or build turns into "?".
    const struct {
        std::optional<QString> shortVersion, build;
        QString copied, shown;
        std::optional<QString> badge;
    } cases[] = {
        {"0.9.326-beta.4", "512", "Version 0.9.326-beta.4 (512)", "Version 0.9.326 (512)", "Beta 4"},
        {"1.2.0", "7", "Version 1.2.0 (7)", "Version 1.2.0 (7)", std::nullopt},
        {"1.0-beta", "3", "Version 1.0-beta (3)", "Version 1.0 (3)", std::nullopt},
        {"1.0-beta.", "3", "Version 1.0-beta. (3)", "Version 1.0 (3)", "Beta "},
        {std::nullopt, std::nullopt, "Version ? (?)", "Version ? (?)", std::nullopt},
        {"2.0", std::nullopt, "Version 2.0 (?)", "Version 2.0 (?)", std::nullopt},
    };
    for (const auto& c : cases) {
        // The copied text differs in each row, so it is enough to name the failing one.
        SCOPED_TRACE(c.copied.toStdString());
        EXPECT_EQ(versionText(c.shortVersion, c.build), c.copied);
        EXPECT_EQ(displayVersion(c.shortVersion, c.build), c.shown);
        EXPECT_EQ(betaLabel(c.shortVersion), c.badge);
    }
}

// Credits depend on which manifest rows the predicate calls present. DINOv3 is expected even with
// nothing installed, Stability AI once however many of its engines are there, and SAM 3D after the
// others.
TEST(Licences, CreditsFollowTheEnginesPresent)
{
    const QList<ModelManifest> generators = ModelManifest::generators();
    // Gathers ids by engine kind from the manifest itself, so the cases keep working when models
    // are added to an engine or renamed.
    const auto idsOf = [&](core::EngineKind kind) {
        QStringList ids;
        for (const ModelManifest& row : generators)
            if (row.engineKind == kind)
                ids << row.id;
        return ids;
    };
    const QStringList sf3d = idsOf(core::EngineKind::sf3d);
    const QStringList spar3d = idsOf(core::EngineKind::spar3d);
    const QStringList sam = idsOf(core::EngineKind::sam3DObjects);
    // Each engine must have at least one row. With an empty list, "spar3d only" would be the same
    // input as "nothing installed", and a combined case could pass without testing the
    // combination.
    ASSERT_FALSE(sf3d.isEmpty());
    ASSERT_FALSE(spar3d.isEmpty());
    ASSERT_FALSE(sam.isEmpty());
    const Credit dino{"Required attribution", "Built with DINOv3 (Meta)", "DINOv3 License"};
    const Credit stability{"Required attribution", "Powered by Stability AI", "Stability AI Community License"};
    const Credit samCredit{"Model", "SAM 3D Objects (Meta)", "SAM License"};
    // The SAM ids are put first in "SAM 3D and sf3d" although their credit is expected last: the
    // order of the credits does not come from the order in which models are listed as present.
    const struct {
        const char* name;
        QStringList present;
        QList<Credit> expected;
    } cases[] = {
        {"nothing installed", {}, {dino}},
        {"spar3d only", spar3d, {dino, stability}},
        {"sf3d and spar3d", sf3d + spar3d, {dino, stability}},
        {"SAM 3D and sf3d", sam + sf3d, {dino, stability, samCredit}},
        {"SAM 3D only", sam, {dino, samCredit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda takes the place of a look at the disk, so the cases need no model files.
        EXPECT_EQ(credits(generators, [&](const ModelManifest& row) { return c.present.contains(row.id); }), c.expected);
    }
}

// Fixture for the windows that need a model or leave sheets and popovers behind; it cleans up the
// state that all tests in the process share.
class SmallWindowsTest : public AppModelTest {
protected:
    // Runs after the test body's local windows are gone and before the base fixture is destroyed,
    // so leftover windows are closed while what the base holds still exists. This also covers a
    // test that a failed ASSERT ended early.
    ~SmallWindowsTest() override
    {
        // topLevelWidgets() returns its list by value, so closing windows inside the loop does not
        // disturb the iteration.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->close();
        QApplication::processEvents();
        // The appearance belongs to the whole application; setting it back keeps one test's choice
        // from leaking into the next.
        useAppearance(false);
    }
};

// Follows one window through its label and badge, the popover behind a click on the version line,
// and the hold on that same line that switches the developer options. Click and hold share one
// widget, so the test also checks that neither sets off the other.
TEST_F(SmallWindowsTest, AboutWindowCopiesItsVersionAndTogglesTheDeveloperOptions)
{
    configureWorkspace();
    app::AppModel& model = makeModel();
    // Version and build number are application-wide values and are set before the window is built,
    // so that they are in place whenever it reads them.
    QCoreApplication::setApplicationVersion("0.9.326-beta.4");
    qApp->setProperty("buildNumber", QStringLiteral("368"));
    useAppearance(false); // the theme gives the application its icon, as at the program's start
    // An invalid QVariant removes the dynamic property. The guard does so on every way out,
    // including the early return of a failed ASSERT.
    const auto clearBuild = qScopeGuard([] { qApp->setProperty("buildNumber", QVariant()); });
    AboutWindow about(model);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.findChild<QLabel*>("version")->text(), "Version 0.9.326 (368)");
    // The program's icon fills its slot, and the name is in the interface's own face.
    const QLabel* icon = about.findChild<QLabel*>("appIcon");
    ASSERT_TRUE(icon);
    ASSERT_FALSE(icon->pixmap().isNull());
    const QImage picture = icon->pixmap().toImage();
    // A pixmap that is not null can still be fully transparent, hence the look at the alpha of its
    // middle pixel.
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 0) << "the icon's middle is empty";
    EXPECT_EQ(about.findChild<QLabel*>("productName")->font().family(), about.font().family());
    ASSERT_TRUE(about.findChild<QLabel*>("betaBadge"));
    EXPECT_EQ(about.findChild<QLabel*>("betaBadge")->text(), "Beta 4");
    EXPECT_EQ(about.width(), 340);
    // Compared with the updater's own answer and not with a fixed value, so the check holds
    // whether or not updates can be looked for in this run.
    EXPECT_EQ(about.findChild<QAbstractButton*>("checkForUpdates")->isEnabled(), model.updater().canCheckForUpdates());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    inBothAppearances([&](bool) { saveViewScreenshot(about, "utility", "about"); });

    // A click on the version line opens the diagnostics; "Copy version" copies the full text.
    QWidget* line = about.findChild<QWidget*>("versionLine");
    QTest::mouseClick(line, Qt::LeftButton);
    QWidget* popover = nullptr;
    // The popover need not exist yet when the click returns, so the test polls for up to two
    // seconds. The assignment inside the condition keeps the pointer for the steps below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (popover = about.findChild<QWidget*>("diagnosticsPopover")) != nullptr; }, 2000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    inBothAppearances([&](bool) { saveViewScreenshot(*popover, "utility", "about-diagnostics"); });
    QTest::mouseClick(popover->findChild<QPushButton*>("copyVersion"), Qt::LeftButton);
    // The copied text still has the "-beta.4" that the label leaves out.
    EXPECT_EQ(QApplication::clipboard()->text(), "Version 0.9.326-beta.4 (368)");
    // findChild() also finds hidden widgets, so this waits until the popover is no longer a child
    // of the window, not just out of sight.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !about.findChild<QWidget*>("diagnosticsPopover"); }, 2000));

    // Holding the line toggles the developer options, each time with its own message.
    const bool before = model.settings().debugMode();
    QTest::mousePress(line, Qt::LeftButton);
    // Waits 200 ms beyond the hold time, so that the toggle has happened before the button is
    // released. qWait() keeps the event loop running, which a timer in the window needs; a plain
    // sleep would block it.
    QTest::qWait(int(AboutWindow::kHoldToToggle.count()) + 200);
    QTest::mouseRelease(line, Qt::LeftButton);
    EXPECT_EQ(model.settings().debugMode(), !before);
    EXPECT_EQ(about.toast(), before ? "Developer options hidden." : "Developer options on. See Settings, Advanced.");
    EXPECT_FALSE(about.findChild<QWidget*>("diagnosticsPopover")) << "a hold is no click";
    // Reads the stored value directly, since the settings object alone would not show that the
    // change was written.
    EXPECT_EQ(defaults.boolValue("debugMode"), !before) << "stored at once";
    // The second toggle skips the mouse and brings the setting back to where it started; its
    // message must then vanish by itself within five seconds.
    about.toggleDeveloperOptions();
    EXPECT_EQ(model.settings().debugMode(), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.toast().isEmpty(); }, 5000));
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(SmallWindowsTest, AboutWindowSheets)
{
    configureWorkspace();
    app::AppModel& model = makeModel();
    AboutWindow about(model);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));

    QWidget* licences = about.openLicences();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(licences));
    EXPECT_EQ(licences->findChildren<QWidget*>("credit").size(), 1) << "nothing installed: DINOv3 alone";
    EXPECT_EQ(licences->findChild<QLabel*>("note")->text(), LicensesSheet::note());
    inBothAppearances([&](bool) { saveViewScreenshot(*licences, "utility", "licences"); });
    // A QPointer turns null when its widget is destroyed. Waiting for that proves the sheet is
    // deleted and not merely hidden, and avoids touching a dangling pointer.
    QPointer<QWidget> watched = licences;
    QTest::keyClick(licences, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 2000)) << "Escape closes the sheet";
    EXPECT_TRUE(about.isVisible()) << "and only the sheet";

    QWidget* history = about.openHistory();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    inBothAppearances([&](bool) { saveViewScreenshot(*history, "utility", "version-history"); });
    watched = history;
    // The history is closed with its button where the licences were closed with Escape, so both
    // ways out are covered.
    QTest::mouseClick(history->findChild<QAbstractButton*>("sheetClose"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 2000));
}

// Covers both ends of the sheet's height, which follows the content up to a maximum, and the
// callback, which may run only once.
TEST_F(SmallWindowsTest, WhatsNewContinuesOnceAndStopsGrowing)
{
    int dismissed = 0;
    // A short note: the sheet is as tall as it needs.
    WhatsNewSheet one({{QStringLiteral("1.1"), {QStringLiteral("One change worth telling, in a sentence.")}}},
                      [&] { ++dismissed; });
    one.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&one));
    EXPECT_EQ(one.width(), WhatsNewSheet::kWidth);
    EXPECT_LT(one.height(), WhatsNewSheet::kMaximumHeight);
    // This program's own notes, as a first start after an upgrade shows them.
    WhatsNewSheet ours(ReleaseNotes::all(), [] {});
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    inBothAppearances([&](bool) { saveViewScreenshot(ours, "utility", "whats-new"); });
    // Return already continues, so the click that follows is a second request to do the same. The
    // count must stay at 1, or whatever the callback does would be done twice.
    QTest::keyClick(&one, Qt::Key_Return);
    QTest::mouseClick(one.findChild<QPushButton*>("continue"), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);

    // More notes than fit: the sheet stops at its largest height and scrolls.
    QList<ReleaseNote> longHistory;
    // Counts down so that the newest release, 1.12, comes first, as in the program's own list.
    // Twelve releases with two lines each are more than the sheet can hold.
    for (int minor = 12; minor > 0; --minor)
        longHistory.append({QStringLiteral("1.%1").arg(minor),
                            {QStringLiteral("Release 1.%1 changed one thing worth telling, in a sentence or two.").arg(minor),
                             QStringLiteral("And a second thing, which also gets its own line in the list.")}});
    WhatsNewSheet many(longHistory, [] {});
    many.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&many));
    EXPECT_EQ(many.height(), WhatsNewSheet::kMaximumHeight);
    inBothAppearances([&](bool) { saveViewScreenshot(many, "utility", "whats-new-many"); });
}

// The sheet the window shows at start-up: none once the newest release has been seen, else
// the notes not seen yet; Continue accepts it.
TEST_F(SmallWindowsTest, StartUpSheetHoldsOnlyTheUnseenNotesAndContinueAcceptsIt)
{
    // Fills the view slots; the whatsNewSheet slot is called just below, so this has to come
    // first.
    ui::installUtilityViews();
    app::AppModel& appModel = makeModel();
    const QList<ReleaseNote>& all = ReleaseNotes::all();
    // The newest release is at index 0. Having seen it means there is nothing left to tell, and
    // the slot returns null instead of an empty sheet.
    EXPECT_EQ(ui::viewSlots().whatsNewSheet(appModel, all.at(0).version, nullptr), nullptr);

    // A version before the first: every note is new.
    std::unique_ptr<QDialog> sheet(ui::viewSlots().whatsNewSheet(appModel, QStringLiteral("0.0.1"), nullptr));
    ASSERT_TRUE(sheet);
    // Compares the number of labels with that of a list built from all notes, so the expectation
    // follows the notes as releases are added.
    EXPECT_EQ(sheet->findChild<ReleaseNotesList*>()->findChildren<QLabel*>().size(),
              ReleaseNotesList(all).findChildren<QLabel*>().size());
    bool accepted = false;
    // Connected before the click, because the signal is expected while the click is being handled;
    // the flag is checked without any wait.
    QObject::connect(sheet.get(), &QDialog::accepted, [&] { accepted = true; });
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    QTest::mouseClick(sheet->findChild<QPushButton*>("continue"), Qt::LeftButton);
    EXPECT_TRUE(accepted);
}

// The console takes a plain QObject, so a small fake with the right property can drive it without
// a model.
TEST(LogConsole, FollowsTheLogCopiesAndHides)
{
    FakeLog log;
    int hidden = 0;
    LogConsoleView console(log, [&] { ++hidden; });
    console.resize(640, LogConsoleView::kHeight);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    EXPECT_TRUE(console.showsPlaceholder());
    inBothAppearances([&](bool) { saveViewScreenshot(console, "utility", "log-console-empty"); });

    // Puts other text on the clipboard first. Without it, an empty result could not be told from a
    // copy that never happened.
    QApplication::clipboard()->setText("something else");
    QTest::mouseClick(console.findChild<QAbstractButton*>("copyLogs"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "");

    QStringList lines;
    for (int i = 0; i < 40; ++i) {
        // Only a percent sign followed by a digit is a place for arg(), so "100%" and "%@" stay as
        // written: i = 7 gives "12:00:07  step 8 of 40: **100%** %@ progress". The asterisks would
        // disappear if the console read lines as Markdown.
        lines << QStringLiteral("12:00:%1  step %2 of 40: **100%** %@ progress").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i + 1);
        log.setLines(lines);
    }
    EXPECT_FALSE(console.showsPlaceholder());
    // Lets pending layout and scrolling finish before the scroll bar is read.
    QApplication::processEvents();
    QScrollBar* bar = console.list()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line sits at the bottom";
    EXPECT_EQ(console.list()->toPlainText(), lines.join('\n')) << "lines are shown as they stand";
    inBothAppearances([&](bool) { saveViewScreenshot(console, "utility", "log-console"); });

    // A shorter list replaces the old one: the copy must hold just these three lines, not the
    // forty from before.
    log.setLines(lines.mid(0, 3));
    QTest::mouseClick(console.findChild<QAbstractButton*>("copyLogs"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), lines.mid(0, 3).join('\n'));

    log.setLines({});
    EXPECT_TRUE(console.showsPlaceholder()) << "a new run starts empty";
    QTest::mouseClick(console.findChild<QAbstractButton*>("hideConsole"), Qt::LeftButton);
    EXPECT_EQ(hidden, 1);
}

} // namespace
} // namespace sculptory::testing

#include "WindowsSmallWindowsTest.moc"
