/*
 * Drives the real shell windows with simulated clicks and keys, then checks both what the widgets
 * show and what the model holds. Tests change the model, the history or a control, let the event
 * loop run briefly so that queued updates arrive, and compare texts, rows and visibility. Several
 * bodies run inside inBothAppearances with a new window for a pass but the same model, so they
 * must undo what they changed before the next pass. Actions that would leave the application, such
 * as revealing a folder, are replaced by hooks that record their argument.
 */
#include "app/entry/AppDelegate.h"
#include "app/entry/OpenedUrlHandler.h"
#include "core/KeyboardShortcutStore.h"
#include "generation/GenerationCoordinator.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectSidebar.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/RootView.h"
#include "ui/shell/SidebarListModel.h"
#include "ui/shell/SidebarRowDelegate.h"
#include "ui/shell/StageControl.h"
#include "ui/shell/StatusBarView.h"
#include "ui/shell/StoragePopover.h"
#include "ui/theme/MotionPreference.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedButton.h"

#include "ShellFixture.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

using namespace sculptory;
using namespace sculptory::ui;
using core::JobStatus;

namespace {

// Starts a test with a configured workspace, a loaded empty library and onboarding done. The
// static helpers read and click the sidebar through its list model and view, as a user would see
// it.
class ShellViews : public sculptory::testing::ShellFixture {
protected:
    void SetUp() override
    {
        configureWorkspace();
        makeModel();
    }

    // Rows shown in the project list, as "name|subtitle".
    static QStringList shownRows(ProjectSidebar& sidebar)
    {
        QStringList rows;
        auto* list = sidebar.projectModel();
        for (int i = 0; i < list->rowCount(); ++i)
            rows << list->index(i).data().toString() + "|" + list->index(i).data(SidebarListModel::SubtitleRole).toString();
        return rows;
    }

    // Gives the first row whose displayed name matches exactly, or -1. Look the row up again after
    // a selection, search or rename, because rows come and go.
    static int rowNamed(ProjectSidebar& sidebar, const QString& name)
    {
        auto* list = sidebar.projectModel();
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->index(i).data().toString() == name)
                return i;
        return -1;
    }

    static void clickProject(ProjectSidebar& sidebar, const QString& name)
    {
        const int row = rowNamed(sidebar, name);
        // The ASSERT ends this helper, not the test that called it, so later checks in the test
        // still run after a missing row.
        ASSERT_GE(row, 0) << name.toStdString();
        clickRow(sidebar.projectList(), row);
        // Lets updates queued by the selection run before the caller looks at the window.
        QTest::qWait(5);
    }

    static void clickRow(QListView* list, int row)
    {
        // visualRect is in viewport coordinates, which is why the click goes to the viewport and
        // not to the list itself.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Polls the application's top-level widgets for a visible T for up to 3 s while events keep
    // running, so a window that opens late is still found. An empty name accepts any T. The result
    // is null on timeout.
    template <typename T>
    static T* waitForTopLevel(const QString& name)
    {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible() && (name.isEmpty() || typed->objectName() == name))
                    found = typed;
            return found != nullptr;
        }, 3000);
        return found;
    }

    // Finds a button by its exact label, so a change of wording in the dialog must be made here
    // too. The result is null when no label matches.
    static QPushButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return qobject_cast<QPushButton*>(b);
        return nullptr;
    }
};

} // namespace

// Covers the switch between walkthrough and project window in both directions, with
// onboardingComplete as the one flag that decides the screen.
TEST_F(ShellViews, FirstScreenIsTheWalkthroughUntilOnboardingIsDone)
{
    // The fixture's SetUp marks onboarding as done, so it is cleared before a window exists.
    model->settings().setOnboardingComplete(false);
    // Declared before the windows that refer to it, so that it is destroyed after them.
    app::AppDelegate delegate;
    sculptory::testing::inBothAppearances([&](bool) {
        MainWindow window(*model, delegate);
        window.show();
        // Inside this lambda a failed ASSERT leaves the current pass only; the code after
        // inBothAppearances still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.rootView()->currentWidget(), window.rootView()->onboarding());
        EXPECT_FALSE(window.action(app::MenuAction::newGeneration)->isEnabled());
        EXPECT_TRUE(window.action(app::MenuAction::welcomeWalkthrough)->isEnabled());
        sculptory::testing::saveShellScreenshot(window, "01-onboarding");
        // Leaves the flag cleared, so the window built next opens on the walkthrough as well.
        model->settings().setOnboardingComplete(false);
    });

    MainWindow window(*model, delegate);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* start = window.rootView()->onboarding()->findChild<QPushButton*>("getStarted");
    ASSERT_TRUE(start);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(model->settings().onboardingComplete());
    // The screen is checked directly after the click, without running the event loop; the menu
    // action is checked after a short wait.
    EXPECT_EQ(window.rootView()->currentWidget(), window.rootView()->projectWindow());
    QTest::qWait(10);
    EXPECT_TRUE(window.action(app::MenuAction::newGeneration)->isEnabled());
    EXPECT_EQ(window.action(app::MenuAction::newGeneration)->shortcut(), QKeySequence("Ctrl+N"));

    // "Show Welcome Walkthrough" only clears the flag.
    window.action(app::MenuAction::welcomeWalkthrough)->trigger();
    EXPECT_EQ(window.rootView()->currentWidget(), window.rootView()->onboarding());
}

// Checks the two empty screens one after the other: the editor with its single composer row, then
// the library with no rows.
TEST_F(ShellViews, EmptyLibraryShowsTheNewProjectRowAndEmptyState)
{
    sculptory::testing::inBothAppearances([&](bool) {
        ProjectWindow window(*model);
        window.resize(1060, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.titleLabel()->text(), "New Project");
        EXPECT_EQ(window.subtitleLabel()->text(), "Nothing added yet");
        // The whole list is compared, so an extra row would fail the test as well as a wrong
        // subtitle.
        EXPECT_EQ(shownRows(*window.sidebar()), QStringList{"New Project|Nothing added yet"});
        ASSERT_TRUE(window.stageControl()->isVisible());
        EXPECT_TRUE(window.stageControl()->segment(ProjectStage::source)->item().isSelected);
        EXPECT_FALSE(window.stageControl()->segment(ProjectStage::model)->isEnabled());
        EXPECT_EQ(window.stageControl()->segment(ProjectStage::model)->toolTip(), "The model appears here once it is generated");
        sculptory::testing::saveShellScreenshot(window, "02-empty-editor");

        // The library screen of an empty history: no rows at all.
        clickRow(window.sidebar()->scopeList(), 0);
        EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::library);
        QTest::qWait(5);
        EXPECT_EQ(window.titleLabel()->text(), "All Models");
        EXPECT_EQ(window.subtitleLabel()->text(), "0 models");
        EXPECT_TRUE(window.sidebar()->emptyLabel()->isVisible());
        EXPECT_EQ(window.sidebar()->emptyLabel()->text(), "No projects yet");
        EXPECT_TRUE(window.libraryFilter()->isVisible());
        EXPECT_FALSE(window.stageControl()->isVisible());
        sculptory::testing::saveShellScreenshot(window, "03-empty-library");
        // The model outlives this window, and the next pass expects to start in the editor again.
        model->setActiveScreen(app::AppModel::MainScreen::editor);
    });
}

// Disabled: fails in a fresh clone's full test run (the info request and the search field's focus); to be looked into.
TEST_F(ShellViews, SidebarSelectsSearchesRenamesAndDeletes)
{
    // The jobs are added oldest first, while the sidebar is expected to list them newest first:
    // Lamp, Scan of a shoe, Vase, Chair. The 12500 triangles appear as "12k tris".
    const auto chair = addJob("job-chair", "Chair", JobStatus::completed, false, 12500);
    addJob("job-vase", "Vase", JobStatus::failed);
    addJob("job-scan", "Scan of a shoe", JobStatus::completed, true);
    addJob("job-lamp", "Lamp", JobStatus::cancelled);
    QTest::qWait(5);

    sculptory::testing::inBothAppearances([&](bool dark) {
        ProjectWindow window(*model);
        window.resize(1060, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Window shortcuts such as Ctrl+F and real keyboard focus need an active window, so
        // activation is requested and waited for.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        ProjectSidebar& sidebar = *window.sidebar();
        // Read from the history rather than written out, because the first pass renames this job
        // and the second one finds it under its new name.
        const QString chairName = model->history().job("job-chair")->name;
        EXPECT_EQ(shownRows(sidebar), (QStringList{"New Project|Nothing added yet", "Lamp|Stopped", "Scan of a shoe|Imported · USDZ",
                                                   "Vase|Failed", chairName + "|12k tris · Today"}));
        // The first scope counts the four jobs and leaves out the New Project row, which is not in
        // the history.
        EXPECT_EQ(sidebar.scopeList()->model()->index(0, 0).data(Qt::UserRole + 1).toString(), "4");
        EXPECT_EQ(sidebar.scopeList()->model()->index(2, 0).data(Qt::UserRole + 1).toString(), "1");

        // Selecting a completed job shows it as finished, with the stage control on Model.
        clickProject(sidebar, chairName);
        EXPECT_EQ(window.titleLabel()->text(), chairName);
        EXPECT_EQ(window.subtitleLabel()->text(), "Done in 3 min 5 s");
        EXPECT_TRUE(window.exportButton()->isVisible());
        EXPECT_TRUE(window.stageControl()->segment(ProjectStage::model)->item().isSelected);
        // The composer row gives way to the finished job, which is now the selected row.
        EXPECT_EQ(rowNamed(sidebar, "New Project"), -1);
        // The current row has to follow the job, not its old index: once the row above goes, the
        // chair moves from row 4 to row 3.
        EXPECT_EQ(sidebar.projectList()->currentIndex().row(), rowNamed(sidebar, chairName));
        sculptory::testing::saveShellScreenshot(window, "04-finished-job");

        // Stage segment click and the stage shortcut.
        QTest::mouseClick(window.stageControl()->segment(ProjectStage::generate), Qt::LeftButton);
        EXPECT_EQ(model->finishedStageView(), app::AppModel::ProjectStage::generate);
        QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
        QTest::qWait(5);
        EXPECT_EQ(model->finishedStageView(), app::AppModel::ProjectStage::model);
        // The request is a running count that survives from pass to pass, so the check compares
        // with the value before the key press and not with a fixed number.
        const int infoRequests = model->showInfoRequest();
        QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
        EXPECT_EQ(model->showInfoRequest(), infoRequests + 1);

        // A failed job: stopped, the Generate stage carries the error mark.
        clickProject(sidebar, "Vase");
        EXPECT_EQ(window.subtitleLabel()->text(), "Generation failed");
        // The failure shows in two places, the subtitle and the mark on the stage, and both are
        // checked.
        EXPECT_TRUE(window.stageControl()->segment(ProjectStage::generate)->item().hasError);
        sculptory::testing::saveShellScreenshot(window, "05-failed-job");

        // An imported model: "Opened from file" instead of stages.
        clickProject(sidebar, "Scan of a shoe");
        EXPECT_TRUE(window.importedLabel()->isVisible());
        EXPECT_FALSE(window.stageControl()->isVisible());
        EXPECT_EQ(window.subtitleLabel()->text(), "Imported");

        // Search through its shortcut: Ctrl+F focuses the field; the rows filter by name.
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(sidebar.searchField()->hasFocus());
        // Leading blanks and capitals test the matching: the model keeps the text as typed, yet "
        // CHA" finds "Chair". The later names "Armchair" and "Dining chair" also contain it, so
        // the second pass matches too.
        QTest::keyClicks(sidebar.searchField(), "  CHA");
        QTest::qWait(5);
        EXPECT_EQ(model->librarySearch(), "  CHA");
        EXPECT_EQ(shownRows(sidebar), QStringList{chairName + "|12k tris · Today"});
        sculptory::testing::saveShellScreenshot(window, "06-search");
        // The keys are added to the text already there, giving "  CHAzzz", which matches no
        // project.
        QTest::keyClicks(sidebar.searchField(), "zzz");
        QTest::qWait(5);
        EXPECT_TRUE(sidebar.emptyLabel()->isVisible());
        EXPECT_EQ(sidebar.emptyLabel()->text(), "No projects match");
        // Clearing the search brings the full list back before a row number is taken for the menu.
        sidebar.searchField()->clear();
        QTest::qWait(5);

        // The context menu of a completed job.
        const int chairRow = rowNamed(sidebar, chairName);
        const QRect chairRect = sidebar.projectList()->visualRect(sidebar.projectModel()->index(chairRow));
        QMenu* menu = nullptr;
        // Queued before the event is sent, so it can close the menu even if showing the menu
        // blocks in a loop of its own.
        QTimer::singleShot(0, [&] {
            menu = waitForTopLevel<QMenu>({});
            if (menu) {
                sculptory::testing::saveShellScreenshot(*menu, "07-job-menu");
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, chairRect.center(),
                                sidebar.projectList()->viewport()->mapToGlobal(chairRect.center()));
        QApplication::sendEvent(sidebar.projectList()->viewport(), &event);
        (void)QTest::qWaitFor([&] { return menu != nullptr; }, 3000);
        // The pointer is only compared with null here, because the menu has already been closed.
        ASSERT_TRUE(menu);
        // Builds a separate menu for the same row, which the test owns and can inspect and trigger
        // without showing it. Separators are written as "-" so that the grouping is compared too.
        std::unique_ptr<QMenu> jobMenu(sidebar.menuFor(sidebar.projectModel()->rows()[chairRow]));
        QStringList items;
        for (QAction* action : jobMenu->actions())
            items << (action->isSeparator() ? "-" : action->text());
        EXPECT_EQ(items, (QStringList{"Open", "Rename…", "-", "Export", "Generate Again…", "-", "Show in Folder", "-", "Delete…"}));

        // Show in Folder reveals the job folder.
        QString revealed;
        // The hook records the path in place of opening a file manager.
        sidebar.reveal = [&](const QString& path) { revealed = path; };
        for (QAction* action : jobMenu->actions())
            if (action->text() == "Show in Folder")
                action->trigger();
        EXPECT_EQ(revealed, chair.jobFolderPath);

        // Rename: blank names are ignored, the name is trimmed.
        QInputDialog* rename = sidebar.askRename(*model->history().job("job-chair"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(rename));
        EXPECT_EQ(rename->windowTitle(), "Rename \u201C" + chairName + "\u201D");
        sculptory::testing::saveShellScreenshot(*rename, "08-rename");
        // The two passes use different names, so the second rename is a real change too. Blanks,
        // tab and line break at the ends must go: "  Armchair \n" becomes "Armchair".
        rename->setTextValue(dark ? "  Armchair \n" : " Dining chair\t");
        rename->accept();
        QTest::qWait(5);
        EXPECT_EQ(model->history().job("job-chair")->name, dark ? "Armchair" : "Dining chair");
        EXPECT_TRUE(shownRows(sidebar).contains((dark ? "Armchair" : "Dining chair") + QString("|12k tris · Today")));
        rename = sidebar.askRename(*model->history().job("job-chair"));
        // Three blanks trim to nothing, so accepting the dialog must leave the earlier name in
        // place.
        rename->setTextValue("   ");
        rename->accept();
        EXPECT_EQ(model->history().job("job-chair")->name, dark ? "Armchair" : "Dining chair");
        // The next pass expects the New Project row back, which is gone while a finished job is
        // selected.
        model->coordinator().reset();
    });

    // Deleting the job on screen removes its folder and record and returns to the library.
    ProjectWindow window(*model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The job is opened first because the test is about deleting the one on screen.
    window.open(SidebarSelection::job("job-vase"));
    // A copy, taken before the deletion: the record is gone afterwards, but its folder path is
    // still needed for the check.
    const auto vase = *model->history().job("job-vase");
    QMessageBox* confirm = window.sidebar()->askDelete(vase);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(confirm));
    EXPECT_EQ(confirm->text(), "Delete \u201CVase\u201D?");
    // The job's identifier must appear in the message, which tells apart projects that share a
    // name.
    EXPECT_NE(confirm->informativeText().indexOf("(job-vase)"), -1);
    sculptory::testing::saveShellScreenshot(*confirm, "09-delete");
    QTest::mouseClick(button(confirm, "Delete generation and files"), Qt::LeftButton);
    QTest::qWait(5);
    EXPECT_FALSE(model->history().job("job-vase"));
    EXPECT_FALSE(QFileInfo::exists(vase.jobFolderPath));
    EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::library);
}

// A project that joins the sidebar fades into its place; with less motion it is there at once.
TEST_F(ShellViews, ANewProjectRowFadesInUnlessMotionIsReduced)
{
    ProjectWindow window(*model);
    window.resize(1060, 720);
    window.show();
    // The list has to be on screen before jobs are added, because rows it holds before its first
    // drawing do not fade in.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QListView* list = window.sidebar()->projectList();
    auto* delegate = qobject_cast<SidebarRowDelegate*>(list->itemDelegate());
    ASSERT_TRUE(delegate);
    struct Case {
        bool reduceMotion;
        const char* id;
        const char* name;
    };
    // The same steps run once with motion and once without. Each case adds its own job, since a
    // row can join the list only once.
    for (const Case& c : {Case{false, "job-anvil", "Anvil"}, Case{true, "job-bell", "Bell"}}) {
        SCOPED_TRACE(c.name);
        ui::MotionPreference::instance().setReduceMotion(c.reduceMotion);
        QStringList arrived;
        QList<bool> arriving;
        // Heard after the delegate's own handler: the row's state the moment it joined.
        const auto connection = QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list,
                                        [&](const QModelIndex&, int first, int last) {
                                            // The range reported by rowsInserted includes both
                                            // ends.
                                            for (int row = first; row <= last; ++row) {
                                                const auto project = list->model()->index(row, 0)
                                                                         .data(SidebarListModel::ProjectRole)
                                                                         .value<SidebarProject>();
                                                arrived << project.id.key();
                                                arriving << delegate->isArriving(project.id.key());
                                            }
                                        });
        addJob(c.id, c.name, JobStatus::completed);
        // The lists must have an entry before first() is called on them, so a row that never
        // arrives stops the test here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 5000));
        // The lambda refers to lists that end with this turn of the loop, so it must not stay
        // connected for the next one.
        QObject::disconnect(connection);
        // With motion allowed the row is arriving at the moment it joins; with reduced motion it
        // is not.
        EXPECT_EQ(arriving.first(), !c.reduceMotion);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->isArriving(arrived.first()); }, 5000)) << "it settles";
        // A settled row reports exactly 1.0, its final state, whether it faded or not.
        EXPECT_EQ(delegate->arrival(arrived.first()), 1.0);
    }
    // The preference is a single instance for the whole process, so the value from the last case
    // would reach later tests.
    ui::MotionPreference::instance().setReduceMotion(false);
}

// The library read at start is there in the list's first frame: rows the list holds before it
// was first drawn do not fade in as if each had just joined.
TEST_F(ShellViews, RowsThereBeforeTheListIsFirstDrawnDoNotFadeIn)
{
    // With motion reduced no row would fade anyway and the checks below would prove nothing, so
    // motion is switched on explicitly.
    ui::MotionPreference::instance().setReduceMotion(false);
    ProjectWindow window(*model);
    window.resize(1060, 720);
    window.show(); // shown, not yet drawn: the event loop has not run
    QListView* list = window.sidebar()->projectList();
    auto* delegate = qobject_cast<SidebarRowDelegate*>(list->itemDelegate());
    ASSERT_TRUE(delegate);
    for (int i = 0; i < 3; ++i)
        addJob(QString("job-%1").arg(i), QString("Model %1").arg(i), JobStatus::completed, false, 12'000);
    // Brings the new jobs into the list by a direct call. Waiting in the event loop would let the
    // list be drawn first and defeat the test.
    window.refresh();
    // Makes sure the rows are really in the list; a row that is absent would also count as not
    // arriving.
    ASSERT_GE(window.sidebar()->projectModel()->indexOf(SidebarSelection::job("job-2")), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(delegate->isArriving(SidebarSelection::job(QString("job-%1").arg(i)).key())) << i;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(shownRows(*window.sidebar()).contains("Model 0|12k tris · Today"));
}

// Follows the status bar from its chips to what they open: the load text, the log console and the
// storage popover.
TEST_F(ShellViews, StatusBarConsoleAndStoragePopover)
{
    sculptory::testing::inBothAppearances([&](bool) {
        ProjectWindow window(*model);
        window.resize(1060, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        StatusBarView& bar = *window.statusBar();
        // The spy exists before the refresh starts, and the wait gives the result up to 5 s to
        // arrive. The return value is not checked; the chip's text below is.
        QSignalSpy refreshed(&model->storage(), &storage::StorageMonitor::freeSpaceChanged);
        model->storage().refreshFreeSpace();
        refreshed.wait(5000);
        QTest::qWait(5);
        EXPECT_FALSE(bar.workspaceChip()->text().isEmpty());
        EXPECT_TRUE(bar.workspaceChip()->accessibleName().startsWith("Storage: "));
        EXPECT_FALSE(bar.loadChip()->isVisible()); // no sample yet
        // A sample is handed to the bar directly, so the text does not depend on the machine's
        // load: 93 and 41 become "CPU 93% · RAM 41%".
        bar.setLoad(StatusInputs::Load{93, 41}, std::nullopt, 0);
        EXPECT_TRUE(bar.loadChip()->isVisible());
        EXPECT_EQ(bar.loadChip()->text(), "CPU 93% · RAM 41%");

        // The console toggle shows the log console and flips its accessible name.
        EXPECT_FALSE(window.console()->isVisible());
        QTest::mouseClick(bar.consoleToggle(), Qt::LeftButton);
        QTest::qWait(5);
        // The console's state is held in the model, so the click is checked there as well as on
        // the widget.
        EXPECT_TRUE(model->showLogConsole());
        EXPECT_TRUE(window.console()->isVisible());
        EXPECT_EQ(bar.consoleToggle()->accessibleName(), "Hide log console");
        sculptory::testing::saveShellScreenshot(window, "10-console-and-status");

        // The workspace chip opens the storage popover above it.
        QTest::mouseClick(bar.workspaceChip(), Qt::LeftButton);
        auto* popover = waitForTopLevel<StoragePopover>("storagePopover");
        ASSERT_TRUE(popover);
        auto* path = popover->findChild<QLabel*>("workspacePath");
        ASSERT_TRUE(path);
        EXPECT_EQ(path->toolTip(), "Workspace: " + workspace);
        auto* reveal = popover->findChild<QPushButton*>("revealWorkspace");
        ASSERT_TRUE(reveal);
        QString revealed;
        // Replaced before the click, so the path is recorded and no folder opens.
        popover->reveal = [&](const QString& p) { revealed = p; };
        QTest::mouseClick(reveal, Qt::LeftButton);
        // A disabled button ignores the click and leaves the string empty, so both states of the
        // button are accepted, each with its own result.
        EXPECT_EQ(revealed, reveal->isEnabled() ? workspace : QString());
        // Both values are in screen coordinates, where y grows downwards: the popover's bottom
        // must be smaller than the chip's top.
        EXPECT_LT(popover->geometry().bottom(), bar.workspaceChip()->mapToGlobal(QPoint(0, 0)).y());
        sculptory::testing::saveShellScreenshot(*popover, "11-storage-popover");
        QTest::keyClick(popover, Qt::Key_Escape);
        // The next pass starts by checking that the console is hidden, and this setting would
        // otherwise carry over.
        model->setShowLogConsole(false);
    });
}

// Checks the two message boxes of the window: one raised by a flag in the model, the other opened
// directly for a given error.
TEST_F(ShellViews, StopAlertAndErrorAlert)
{
    sculptory::testing::inBothAppearances([&](bool) {
        ProjectWindow window(*model);
        window.resize(1060, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Setting the flag is enough to raise the alert, which is looked up after the event loop
        // has run. No generation is under way here, so the text says "this model" in place of a
        // project name.
        model->setStopConfirmationPending(true);
        QTest::qWait(5);
        QMessageBox* stop = window.stopAlert();
        ASSERT_TRUE(stop);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stop));
        EXPECT_EQ(stop->text(), "Stop generating \u201Cthis model\u201D?");
        EXPECT_EQ(stop->defaultButton()->text(), "Keep Generating");
        sculptory::testing::saveShellScreenshot(*stop, "12-stop-alert");
        // Return presses the default button, so a hasty key press keeps the generation going. The
        // flag must be cleared again, or the question would still be pending.
        QTest::keyClick(stop, Qt::Key_Return);
        QTest::qWait(5);
        EXPECT_FALSE(model->stopConfirmationPending());

        // The follow-ups listed in the error decide which extra buttons the alert offers; "Reveal
        // Workspace" comes from the first of them.
        const core::AppError error("Couldn't import teapot.obj", "The file ends early.", "",
                                   {core::AppError::FollowUp::revealWorkspace, core::AppError::FollowUp::openLogs});
        QString revealed;
        int logs = 0;
        ErrorAlertActions actions;
        // The hooks stand in for the desktop actions, so the button can be pressed and the path it
        // passes on compared with the workspace.
        actions.reveal = [&](const QString& p) { revealed = p; };
        actions.openLogs = [&] { ++logs; };
        QMessageBox* alert = showAppError(&window, error, model.get(), actions);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        QStringList labels;
        for (QAbstractButton* b : alert->buttons())
            labels << b->text();
        EXPECT_TRUE(labels.contains("Reveal Workspace"));
        EXPECT_TRUE(labels.contains("OK"));
        EXPECT_EQ(alert->informativeText(), "The file ends early.\n\n");
        sculptory::testing::saveShellScreenshot(*alert, "13-error-alert");
        QTest::mouseClick(button(alert, "Reveal Workspace"), Qt::LeftButton);
        EXPECT_EQ(revealed, workspace);
    });
}

// Checks that menu actions change the model and that their texts and keys follow it, then that
// links opened from outside end up in the same model.
TEST_F(ShellViews, MenusFollowTheModelAndTheShortcutStore)
{
    app::AppDelegate delegate;
    MainWindow window(*model, delegate);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    QAction* library = window.action(app::MenuAction::toggleLibrary);
    // The one action works in both directions: from the editor to the library, and on the second
    // trigger back again.
    library->trigger();
    EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::library);
    library->trigger();
    EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::editor);
    QAction* console = window.action(app::MenuAction::toggleConsole);
    EXPECT_EQ(console->text(), "Show Console");
    console->trigger();
    // The action's text is compared after a short run of the event loop, unlike the library switch
    // above, which is checked at once.
    QTest::qWait(5);
    EXPECT_EQ(console->text(), "Hide Console");
    // Assigning no shortcut takes the key away from the command, and a result that tests false is
    // the expected one. The menu action then loses its key without being rebuilt by the test.
    ASSERT_FALSE(model->shortcuts().assign(std::nullopt, core::ShortcutCommand::toggleLibrary));
    QTest::qWait(5);
    EXPECT_TRUE(library->shortcut().isEmpty());
    // Ctrl+Shift+A opens the Activity window, which is a single window.
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(window.activityWindow());
    EXPECT_TRUE(window.activityWindow()->isVisible());

    // A deep link opened from outside reaches the model through the delegate.
    delegate.open({QUrl("sculptory://library")});
    EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::library);
    // Starts from the library, so the return to the editor shows that the web form of a link is
    // handled like the one with the app's own scheme.
    delegate.open({QUrl("https://sculptory.app/new")});
    EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::editor);
}
