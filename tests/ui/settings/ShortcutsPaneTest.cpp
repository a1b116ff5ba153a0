/*
 * Checks the keyboard shortcut settings from the filter queries up to the real windows. The first
 * test calls the pane's static queries directly, with no pane built. The other two open the
 * settings window, click a command's recorder and type keys into its popup. What is typed ends up
 * in the app's shortcut store, which the tests then compare with the menu, the footer text and the
 * scroll position. Updates on screen may lag behind the store, so most of them are polled with a
 * time limit.
 */
#include "SettingsTestSupport.h"

#include "app/entry/AppDelegate.h"
#include "core/KeyboardShortcutStore.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/ShortcutsPane.h"
#include "ui/shell/MainWindow.h"
#include "ui/utility/windows/ShortcutRecorder.h"

#include <QAction>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace sculptory::testing {
namespace {

using core::ShortcutCommand;
using core::ShortcutSection;
using ui::settings::ShortcutsPane;

class ShortcutsPaneTest : public SettingsTest {};

TEST_F(ShortcutsPaneTest, FilterBySection)
{
    configureWorkspace();
    app::AppModel& app = start();
    const core::KeyboardShortcutStore& store = app.shortcuts();
    EXPECT_EQ(ShortcutsPane::commands(ShortcutSection::project, store, "").size(), 8);
    EXPECT_TRUE(ShortcutsPane::fixed(ShortcutSection::project, "").isEmpty());
    // List equality also compares order, so undo has to come before redo here.
    EXPECT_EQ(ShortcutsPane::commands(ShortcutSection::cutout, store, "cutout"),
              QList<ShortcutCommand>({ShortcutCommand::undoStroke, ShortcutCommand::redoStroke}));
    EXPECT_TRUE(ShortcutsPane::fixed(ShortcutSection::cutout, "cutout").isEmpty());
    EXPECT_EQ(ShortcutsPane::commands(ShortcutSection::viewport, store, "space"),
              QList<ShortcutCommand>({ShortcutCommand::playPause}));
    // The size is asserted first because front() on an empty list is undefined. The title expected
    // below does not contain "space", so the filter must match on more than titles.
    ASSERT_EQ(ShortcutsPane::fixed(ShortcutSection::viewport, "space").size(), 1);
    EXPECT_EQ(ShortcutsPane::fixed(ShortcutSection::viewport, "space").front().title, "Hold to compare with original");
    ASSERT_EQ(ShortcutsPane::fixed(ShortcutSection::anywhere, "esc").size(), 1);
    for (ShortcutSection section : core::kAllShortcutSections) {
        EXPECT_TRUE(ShortcutsPane::commands(section, store, "xyz").isEmpty());
        EXPECT_TRUE(ShortcutsPane::fixed(section, "xyz").isEmpty());
    }
}

// A command rebound in the Shortcuts pane shows its new keys in the main window's menu; Reset
// and Restore Defaults bring the built-in keys back.
TEST_F(ShortcutsPaneTest, ARecordedShortcutShowsInTheMenu)
{
    configureWorkspace();
    app::AppModel& app = start();
    app::AppDelegate delegate;
    ui::MainWindow main(app, delegate);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Looks the action up afresh on each call, so it can be polled. If no item matches, it returns
    // an empty sequence, which fails the comparison with Ctrl+N instead of passing unnoticed.
    auto menuShortcut = [&] {
        for (QAction* action : main.menuBar()->findChildren<QAction*>()) {
            if (action->text().startsWith("New Generation"))
                return action->shortcut();
        }
        return QKeySequence();
    };
    EXPECT_EQ(menuShortcut(), QKeySequence("Ctrl+N"));

    ui::settings::SettingsWindow window(app);
    window.setSelection(ui::settings::Pane::shortcuts);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pane = qobject_cast<ShortcutsPane*>(window.paneView(ui::settings::Pane::shortcuts));
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->findChild<QLabel*>("footer")->text(), "Click a shortcut to change it.");
    // With nothing changed yet there is nothing to restore, so the button has to be disabled.
    EXPECT_FALSE(pane->findChild<QAbstractButton*>("restoreDefaults")->isEnabled());
    inBothAppearances([&](bool) { saveViewScreenshot(window, "settings", "shortcuts-defaults"); });

    ui::windows::ShortcutRecorder* recorder = pane->recorder(ShortcutCommand::newGeneration);
    ASSERT_TRUE(recorder);
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    // QPointer turns null when the popup is destroyed, so the test can ask whether it is still
    // there after a key press without touching a dangling pointer.
    QPointer<ui::windows::ShortcutRecordingPopover> popup = recorder->popover();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // A combination another command holds is refused, with the offer to take it over.
    QTest::keyClick(popup, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(popup) << "a refused combination keeps the popup open";
    EXPECT_FALSE(popup->messageText().isEmpty());
    // The refused Ctrl+O must leave the stored binding as it was.
    EXPECT_EQ(app.shortcuts().binding(ShortcutCommand::newGeneration)->displayText(), "Ctrl+N");
    inBothAppearances([&](bool) { saveViewScreenshot(*popup, "settings", "shortcut-refused"); });
    // The same popup takes a second try. An accepted combination ends the recording; on a timeout
    // the failure text shows the popup's message, or "closed" if there is no popup.
    QTest::keyClick(popup, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder->isRecording(); }, 5000))
        << (recorder->popover() ? recorder->popover()->messageText().toStdString() : std::string("closed"));

    EXPECT_EQ(app.shortcuts().binding(ShortcutCommand::newGeneration)->displayText(), "Ctrl+Alt+J");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuShortcut() == QKeySequence("Ctrl+Alt+J"); }, 5000))
        << menuShortcut().toString().toStdString();
    // The label is found again on every poll, so no pointer is kept to a widget that the pane may
    // replace.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->findChild<QLabel*>("footer")->text() == "1 changed"; }, 5000))
        << pane->findChild<QLabel*>("footer")->text().toStdString();
    inBothAppearances([&](bool) { saveViewScreenshot(window, "settings", "shortcuts-changed"); });

    pane->resetCommand(ShortcutCommand::newGeneration);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuShortcut() == QKeySequence("Ctrl+N"); }, 5000));
    EXPECT_FALSE(pane->resetProblem());

    // The filter field narrows the list, and Restore Defaults clears every change.
    app.shortcuts().assign(core::KeyBinding{"u", {core::ShortcutModifiers::kCtrl | core::ShortcutModifiers::kAlt}},
                           ShortcutCommand::showInfo);
    // No command matches "xyz", so the "noShortcuts" widget has to appear in place of rows.
    window.shortcutField()->setText("xyz");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->findChild<QLabel*>("noShortcuts") != nullptr; }, 5000));
    window.shortcutField()->setText("");
    // New Generation is already back on its default, so the Ctrl+Alt+U given to showInfo is the
    // change left to clear.
    pane->restoreDefaults();
    EXPECT_EQ(app.shortcuts().changedCount(), 0);
}

// The list is made anew when a shortcut is stored; it keeps its place, so the row just changed
// stays in view.
TEST_F(ShortcutsPaneTest, TheRowJustChangedStaysInView)
{
    configureWorkspace();
    app::AppModel& app = start();
    ui::settings::SettingsWindow window(app);
    window.setSelection(ui::settings::Pane::shortcuts);
    // Kept small so that the list overflows; the check on the scroll bar's maximum below proves
    // that it does.
    window.resize(720, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pane = qobject_cast<ShortcutsPane*>(window.paneView(ui::settings::Pane::shortcuts));
    ASSERT_TRUE(pane);
    auto* scroll = pane->findChild<QScrollArea*>("shortcutsScroll");
    ASSERT_TRUE(scroll);
    // Lets the layout settle, since the scroll range is only meaningful once the rows have their
    // sizes.
    QTest::qWait(50);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 200) << "the list is taller than the window";

    // Far down the list: the last command that can be changed.
    std::optional<ShortcutCommand> last;
    // Each section with commands overwrites the result, so the last such section wins: lists of
    // [a, b], [] and [c] give c. Empty sections are skipped because back() needs an element.
    for (ShortcutSection section : core::kAllShortcutSections)
        if (const auto listed = ShortcutsPane::commands(section, app.shortcuts(), ""); !listed.isEmpty())
            last = listed.back();
    ASSERT_TRUE(last);
    const ShortcutCommand command = *last;
    ui::windows::ShortcutRecorder* recorder = pane->recorder(command);
    ASSERT_TRUE(recorder);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Rows may follow this one, so the very bottom need not show it. The call scrolls back as far
    // as needed, with a vertical margin of 60 pixels.
    scroll->ensureWidgetVisible(recorder, 0, 60);
    QTest::qWait(50);
    // Read after the scrolling has settled; this is the position the list must still have once the
    // shortcut is stored.
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    QTest::mouseClick(recorder, Qt::LeftButton);
    QPointer<ui::windows::ShortcutRecordingPopover> popup = recorder->popover();
    ASSERT_TRUE(popup && QTest::qWaitForWindowExposed(popup));
    QTest::keyClick(popup, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.shortcuts().isCustomised(command); }, 5000));
    // The window has the keyboard again once the recording popup has gone.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window, 2000);
    // A late rebuild or focus change could still move the list, so the position is read only after
    // a pause.
    QTest::qWait(100);

    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    // Found by object name after the change, because the row and recorder from before may have
    // been replaced.
    QWidget* row = pane->findChild<QWidget*>(QStringLiteral("command-") + core::toRaw(command));
    ASSERT_TRUE(row);
    // Puts the row into the viewport's coordinates. The whole row has to fit: in a viewport 400
    // pixels high, a row 40 high at y 370 would end at 410 and fail.
    const QRect inViewport(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << "the changed row is on screen";
    inBothAppearances([&](bool) { saveViewScreenshot(window, "settings", "shortcuts-changed-far-down"); });
}

} // namespace
} // namespace sculptory::testing
