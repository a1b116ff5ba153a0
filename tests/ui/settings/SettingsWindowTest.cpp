/*
 * Drives the real Settings window over an application model, by typing, clicking and calling its
 * methods, and reads back what it shows. The model exists only after start(), so each test starts
 * it before touching settings or building a window. Typing in the search field changes the sidebar
 * counts, the dimming, the selected pane and the marks inside the panes. Sheets are found by
 * object name under the window, checked and then closed. Several tests also save screenshots in
 * both appearances.
 */
#include "SettingsTestSupport.h"

#include "app/system/SupportLinks.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "ui/settings/LicencesPane.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/ShortcutsPane.h"
#include "ui/settings/engines/EngineBackendTab.h"
#include "ui/settings/engines/EngineDetailsSheet.h"
#include "ui/settings/engines/EngineListRow.h"
#include "ui/settings/engines/EnginesPane.h"
#include "ui/shell/ViewSlots.h"
#include "ui/utility/windows/ShortcutRecorder.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace sculptory::testing {
namespace {

using ui::settings::Pane;
using ui::settings::SettingsWindow;

// Opens the window the way the application does and records the links it wants to open. The base
// fixture's destructor deletes the window, as it does with every top-level widget that has no
// parent.
class SettingsWindowTest : public SettingsTest {
protected:
    // Must be called before type(), which uses the window set here. The null parent makes the
    // window top-level, which is what the base fixture looks for when it cleans up.
    SettingsWindow& openWindow()
    {
        configureWorkspace();
        start();
        QWidget* window = ui::viewSlots().settingsWindow(*model, nullptr);
        m_window = qobject_cast<SettingsWindow*>(window);
        // A fatal assertion cannot be used here, because it returns without a value and this
        // method returns a reference.
        EXPECT_TRUE(m_window);
        // Replaces the window's way of opening links, so that a click leaves a record and starts
        // no browser.
        m_window->openUrl = [this](const QUrl& url) { opened << url; };
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
        return *m_window;
    }

    // Replaces the whole search text. The old text is selected, so the first key overwrites it and
    // the query never becomes empty in between. The keys arrive one at a time, so the window also
    // reacts to each beginning of the word: "engine" is searched as "e", "en", "eng" and so on.
    void type(const QString& text)
    {
        QLineEdit* edit = m_window->searchField()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QApplication::processEvents();
    }

    // Not owned here; null until openWindow() has run.
    SettingsWindow* m_window = nullptr;
    QList<QUrl> opened;
};

TEST_F(SettingsWindowTest, AdoptsTheRequestedPaneAndClearsTheRequest)
{
    configureWorkspace();
    start();
    // The request is made before any window exists, so the model has to hold it until the
    // constructor or the first showing picks it up.
    model->setRequestedSettingsPane(Pane::storage);
    // This window lives on the stack and is gone before the fixture's destructor deletes the
    // remaining top-level windows, so it is not deleted twice.
    SettingsWindow window(*model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.selection(), Pane::storage);
    EXPECT_FALSE(model->requestedSettingsPane());
    EXPECT_EQ(window.windowTitle(), "Settings");
    EXPECT_EQ(window.size(), QSize(860, 600));

    // A request while the window shows is taken at once; the shown pane again still clears it.
    model->setRequestedSettingsPane(Pane::licence);
    // No events are processed between the request and this check, so the window has to react
    // within the call itself.
    EXPECT_EQ(window.selection(), Pane::licence);
    model->setRequestedSettingsPane(Pane::licence);
    EXPECT_EQ(window.selection(), Pane::licence);
    EXPECT_FALSE(model->requestedSettingsPane());
}

TEST_F(SettingsWindowTest, SearchCountsDimsAndFallsBackToTheEmptyState)
{
    SettingsWindow& window = openWindow();
    window.setSelection(Pane::performance);
    type("engine");
    EXPECT_EQ(window.selection(), Pane::general) << "Performance has no match: the first match shows";
    // The same figure as the search index gives for "engine" in this pane; Performance and
    // Shortcuts have no entry there and are dimmed, while Advanced has 2.
    EXPECT_EQ(window.sidebarRow(Pane::models)->count(), 6);
    EXPECT_TRUE(window.sidebarRow(Pane::performance)->isDimmed());
    EXPECT_TRUE(window.sidebarRow(Pane::shortcuts)->isDimmed());
    EXPECT_FALSE(window.sidebarRow(Pane::backend)->isDimmed());

    // A dimmed row still opens its pane while something else matches.
    QTest::mouseClick(window.sidebarRow(Pane::shortcuts), Qt::LeftButton);
    EXPECT_EQ(window.selection(), Pane::shortcuts);
    // The empty state depends on matches in the whole window, not in the selected pane.
    EXPECT_FALSE(window.isShowingEmptyState());

    type("xyzzy");
    EXPECT_TRUE(window.isShowingEmptyState());
    // The selection outlives the empty state, so clearing the search brings the same pane back.
    EXPECT_EQ(window.selection(), Pane::shortcuts);
    // Shortcuts is still selected, but the empty state stands in its place and its filter field
    // goes with it.
    EXPECT_FALSE(window.shortcutField()->isVisible());
    inBothAppearances([&](bool) { saveViewScreenshot(window, "settings", "empty-search"); });
    // The help page is the maker's, at the feedback site the defaults name.
    model->defaults().setValue(app::SupportLinks::kFeedbackSiteKey, QStringLiteral("https://feedback.example.test"));
    // The site was set after the window was built, so an address fixed at construction would fail
    // here.
    window.findChild<QAbstractButton*>("searchHelp")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl("https://feedback.example.test/p/sculptory"));

    // Escape empties the search first, without closing the window.
    window.escape();
    EXPECT_TRUE(window.query().isEmpty());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isShowingEmptyState());
    EXPECT_FALSE(window.sidebarRow(Pane::models)->count());

    // Spaces only: no counts, no dimming, but Escape still clears the field first.
    type("   ");
    // Three spaces are trimmed to nothing for the search, but the field itself is not empty.
    // Escape goes by the text in the field; going by the trimmed query would skip this step and
    // leave the spaces standing.
    EXPECT_FALSE(window.sidebarRow(Pane::models)->count());
    EXPECT_FALSE(window.sidebarRow(Pane::performance)->isDimmed());
    window.escape();
    EXPECT_TRUE(window.query().isEmpty());
    EXPECT_TRUE(window.isVisible());

    // On the Shortcuts pane the filter goes next, then the window closes.
    window.shortcutField()->setText("cut");
    window.escape();
    EXPECT_TRUE(window.shortcutQuery().isEmpty());
    EXPECT_TRUE(window.isVisible());
    window.escape();
    // The window is read after closing, so closing may hide it but not delete it on the spot.
    EXPECT_FALSE(window.isVisible());
}

// The key caps of the fixed shortcuts say why they cannot be changed.
TEST_F(SettingsWindowTest, FixedKeyCapsSayTheyAreFixed)
{
    SettingsWindow& window = openWindow();
    window.setSelection(Pane::shortcuts);
    settle();
    // Counted so that the test fails when no row carries the prefix, as the loop would then check
    // nothing.
    int fixedRows = 0;
    for (QWidget* row : window.paneView(Pane::shortcuts)->findChildren<QWidget*>()) {
        if (!row->objectName().startsWith("fixed-"))
            continue;
        ++fixedRows;
        auto* caps = row->findChild<ui::windows::ShortcutKeycaps*>();
        ASSERT_TRUE(caps) << row->objectName().toStdString();
        EXPECT_EQ(caps->toolTip(), "Fixed key in this view") << row->objectName().toStdString();
    }
    EXPECT_GT(fixedRows, 0);
}

TEST_F(SettingsWindowTest, ReturnMovesToTheFirstMatch)
{
    SettingsWindow& window = openWindow();
    window.setSelection(Pane::shortcuts);
    // Every beginning of a matching word matches too, so Shortcuts keeps a match at each key and
    // the selection never moves away.
    type("Keep");
    EXPECT_EQ(window.selection(), Pane::shortcuts);
    QTest::keyClick(window.searchField()->lineEdit(), Qt::Key_Return);
    // "Keep" is found in Storage, Performance and Shortcuts; Storage comes first in the sidebar.
    EXPECT_EQ(window.selection(), Pane::storage);
}

// Every pane marks what the settings search finds in it.
TEST_F(SettingsWindowTest, SearchHighlightsAMatchInEveryPane)
{
    SettingsWindow& window = openWindow();
    const struct {
        Pane pane;
        const char* query;
    } cases[] = {
        {Pane::general, "Watermark"},   {Pane::generation, "Seed"},       {Pane::models, "Photo Scan"},
        {Pane::storage, "Cache"},        {Pane::performance, "Battery"},   {Pane::shortcuts, "Spin"},
        {Pane::licence, "Commercial"},   {Pane::backend, "Diagnostics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        type(c.query);
        // The pane is chosen after typing, because a query can move the selection while it is
        // being typed.
        window.setSelection(c.pane);
        settle();
        QWidget* view = window.paneView(c.pane);
        ASSERT_TRUE(view);
        bool marked = false;
        for (auto* text : view->findChildren<ui::settings::SearchText*>())
            marked = marked || (text->isVisible() && !text->markedRanges().isEmpty());
        bool tinted = false;
        for (auto* row : view->findChildren<ui::settings::SearchableRow*>())
            tinted = tinted || (row->isVisible() && row->isTinted());
        // Engine rows are looked up by their own type and count whether visible or not.
        for (auto* row : view->findChildren<ui::settings::EngineListRow*>())
            tinted = tinted || row->isTinted();
        EXPECT_TRUE(marked || tinted);
        // Marked text alone is not enough: at least one row must be tinted as well.
        EXPECT_TRUE(tinted) << "the matching row is tinted";
        inBothAppearances([&](bool) {
            saveViewScreenshot(window, "settings", QStringLiteral("search-") + ui::settings::paneRaw(c.pane));
        });
    }
}

TEST_F(SettingsWindowTest, ScreenshotsOfEveryPaneAndSheet)
{
    SettingsWindow& window = openWindow();
    for (Pane pane : ui::settings::kAllPanes) {
        window.setSelection(pane);
        settle();
        // Qt takes a single ampersand in a label or button as the mark of a shortcut letter and
        // does not draw it, so texts that need one must double it. The list names those that lost
        // theirs and has to be empty.
        EXPECT_EQ(eatenAmpersands(window), QStringList()) << ui::settings::paneRaw(pane).toStdString();
        inBothAppearances([&](bool) { saveViewScreenshot(window, "settings", QStringLiteral("pane-") + ui::settings::paneRaw(pane)); });
    }

    window.setSelection(Pane::models);
    auto* pane = qobject_cast<ui::settings::EnginesPane*>(window.paneView(Pane::models));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->row("vast-triposg"));
    pane->openDetails(pane->row("vast-triposg")->manifest());
    ASSERT_TRUE(pane->detailsSheet());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->detailsSheet()));
    inBothAppearances([&](bool) { saveViewScreenshot(*pane->detailsSheet(), "settings", "details-triposg"); });
    pane->detailsSheet()->accept();
    settle();

    window.setSelection(Pane::licence);
    auto* licences = qobject_cast<ui::settings::LicencesPane*>(window.paneView(Pane::licence));
    ASSERT_TRUE(licences);
    // The sheet must open without blocking; with an event loop of its own, the lines below would
    // not run until it was closed.
    licences->showTerritories();
    auto* territories = window.findChild<QDialog*>("territoriesSheet");
    ASSERT_TRUE(territories);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(territories));
    EXPECT_EQ(territories->size(), QSize(540, 460));
    inBothAppearances([&](bool) { saveViewScreenshot(*territories, "settings", "sheet-territories"); });
    // A toggle writes the answer; turning it off again leaves the set as it was.
    auto* toggle = territories->findChild<QAbstractButton*>("territory-hunyuanCommunity2024");
    ASSERT_TRUE(toggle);
    toggle->click();
    EXPECT_TRUE(model->settings().territoriesConfirmedOutside().contains("hunyuanCommunity2024"));
    toggle->click();
    // An empty set equals the earlier state only because nothing was confirmed before the first
    // click.
    EXPECT_TRUE(model->settings().territoriesConfirmedOutside().isEmpty());
    // This sheet is closed by keyboard, which for a dialog means Escape rejects it.
    QTest::keyClick(territories, Qt::Key_Escape);
    settle();
    licences->showAttribution();
    auto* attribution = window.findChild<QDialog*>("attributionSheet");
    ASSERT_TRUE(attribution);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(attribution));
    inBothAppearances([&](bool) { saveViewScreenshot(*attribution, "settings", "sheet-attribution"); });
    attribution->reject();
    settle();

    window.setSelection(Pane::backend);
    window.paneView(Pane::backend)->findChild<QAbstractButton*>("developerTools")->click();
    auto* tools = window.findChild<QDialog*>("developerToolsSheet");
    ASSERT_TRUE(tools);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    // The sheet was not open during the pass over the panes, so its texts are checked here.
    EXPECT_EQ(eatenAmpersands(*tools), QStringList());
    inBothAppearances([&](bool) { saveViewScreenshot(*tools, "settings", "sheet-engine-backend"); });
    tools->reject();
}

// The developer tools' backend card names a backend and shows that backend's own health, also
// while the engine picked for the next run (here Photo Scan) is ready; the TRELLIS.2 row claims
// no engine on this computer that the backend cannot run.
TEST_F(SettingsWindowTest, TheBackendCardShowsTheNamedBackendsOwnHealth)
{
    SettingsWindow& window = openWindow();
    // The selected engine differs from the backend under test, so a card that followed the
    // selection would show the wrong health.
    model->settings().setSelectedGeneratorID("apple-object-capture");
    model->refreshBackendHealth();
    // The wait keeps the event loop running so that the result can arrive, and gives up after 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->runtimeHealth().message != QStringLiteral("Checking\u2026"); }, 20000));
    // A precondition of the test: with a working backend, the status text ruled out below could be
    // correct.
    ASSERT_EQ(model->runtimeHealth().state, core::BackendHealth::State::unavailable)
        << "this computer has no TRELLIS.2 environment: " << model->runtimeHealth().message.toStdString();
    window.setSelection(Pane::backend);
    window.paneView(Pane::backend)->findChild<QAbstractButton*>("developerTools")->click();
    auto* tools = window.findChild<QDialog*>("developerToolsSheet");
    ASSERT_TRUE(tools);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    settle();
    auto* health = tools->findChild<QLabel*>("health");
    ASSERT_TRUE(health);
    // Compared with the model's own message, not a fixed text, since the reason can differ between
    // computers.
    EXPECT_EQ(health->text(), model->runtimeHealth().message);
    auto* tab = tools->findChild<ui::settings::EngineBackendTab*>();
    ASSERT_TRUE(tab);
    for (const QLabel* status : tab->packRow(core::EngineKind::trellis2MLX)->findChildren<QLabel*>("packStatus"))
        EXPECT_NE(status->text(), "Sculptory engine (this computer)");
    tools->reject();
}

} // namespace
} // namespace sculptory::testing
