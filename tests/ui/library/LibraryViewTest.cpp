// The Library screen driven as a person would, on a real application model over a private
// workspace: first run, the grid with its pictures, search, filter and sort, selection with
// Ctrl, bulk export and delete, the job menu by status, renaming, opening, drafts, dropped
// files, the turntable under the pointer, the offline banner. Screenshots in light and dark
// go to build/test-output/ui/library/.

#include "LibraryFixture.h"
#include "../../app/system/SupportFixtures.h"

#include "export/ExportChooser.h"
#include "export/ExportManager.h"
#include "export/TurntableBakery.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "storage/ExternalWorkspaceManager.h"
#include "support/MnemonicText.h"
#include "ui/library/DraftsSection.h"
#include "ui/library/EmptyStates.h"
#include "ui/theme/ImageLoader.h"
#include "ui/library/LibraryGridModel.h"
#include "ui/library/LibraryGridView.h"
#include "ui/library/LibraryState.h"
#include "ui/library/LibraryView.h"
#include "ui/library/OfflineBanner.h"
#include "ui/library/SearchHeader.h"
#include "ui/library/CardPainting.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/ViewSlots.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidgetAction>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QTimer>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

using namespace sculptory;
using namespace sculptory::ui::library;
using sculptory::ui::ImageLoader;
using app::AppModel;
using core::JobStatus;

namespace sculptory::ui {
// The project window test calls this before it builds the window, whose detail column then holds a
// LibraryView.
void installLibraryViews();
}

namespace {

// Adds the view and the pointer and menu helpers to the fixture. A test calls
// configureWorkspace(), then makeModel(), then makeView(), since the view is built on a reference
// to the model. Jobs and drafts may be added before or after the view.
class LibraryViewTest : public sculptory::testing::LibraryFixture {
protected:
    // Shows the view in a real window and waits until it is exposed, because the visibility checks
    // and the mouse events need a window on screen. Needs a model.
    LibraryView& makeView(QSize size = {1000, 720})
    {
        view = std::make_unique<LibraryView>(*model);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
        return *view;
    }

    // Lets queued refreshes and picture decodes finish.
    void settle()
    {
        // One round is not enough: handling an event can start a picture decode, and a finished
        // decode posts events of its own. Three rounds let such a chain run out.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            // The check lets a test call this before it has a view.
            if (view)
                view->images().waitForDone();
            QApplication::processEvents();
        }
    }

    LibraryGridView& grid() { return view->grid(); }
    LibraryGridModel& gridModel() { return view->gridModel(); }

    // Reads the names row by row, so comparing the list checks the order as well as the content.
    QStringList shownNames()
    {
        QStringList names;
        for (int row = 0; row < gridModel().rowCount(); ++row)
            names << gridModel().index(row).data(Qt::DisplayRole).toString();
        return names;
    }

    // The centre of the card's preview in viewport coordinates, the ones that click() and the
    // mouse moves use.
    QPoint cardPoint(int row)
    {
        return CardGeometry::inCell(grid().cellRect(row)).preview.center();
    }

    // Settles after the click, so the caller can check the selection or the screen at once.
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, modifiers, cardPoint(row));
        settle();
    }

    // Opens the job's menu as the context menu would and returns the popup.
    QMenu* openMenu(const core::GenerationJob& job)
    {
        view->showJobMenu(job, view->mapToGlobal(QPoint(40, 40)));
        // The popup comes up through the event loop, so this waits up to three seconds. If none
        // appears the result is null, which callers check before they read the menu.
        EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Lists the entries as a user reads them: separators become "---" and the mnemonic marks are
    // resolved, so the expected lists can be written as plain text.
    static QStringList titles(const QMenu& menu)
    {
        QStringList out;
        for (QAction* action : menu.actions())
            out << (action->isSeparator() ? QStringLiteral("---") : sculptory::testing::mnemonicShown(action->text()));
        return out;
    }

    static QAction* find(const QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions()) {
            if (sculptory::testing::mnemonicShown(action->text()) == title)
                return action;
            if (action->menu())
                if (QAction* inner = find(*action->menu(), title))
                    return inner;
        }
        return nullptr;
    }

    // Chooses an entry by its title, at whatever depth it sits. A failed ASSERT leaves this helper
    // but not the test that called it.
    void trigger(QMenu* menu, const QString& title)
    {
        ASSERT_TRUE(menu);
        QAction* action = find(*menu, title);
        ASSERT_TRUE(action) << title.toStdString() << " in " << titles(*menu).join(" | ").toStdString();
        ASSERT_TRUE(action->isEnabled()) << title.toStdString();
        // The menu closes before the action runs, as with a real choice, so that a dialog the
        // action opens does not meet an active popup. No events are handled between the two calls,
        // so a menu deleted later by the event loop still has its action here.
        menu->close();
        action->trigger();
        settle();
    }

    // Declared in the derived class and so destroyed before the fixture's own members, which
    // include the model the view refers to.
    std::unique_ptr<LibraryView> view;
};

// A folder panel that answers with a fixed folder.
class FolderChooser : public exporting::ExportChooser {
public:
    // An empty folder makes the chooser behave like a panel that the user cancelled.
    explicit FolderChooser(QString folder) : m_folder(std::move(folder)) {}
    // The tests here use the chooser for folders; a request for a file is answered as cancelled.
    std::optional<QString> chooseSaveFile(const SaveRequest&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const FolderRequest&) override
    {
        ++asked;
        return m_folder.isEmpty() ? std::nullopt : std::optional<QString>(m_folder);
    }
    int asked = 0;

private:
    QString m_folder;
};

// Drafts "Draft 0" to "Draft <count − 1>", made now.
QList<generation::DraftRecord> numberedDrafts(int count)
{
    QList<generation::DraftRecord> drafts;
    for (int i = 0; i < count; ++i) {
        generation::DraftRecord draft;
        draft.id = QStringLiteral("draft-%1").arg(i);
        draft.name = QStringLiteral("Draft %1").arg(i);
        // Both times come from one clock reading, so they are equal within a draft.
        draft.createdAt = draft.updatedAt = QDateTime::currentDateTimeUtc();
        draft.presetRaw = "balanced";
        drafts << draft;
    }
    return drafts;
}

} // namespace

// The view is made while the library is still empty and the jobs come afterwards, so the test sees
// the page change over while it is open.
TEST_F(LibraryViewTest, FirstRunUntilTheLibraryHoldsSomethingThenTheGrid)
{
    configureWorkspace();
    makeModel();
    makeView();
    EXPECT_TRUE(view->findChild<FirstRunLibraryView*>()->isVisible());
    // A search text does not change the choice.
    model->setLibrarySearch("chair");
    settle();
    EXPECT_TRUE(view->findChild<FirstRunLibraryView*>()->isVisible());
    // Cleared again because a search left in place would narrow the grid that is checked further
    // down.
    model->setLibrarySearch("");
    // Settles inside the callback, so that each screenshot is taken after the change of appearance
    // has been handled.
    sculptory::testing::inBothAppearances([&](bool) {
        settle();
        sculptory::testing::saveViewScreenshot(*view, "library", "first-run");
    });

    addJob("job-a", "Ceramic vase", JobStatus::completed, QColor(0x3d8bd9));
    addJob("job-b", "Oak chair", JobStatus::completed, QColor(0xc0803a));
    addJob("job-c", "Failed lamp", JobStatus::failed, QColor(0xd04a4a));
    addJob("job-d", "Stopped teapot", JobStatus::cancelled, QColor(0x5aa05a));
    // A job stored as running with no run behind it, which the library shows as interrupted.
    addJob("job-e", "Interrupted boot", JobStatus::running, QColor(0x8a5ad0));
    // addJob() has already stored the job. Changes to the returned copy reach the view through
    // history().update().
    auto imported = addJob("job-f", "Imported bust", JobStatus::completed, QColor(0x909090));
    imported.imported = true;
    imported.generatorID.reset();
    // Without stats and an engine, the card has to get by with the imported mark and the date.
    imported.meshStats.reset();
    model->history().update(imported);
    auto simulated = addJob("job-g", "Simulated scan", JobStatus::completed, QColor(0x40b0b0));
    simulated.backendID = "mock";
    simulated.generatorID = "apple-object-capture";
    model->history().update(simulated);
    addDraft("Blue mug");
    addDraft("Garden gnome", QColor(0x60c060));
    settle();

    EXPECT_FALSE(view->findChild<FirstRunLibraryView*>()->isVisible());
    EXPECT_TRUE(grid().isVisible());
    // The seven jobs make the rows; the two drafts are shown in their own section above and are
    // not counted here.
    EXPECT_EQ(gridModel().rowCount(), 7);
    EXPECT_EQ(shownNames().first(), "Simulated scan") << "newest first";
    // The view has two sections of this type, one for drafts and one for drafts matching a search,
    // so the object name picks the right one.
    auto* drafts = view->findChild<DraftsSection*>("draftsSection");
    ASSERT_TRUE(drafts);
    EXPECT_TRUE(drafts->isVisible());
    EXPECT_EQ(drafts->cards().size(), 2);
    // Pictures come from workers, then show.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Settling within the wait lets the workers deliver. The row is looked up by job ID on
        // each try and not kept from before.
        settle();
        return !gridModel().picture(gridModel().rowOfJob("job-a")).isNull();
    }, 5000));
    // The loader limits the size of what it keeps, so a card does not hold a picture wider than
    // kMaxSide.
    EXPECT_LE(gridModel().picture(gridModel().rowOfJob("job-a")).width(), ImageLoader::kMaxSide);
    EXPECT_EQ(gridModel().index(gridModel().rowOfJob("job-a")).data(Qt::AccessibleTextRole).toString(),
              "Ceramic vase, Textured \u00B7 24k tris \u00B7 Today");
    // Leaves the pointer on a card, so that the screenshots show one card under the pointer.
    QTest::mouseMove(grid().viewport(), cardPoint(gridModel().rowOfJob("job-b")));
    sculptory::testing::inBothAppearances([&](bool) {
        settle();
        sculptory::testing::saveViewScreenshot(*view, "library", "grid");
    });
}

// The history and drafts read at start land just before the window's first frame: the page
// leaves the first run as each read lands, not a turn of the event loop later, so that frame
// never shows the first-run page over a full library.
TEST_F(LibraryViewTest, TheLibraryReadAtStartIsShownAsItLands)
{
    configureWorkspace();
    makeModel();
    addJob("job-a", "Ceramic vase");
    addDraft("Blue mug");
    // The next model reads these files, so the writes have to be finished before this one goes.
    model->history().waitForFileWork();
    model->drafts().waitForFileWork();
    // The first model is gone before the second opens the same workspace. No view has been made
    // yet, so nothing still refers to it.
    model.reset();

    // A new start: the view is made while both files are still being read.
    model = std::make_unique<AppModel>(options());
    // makeView() is not used: its waiting and settling would let the reads land before the checks
    // below are connected.
    view = std::make_unique<LibraryView>(*model);
    view->resize(1000, 720);
    view->show();
    auto* firstRun = view->findChild<FirstRunLibraryView*>();
    ASSERT_TRUE(firstRun && firstRun->isVisible());
    int landed = 0;
    // Runs once for each of the two reads, in whichever order they land. The first-run page has to
    // be hidden at the first one already.
    auto showsTheLibrary = [&] {
        ++landed;
        EXPECT_FALSE(firstRun->isVisible()) << "read " << landed;
    };
    // Qt calls directly connected slots in the order of connection. This one is connected after
    // the view was built, so it sees what the view has done within the same signal.
    QObject::connect(&model->history(), &generation::GenerationHistoryStore::loaded, view.get(), showsTheLibrary);
    QObject::connect(&model->drafts(), &generation::DraftStore::loaded, view.get(), showsTheLibrary);
    // The count reaches two when both the history and the drafts have been read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return landed == 2; }, 10000));
    settle();
    EXPECT_TRUE(grid().isVisible());
    EXPECT_EQ(shownNames(), QStringList{"Ceramic vase"});
    EXPECT_EQ(view->findChild<DraftsSection*>("draftsSection")->cards().size(), 1);
}

TEST_F(LibraryViewTest, SearchFilterAndSortReorderTheGrid)
{
    configureWorkspace();
    makeModel();
    // The names are chosen for the orders tested below: 10 against 2 for natural sorting, mixed
    // case, and "Chair" against "Armchair" for a match at the start or inside.
    addJob("1", "Model 10");
    addJob("2", "model 2");
    addJob("3", "Armchair");
    addJob("4", "Chair");
    auto scan = addJob("5", "Garden scan");
    scan.generatorID = "apple-object-capture";
    // The changed engine is what later makes this job the one match for "Photo Scan".
    model->history().update(scan);
    addDraft("Chair draft");
    makeView();
    // Without a search the newest job comes first, so the list is the reverse of the order of
    // adding.
    EXPECT_EQ(shownNames(), (QStringList{"Garden scan", "Chair", "Armchair", "model 2", "Model 10"}));

    // Searching: names that begin with the text first, then names that contain it.
    model->setLibrarySearch("  chair ");
    settle();
    EXPECT_EQ(shownNames(), (QStringList{"Chair", "Armchair"}));
    auto* header = view->findChild<SearchHeader*>();
    ASSERT_TRUE(header->isVisible());
    // The summary quotes the search text without its outer spaces.
    EXPECT_EQ(header->summary()->text(), "2 generations matching \"chair\"");
    EXPECT_TRUE(header->enginesChip()->isChecked());
    EXPECT_FALSE(header->fileTypesChip()->isChecked());
    // During a search the matching drafts get a section of their own, and the usual drafts section
    // is hidden.
    auto* matching = view->findChild<DraftsSection*>("matchingDraftsSection");
    EXPECT_TRUE(matching->isVisible());
    EXPECT_EQ(matching->findChild<QLabel*>("draftsCaption")->text(), "1 matching draft");
    EXPECT_FALSE(view->findChild<DraftsSection*>("draftsSection")->isVisible());
    sculptory::testing::inBothAppearances([&](bool) {
        settle();
        sculptory::testing::saveViewScreenshot(*view, "library", "search");
    });
    auto* sort = view->findChild<QToolButton*>("librarySortMenu");
    EXPECT_FALSE(sort->isEnabled()) << "results are sorted by relevance";
    EXPECT_EQ(sort->toolTip(), "Search results are sorted by relevance");
    // The "Names" chip ignores clicks; "File types" turns on file-type matching.
    QTest::mouseClick(header->namesChip(), Qt::LeftButton);
    EXPECT_TRUE(header->namesChip()->isChecked());
    QTest::mouseClick(header->fileTypesChip(), Qt::LeftButton);
    EXPECT_TRUE(model->librarySearchFileTypes());
    model->setLibrarySearch("glb");
    settle();
    EXPECT_EQ(gridModel().rowCount(), 5) << "every job has a GLB";
    // Turned off again, so the searches that follow do not match file types.
    model->setLibrarySearchFileTypes(false);

    // A search that finds nothing explains itself and offers a way out.
    model->setLibrarySearch("zeppelin");
    settle();
    EXPECT_FALSE(grid().isVisible());
    // The page also has an empty state for drafts, so this one is looked up by its name.
    auto* empty = view->findChild<LibraryEmptyState*>("libraryEmptyState");
    ASSERT_TRUE(empty && empty->isVisible());
    EXPECT_EQ(empty->content().title, "No models match \u201Czeppelin\u201D");
    QPushButton* clear = nullptr;
    for (auto* button : empty->findChildren<QPushButton*>())
        if (button->text() == "Clear Search")
            clear = button;
    ASSERT_TRUE(clear);
    // The button empties the model's search text, and the grid comes back from that change.
    QTest::mouseClick(clear, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->librarySearch(), "");
    EXPECT_TRUE(grid().isVisible());

    // Sort by name: natural order, whatever the case.
    EXPECT_TRUE(sort->isEnabled());
    // This is the signal a menu sends just before it opens. It is sent by hand because trigger()
    // works on the closed menu, which would otherwise miss its update.
    emit sort->menu()->aboutToShow();
    trigger(sort->menu(), "Name");
    EXPECT_EQ(model->librarySort(), AppModel::LibrarySort::name);
    EXPECT_EQ(sort->text(), "Name");
    // Natural order puts 2 before 10, and case is ignored: "model 2" comes before "Model 10".
    EXPECT_EQ(shownNames(), (QStringList{"Armchair", "Chair", "Garden scan", "model 2", "Model 10"}));

    // Filter by model; the label shows it and "Clear filters" takes it away again.
    auto* filter = view->findChild<QToolButton*>("libraryFilterMenu");
    EXPECT_EQ(filter->text(), "Filter");
    // Sent by hand again, before the entries are read from a menu that has not been opened.
    emit filter->menu()->aboutToShow();
    EXPECT_TRUE(find(*filter->menu(), "Any model"));
    // Its sections show their titles, as items that cannot be chosen.
    filter->menu()->popup(filter->mapToGlobal(QPoint(0, filter->height())));
    // The section titles are widgets inside the menu and become visible only with it, so the menu
    // really has to open for these checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter->menu()->isVisible(); }, 3000));
    for (const QString section : {"When", "Model"}) {
        auto* title = qobject_cast<QWidgetAction*>(find(*filter->menu(), section));
        ASSERT_TRUE(title) << section.toStdString();
        EXPECT_FALSE(title->isEnabled());
        QWidget* shown = title->defaultWidget();
        ASSERT_TRUE(shown && shown->isVisible()) << section.toStdString();
        // A title at least as high as its font has not been squeezed by the menu's layout.
        EXPECT_GE(shown->height(), shown->fontMetrics().height());
    }
    sculptory::testing::inBothAppearances([&](bool) {
        settle();
        sculptory::testing::saveViewScreenshot(*filter->menu(), "library", "filter-menu");
    });
    // Hidden before an entry is chosen, so that the menu is closed for trigger() as in the other
    // uses.
    filter->menu()->hide();
    trigger(filter->menu(), "Photo Scan");
    EXPECT_EQ(shownNames(), (QStringList{"Garden scan"}));
    EXPECT_EQ(filter->text(), "Photo Scan");
    EXPECT_TRUE(header->isVisible());
    // The summary uses the singular for one result and names the model where a search would quote
    // its text.
    EXPECT_EQ(header->summary()->text(), "1 generation from Photo Scan");
    // Repeated before each choice, since the filter has changed since the menu was last prepared.
    emit filter->menu()->aboutToShow();
    trigger(filter->menu(), "Today");
    // Both filters hold together, and the label puts the date window before the model.
    EXPECT_EQ(filter->text(), "Today \u00B7 Photo Scan");
    EXPECT_EQ(filter->accessibleName(), "Filters: Today \u00B7 Photo Scan");
    emit filter->menu()->aboutToShow();
    trigger(filter->menu(), "Clear filters");
    EXPECT_EQ(filter->text(), "Filter");
    // All five jobs are back, so clearing has removed the date window along with the model.
    EXPECT_EQ(gridModel().rowCount(), 5);

    // Kind from the header's kind control (the model's value).
    model->setLibraryKind(AppModel::LibraryKind::photoScans);
    settle();
    EXPECT_EQ(shownNames(), (QStringList{"Garden scan"}));
    EXPECT_FALSE(view->findChild<DraftsSection*>("draftsSection")->isVisible()) << "drafts show under All only";
    model->setLibraryKind(AppModel::LibraryKind::shapeOnly);
    // The search and the kind are both active. The scan's name matches, but its kind does not, so
    // the result is empty and the search explains it.
    model->setLibrarySearch("garden");
    settle();
    EXPECT_EQ(empty->content().title, "No models match \u201Cgarden\u201D") << "the search case comes first";
    model->setLibrarySearch("");
    settle();
    // With the search gone the kind is the next reason for the empty page.
    EXPECT_EQ(empty->content().title, "No shape only models") << "every model here is textured";
    model->setLibraryKind(AppModel::LibraryKind::all);
}

TEST_F(LibraryViewTest, CtrlClickSelectsSeveralAndBulkDeleteAsksFirst)
{
    configureWorkspace();
    makeModel();
    QList<core::GenerationJob> jobs;
    for (int i = 0; i < 5; ++i)
        jobs << addJob(QStringLiteral("job-%1").arg(i), QStringLiteral("Piece %1").arg(i));
    makeView();
    auto& state = view->state();

    click(0);
    EXPECT_EQ(state.selection(), (QSet<QString>{"job-4"}));
    click(1, Qt::ControlModifier);
    click(2, Qt::ControlModifier);
    EXPECT_EQ(state.selection().size(), 3);
    click(1, Qt::ControlModifier); // Ctrl-click on a selected card deselects it
    // Rows 0 and 2 remain after row 1 was taken out again.
    EXPECT_EQ(state.selection(), (QSet<QString>{"job-4", "job-2"}));
    click(3); // a plain click leaves only that card
    EXPECT_EQ(state.selection(), (QSet<QString>{"job-1"}));
    // A click on the empty space below the cards clears the selection.
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, QPoint(grid().viewport()->width() - 5, grid().viewport()->height() - 5));
    settle();
    EXPECT_TRUE(state.selection().isEmpty());

    // Selects job-4, job-3 and job-2, the three that the bulk delete removes.
    click(0);
    click(1, Qt::ControlModifier);
    click(2, Qt::ControlModifier);
    sculptory::testing::inBothAppearances([&](bool) {
        settle();
        sculptory::testing::saveViewScreenshot(*view, "library", "selection");
    });
    // A selected card's menu offers the bulk actions; an unselected one does not.
    QMenu* menu = openMenu(jobs[0]);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(find(*menu, "Delete 3 Generations\u2026"));
    // Closed before the next menu is asked for, because openMenu() returns whatever popup is
    // active and would be content with this one.
    menu->close();
    menu = openMenu(jobs[4]);
    ASSERT_TRUE(menu);
    // The bulk entries stand before the job's own entries; only these first three are compared
    // here.
    EXPECT_EQ(titles(*menu).mid(0, 3), (QStringList{"Export 3 Models", "Delete 3 Generations\u2026", "---"}));
    trigger(menu, "Delete 3 Generations\u2026");

    // The box does not block the caller, so the test can fetch it and press its buttons.
    QMessageBox* box = view->deleteConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Delete 3 generations?");
    EXPECT_EQ(box->informativeText(), "Removes the history entries and their job folders inside the workspace. Files you "
                                      "exported elsewhere are not touched.");
    QPushButton* confirm = box->findChild<QPushButton*>("confirmDelete");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), "Delete 3 generations and files");
    QTest::mouseClick(confirm, Qt::LeftButton);
    settle();
    EXPECT_EQ(shownNames(), (QStringList{"Piece 1", "Piece 0"}));
    // The index in the list equals the number in the ID, so these are the three jobs that were
    // selected.
    for (int i : {2, 3, 4})
        EXPECT_FALSE(QFileInfo::exists(jobs[i].jobFolderPath));
    EXPECT_TRUE(QFileInfo::exists(jobs[0].jobFolderPath));
    // Deleted jobs leave the selection too; otherwise the next menu would still offer bulk actions
    // for them.
    EXPECT_TRUE(state.selection().isEmpty());

    // One job: the title names it, the message names its folder; Cancel changes nothing.
    menu = openMenu(jobs[0]);
    // Nothing is selected now, so the menu has the entry for a single job.
    trigger(menu, "Delete\u2026");
    box = view->deleteConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Delete \u201CPiece 0\u201D?");
    EXPECT_TRUE(box->informativeText().contains("(job-0)"));
    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    settle();
    // Cancelling leaves both remaining jobs in the grid.
    EXPECT_EQ(gridModel().rowCount(), 2);

    // A job whose deletion fails (its record names a folder outside the workspace) does not
    // stop the deletion of the jobs after it; the alert says what failed.
    core::GenerationJob elsewhere = jobs[1];
    // The job keeps its ID but points at an existing folder outside the workspace, which the
    // deletion refuses to remove.
    elsewhere.jobFolderPath = temp.makeDir("elsewhere/job-1");
    model->history().update(elsewhere);
    settle();
    click(0);
    click(1, Qt::ControlModifier);
    // Row 0 is job-1, whose deletion will fail, and row 1 is job-0, which must still go.
    ASSERT_EQ(state.selection(), (QSet<QString>{"job-1", "job-0"}));
    menu = openMenu(jobs[0]);
    trigger(menu, "Delete 2 Generations\u2026");
    ASSERT_TRUE(view->deleteConfirmation());
    QTest::mouseClick(view->deleteConfirmation()->findChild<QPushButton*>("confirmDelete"), Qt::LeftButton);
    // The alert comes after the deletions have been tried, so its appearance also marks the end of
    // the work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->errorAlert() != nullptr; }, 5000));
    EXPECT_TRUE(view->errorAlert()->informativeText().contains("outside the Sculptory workspace"))
        << view->errorAlert()->informativeText().toStdString();
    view->errorAlert()->close();
    settle();
    EXPECT_FALSE(QFileInfo::exists(jobs[0].jobFolderPath));
    EXPECT_FALSE(model->history().job("job-0"));
    // The refused job keeps both its folder and its place in the history.
    EXPECT_TRUE(QFileInfo::exists(elsewhere.jobFolderPath));
    EXPECT_EQ(shownNames(), QStringList{"Piece 1"});
}

TEST_F(LibraryViewTest, BulkExportWritesTheSelectedModelsAndShowsTheFolder)
{
    configureWorkspace();
    makeModel();
    addJob("a", "Vase");
    addJob("b", "Bowl");
    addJob("c", "Cup");
    makeView();
    const QString folder = temp.makeDir("exports");
    auto chooser = std::make_shared<FolderChooser>(folder);
    // Replaces the folder panel, so that the export runs without a native dialog.
    view->state().exporter().setChooser(chooser);
    QStringList revealed;
    // The hook records the path in place of opening a file manager.
    view->reveal = [&](const QString& path) { revealed << path; };

    // Rows 0 and 2 are Cup and Vase, since the last job added comes first.
    click(0);
    click(2, Qt::ControlModifier);
    // A filter that hides one selected card keeps the count but exports the visible one only.
    model->setLibrarySearch("cup");
    settle();
    QMenu* menu = openMenu(*model->history().job("c"));
    ASSERT_TRUE(menu);
    // The count in the title still covers the hidden Vase, because the selection itself has not
    // changed.
    EXPECT_TRUE(find(*menu, "Export 2 Models"));
    trigger(menu, "GLB\u2026");
    // The folder is revealed at the end of the export, so this wait covers the writing of the
    // files too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !revealed.isEmpty(); }, 10000));
    EXPECT_EQ(revealed, (QStringList{folder}));
    // The file takes the job's name. There is no Vase.glb, as the search hides that card.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"Cup.glb"}));
    EXPECT_EQ(view->state().selection().size(), 2) << "the selection stays";

    // A cancelled folder panel is no error.
    view->state().exporter().setChooser(std::make_shared<FolderChooser>(QString()));
    menu = openMenu(*model->history().job("c"));
    trigger(menu, "STL\u2026");
    settle();
    EXPECT_FALSE(view->errorAlert());
    // Still the one entry from the first export: a cancelled panel writes nothing and reveals
    // nothing.
    EXPECT_EQ(revealed.size(), 1);
}

TEST_F(LibraryViewTest, TheJobMenuFollowsStatusImportAndTheFolder)
{
    configureWorkspace();
    makeModel();
    const auto done = addJob("done", "Done");
    const auto failed = addJob("failed", "Failed one", JobStatus::failed);
    const auto cancelled = addJob("cancelled", "Cancelled one", JobStatus::cancelled);
    const auto interrupted = addJob("running", "Interrupted one", JobStatus::running);
    auto imported = addJob("imported", "Imported one");
    imported.imported = true;
    model->history().update(imported);
    auto offline = addJob("offline", "Offline one");
    // The record stays in the history while its folder is gone, which is the state in which the
    // job's files count as missing.
    QDir(offline.jobFolderPath).removeRecursively();
    makeView();

    // The entries that end each job menu, whatever the status. The cases below list what comes
    // before them.
    const QStringList tail{"---", "Rename\u2026", "Show in Folder", "Export Logs\u2026", "---", "Delete\u2026"};
    struct Case {
        core::GenerationJob job;
        // The status and the imported mark decide this part; an imported model, for example, has
        // no engine run to regenerate.
        QStringList head;
    };
    const Case cases[] = {
        {done, {"Open in Viewer", "---", "Export Model", "Export Project\u2026", "Copy Image", "---", "Regenerate"}},
        {imported, {"Open in Viewer", "---", "Export Model", "Export Project\u2026", "Copy Image"}},
        {interrupted, {"Show Live Progress"}},
        {failed, {"Show Details & Options", "Retry"}},
        {cancelled, {"Show Details & Options", "Retry"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job.name.toStdString());
        QMenu* menu = openMenu(c.job);
        ASSERT_TRUE(menu);
        EXPECT_EQ(titles(*menu), c.head + tail);
        EXPECT_EQ(sculptory::testing::eatenAmpersands(*menu), QStringList()) << "every \"&\" shows as written";
        // Closed in each pass, so that the next openMenu() cannot pick up this popup.
        menu->close();
    }

    // Export Model lists the model formats, then the still and the clip; GLB is there.
    QMenu* menu = openMenu(done);
    QMenu* exportMenu = find(*menu, "Export Model")->menu();
    EXPECT_EQ(titles(*exportMenu), (QStringList{"GLB\u2026", "USDZ\u2026", "OBJ\u2026", "STL\u2026", "PLY\u2026",
                                                "3MF\u2026", "---", "Image (PNG)\u2026", "Turntable Video (MP4)\u2026"}));
    EXPECT_TRUE(find(*exportMenu, "GLB\u2026")->isEnabled());
    // Regenerate offers the same settings; engines not installed are not listed.
    EXPECT_EQ(titles(*find(*menu, "Regenerate")->menu()), (QStringList{"With Same Settings\u2026", "---"}));
    menu->close();

    // Without its folder, what needs the files is disabled; Rename and Delete stay.
    menu = openMenu(offline);
    // These entries stay in the menu and are disabled, so its layout does not change when files
    // are missing.
    for (const char* title : {"Open in Viewer", "Export Model", "Export Project\u2026", "Copy Image", "Regenerate",
                              "Show in Folder", "Export Logs\u2026"})
        EXPECT_FALSE(find(*menu, title)->isEnabled()) << title;
    EXPECT_TRUE(find(*menu, "Rename\u2026")->isEnabled());
    EXPECT_TRUE(find(*menu, "Delete\u2026")->isEnabled());
    menu->close();

    // Show in Folder selects the job folder; Show Details opens the job's screen.
    QStringList revealed;
    // Set before the entry is chosen, as the action calls this hook with the path to show.
    view->reveal = [&](const QString& path) { revealed << path; };
    trigger(openMenu(done), "Show in Folder");
    EXPECT_EQ(revealed, (QStringList{done.jobFolderPath}));
    // Starts from the library, so that the change to the editor below can only come from the menu
    // entry.
    model->setActiveScreen(AppModel::MainScreen::library);
    trigger(openMenu(failed), "Show Details & Options");
    EXPECT_EQ(model->activeScreen(), AppModel::MainScreen::editor);
    EXPECT_EQ(model->coordinator().viewedJob()->id, "failed");

    // Export Logs writes the job's log files and a diagnostics text as one ZIP where the user
    // says, then shows it in the file manager.
    QFile log(done.jobFolderPath + "/logs.txt");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("engine started\n");
    // Closed so that the text is on disk before the export reads the file.
    log.close();
    const QString zip = temp.filePath("Sculptory logs Done.zip");
    // Takes the place of the save panel. It checks the title and the proposed name, which contains
    // the job's name, and answers with a path in the temporary folder.
    view->chooseSaveFile = [&](const QString& title, const QString& name, const QString&) {
        EXPECT_EQ(title, "Export Logs");
        EXPECT_EQ(name, "Sculptory logs Done.zip");
        return zip;
    };
    // Emptied because "Show in Folder" has already added an entry, and the wait below compares the
    // whole list.
    revealed.clear();
    trigger(openMenu(done), "Export Logs\u2026");
    // The ZIP is revealed after it has been written, so it can be read once this holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return revealed == QStringList{zip}; }, 5000)) << revealed.join(", ").toStdString();
    EXPECT_EQ(sculptory::testing::zipEntryNames(zip), (QStringList{"logs.txt", "diagnostics.txt"}));
    EXPECT_TRUE(sculptory::testing::zipEntry(zip, QStringLiteral("diagnostics.txt")).contains("Job: Done\n"));
}

TEST_F(LibraryViewTest, RenameChangesOnlyTheNameAndDoubleClickOpens)
{
    configureWorkspace();
    makeModel();
    const auto job = addJob("job-1", "Old name");
    makeView();

    trigger(openMenu(job), "Rename\u2026");
    // The dialog does not block, so the test can change the job while it is open.
    QInputDialog* dialog = view->renameDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->labelText(), "Rename \u201COld name\u201D");
    EXPECT_EQ(dialog->findChild<QLineEdit*>()->placeholderText(), "Name");
    // The run finishes differently while the dialog is open: the rename keeps that.
    auto changed = *model->history().job("job-1");
    changed.meshStats = core::MeshStats{5, 0, 1};
    // Stored after the dialog was opened. The rename has to start from the current record; writing
    // back an older copy would lose these stats.
    model->history().update(changed);
    // The outer spaces and the line break are not part of the name that gets stored.
    dialog->findChild<QLineEdit*>()->setText("  New name \n");
    dialog->accept();
    settle();
    EXPECT_EQ(model->history().job("job-1")->name, "New name");
    EXPECT_EQ(model->history().job("job-1")->meshStats, changed.meshStats);

    // A blank name keeps the old one.
    trigger(openMenu(*model->history().job("job-1")), "Rename\u2026");
    // Nothing remains of this text after trimming, so it counts as blank.
    view->renameDialog()->findChild<QLineEdit*>()->setText("   ");
    view->renameDialog()->accept();
    settle();
    EXPECT_EQ(model->history().job("job-1")->name, "New name");

    // Back to the library first, so that reaching the editor proves that the double click worked.
    model->setActiveScreen(AppModel::MainScreen::library);
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, cardPoint(0));
    settle();
    EXPECT_EQ(model->activeScreen(), AppModel::MainScreen::editor);
    ASSERT_TRUE(model->coordinator().viewedJob());
    EXPECT_EQ(model->coordinator().viewedJob()->id, "job-1");
}

// More drafts than a screen shows: before the section is first drawn it makes only the cards a
// screen can show, and the others, in their order, once that frame is drawn; from then on a new
// list makes every card at once.
TEST_F(LibraryViewTest, DraftCardsNoScreenShowsWaitForTheFirstFrame)
{
    QList<generation::DraftRecord> drafts = numberedDrafts(60);
    // Reads the names from the cards and not from the drafts handed in, so it shows which cards
    // exist and in which order.
    const auto names = [](const DraftsSection& section) {
        QStringList shown;
        for (const DraftCard* card : section.cards())
            shown << card->draft().name;
        return shown;
    };
    QStringList all;
    for (const auto& draft : drafts)
        all << draft.name;

    // Declared before the section, which uses it, and so destroyed after it.
    ImageLoader images;
    DraftsSection section(DraftsSection::Header::drafts, images, temp.filePath("Drafts"));
    section.resize(900, 220);
    // Set while the section is still hidden, which is the case where it holds cards back.
    section.setDrafts(drafts);
    const QStringList before = names(section);
    EXPECT_GT(before.size(), 0);
    EXPECT_LT(before.size(), all.size()) << "60 cards are wider than any test screen";
    // The early cards have to be the first ones of the list, so the later ones can be added behind
    // them without moving any.
    EXPECT_EQ(before, all.first(before.size()));

    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    // The rest are made after the frame has been drawn, so they need a turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return names(section).size() == all.size(); }, 5000));
    EXPECT_EQ(names(section), all);

    drafts.removeFirst();
    all.removeFirst();
    // The section has been drawn by now, so the full list is expected at once and nothing is
    // waited for.
    section.setDrafts(drafts);
    EXPECT_EQ(names(section), all);
}

namespace {

// Calls back before each paint of the widget it watches.
class DraftsRowPaintWatch : public QObject {
public:
    // Keeps the callback, which must be able to run for as long as the filter is installed.
    explicit DraftsRowPaintWatch(std::function<void()> painting)
        : m_painting(std::move(painting))
    {
    }

protected:
    // The filter sees the event before the widget does, so the callback finds the state that is
    // about to be drawn. Returning false passes the event on and the widget paints as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painting();
        return false;
    }

private:
    std::function<void()> m_painting;
};

} // namespace

// In a window of the usual size, the row made before its first frame holds every card that
// frame shows and one more, not a screen's worth; the rest come after that frame and are
// reached by scrolling. A window that will fill its screen makes the cards that screen shows.
TEST_F(LibraryViewTest, TheFirstFrameOfTheDraftsRowHasTheCardsItsWindowShows)
{
    const QList<generation::DraftRecord> drafts = numberedDrafts(20);
    constexpr int kCardStep = 166 + 12; // a card and the space after it
    ImageLoader images;

    for (const bool fillsScreen : {false, true}) {
        SCOPED_TRACE(fillsScreen ? "maximised window" : "window of the usual size");
        // The library's column beside the sidebar, as the main window lays it out.
        QWidget window;
        window.resize(1060, 720);
        auto* columns = new QHBoxLayout(&window);
        columns->setContentsMargins(236, 0, 20, 0);
        auto* section = new DraftsSection(DraftsSection::Header::drafts, images, temp.filePath("Drafts"), &window);
        columns->addWidget(section, 0, Qt::AlignTop);
        // The state is set before the drafts are, because the section works out its number of
        // cards when it gets them.
        if (fillsScreen)
            window.setWindowState(Qt::WindowMaximized);
        section->setDrafts(drafts);
        const qsizetype made = section->cards().size();
        if (fillsScreen) {
            // The cards have to cover the whole width of the virtual desktop. This window is not
            // shown; the number made in advance is all that is checked.
            EXPECT_GE(made * kCardStep, window.screen()->virtualSize().width());
            continue;
        }

        // What the first frame shows, seen as it is drawn.
        auto* scroll = section->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // Minus one means that nothing has been painted yet. The wait below and the callback both
        // go by it.
        qsizetype shownInFirstFrame = -1;
        qsizetype madeAtFirstFrame = -1;
        DraftsRowPaintWatch firstPaint([&] {
            // Later frames are ignored, since by then the remaining cards have been added.
            if (shownInFirstFrame >= 0)
                return;
            madeAtFirstFrame = section->cards().size();
            // Rounds up, so that a card cut off at the edge counts: a viewport of 804 pixels gives
            // (804 + 177) / 178 = 5, four whole steps and part of a fifth.
            shownInFirstFrame = (scroll->viewport()->width() + kCardStep - 1) / kCardStep;
        });
        // Installed before the window is shown; otherwise the first paint could go by unseen.
        section->installEventFilter(&firstPaint);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownInFirstFrame >= 0; }, 5000));
        // No cards were added between setDrafts() and the first frame.
        EXPECT_EQ(madeAtFirstFrame, made);
        EXPECT_GE(made, shownInFirstFrame) << "a card of the first frame is missing";
        // One spare card is allowed beyond those in view.
        EXPECT_LE(made, shownInFirstFrame + 1) << "cards no one sees were made before the first frame";

        // The others follow, in order, and the last is reached by scrolling.
        ASSERT_TRUE(QTest::qWaitFor([&] { return section->cards().size() == drafts.size(); }, 5000));
        QStringList names;
        for (const DraftCard* card : section->cards())
            names << card->draft().name;
        QStringList all;
        for (const auto& draft : drafts)
            all << draft.name;
        EXPECT_EQ(names, all);
        const DraftCard* last = section->cards().last();
        const auto lastInView = [&] {
            // The card's left edge in viewport coordinates, so the result follows the scroll
            // position. The whole card has to lie inside.
            const int left = last->mapTo(scroll->viewport(), QPoint()).x();
            return left >= 0 && left + last->width() <= scroll->viewport()->width();
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return last->x() == (drafts.size() - 1) * kCardStep; }, 5000))
            << "the last card is not in its place";
        // Makes sure that the scrolling below has something to prove.
        EXPECT_FALSE(lastInView());
        // Scrolled to the end once the row's new width has reached the scroll bar.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The maximum is read again on each try, because it grows when the new width
                // arrives.
                scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
                return lastInView();
            },
            5000))
            << "the last card is out of reach";
        EXPECT_TRUE(last->isVisible());
    }
}

TEST_F(LibraryViewTest, DraftsOpenIntoTheEditorAndDeleteFromTheirCard)
{
    configureWorkspace();
    makeModel();
    addJob("job-1", "A job");
    const auto mug = addDraft("Blue mug");
    addDraft("Green pot", QColor(0x50b050));
    makeView();
    auto* section = view->findChild<DraftsSection*>("draftsSection");
    ASSERT_TRUE(section->isVisible());
    EXPECT_EQ(section->findChild<QLabel*>("draftsCount")->text(), "2");

    DraftCard* card = nullptr;
    // Finds the card by its draft's ID, so the test does not depend on the order of the two
    // drafts.
    for (auto* c : section->cards())
        if (c->draft().id == mug.id)
            card = c;
    ASSERT_TRUE(card);
    // Set here so that the change to the editor is the work of the click.
    model->setActiveScreen(AppModel::MainScreen::library);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 40));
    settle();
    EXPECT_EQ(model->activeScreen(), AppModel::MainScreen::editor);
    // The draft is loaded after the screen has changed, so its ID may arrive later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->generator().currentDraftID() == std::optional<QString>(mug.id); }, 5000));

    // The drafts scope lists only drafts; the hover button deletes one without asking.
    model->setLibraryScope(AppModel::LibraryScope::drafts);
    settle();
    EXPECT_FALSE(grid().isVisible());
    EXPECT_FALSE(view->findChild<SearchHeader*>()->isVisible());
    auto* draftsSection = view->findChild<DraftsSection*>("draftsSection");
    // Fetched again because the change of scope may have rebuilt the cards, and the earlier
    // pointer could be stale.
    card = draftsSection->cards().first();
    // The cards sit under their caption, the page's free height below them.
    const QLabel* caption = draftsSection->findChild<QLabel*>("draftsCaption");
    EXPECT_LT(card->mapTo(draftsSection, QPoint()).y() - caption->geometry().bottom(), 40);
    // The section keeps its natural height and does not stretch over the free space of the page.
    EXPECT_EQ(draftsSection->height(), draftsSection->sizeHint().height());
    QTest::mouseMove(card, QPoint(30, 30));
    // The delete button belongs to the hover state, so the click waits until the card has noticed
    // the pointer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->isHovering(); }, 3000));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->deleteButtonRect().center());
    // No question is asked first; the store ends up with one of the two drafts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->drafts().drafts().size() == 1; }, 5000));

    // A search in the drafts scope that finds nothing.
    model->setLibrarySearch("  teapot ");
    settle();
    auto* empty = view->findChild<LibraryEmptyState*>("draftsEmptyState");
    ASSERT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->content().title, "No drafts match \u201Cteapot\u201D");
}

TEST_F(LibraryViewTest, DroppedPhotosGoToTheComposerAndOtherFilesAreIgnored)
{
    configureWorkspace();
    makeModel();
    addJob("job-1", "A job");
    makeView();
    model->setActiveScreen(AppModel::MainScreen::library);

    // Sends the enter and drop events straight to the view, without a drag by the window system.
    // The mime data lives on the stack, which is enough because sendEvent() returns after the
    // event has been handled.
    auto drop = [&](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPoint at(200, 200);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.get(), &enter);
        // The drag is accepted for the text file as well; what to do with the files is settled at
        // the drop.
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(view->isDropTargeted());
        QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.get(), &dropEvent);
        // The highlight ends with the drop, whether or not a file was of use.
        EXPECT_FALSE(view->isDropTargeted());
        settle();
    };

    const QString text = temp.filePath("notes.txt");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(text).open(QIODevice::WriteOnly);
    drop({text});
    EXPECT_EQ(model->activeScreen(), AppModel::MainScreen::library);

    // The upper-case ending checks that the case of a file's extension does not matter.
    const QString photo = temp.filePath("MUG.PNG");
    disc(Qt::blue).save(photo, "PNG");
    // In a mixed drop the photo is taken and the text file beside it is passed over.
    drop({text, photo});
    EXPECT_EQ(model->activeScreen(), AppModel::MainScreen::editor);
    // The photo is taken in after the screen has changed. A path that is not set yet counts as
    // empty here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->generator().originalPath().value_or(QString()).isEmpty(); }, 5000));
}

TEST_F(LibraryViewTest, MovingAcrossAFinishedModelTurnsIt)
{
    configureWorkspace();
    makeModel();
    const auto job = addJob("job-1", "Turning vase");
    // Five frames in the job folder, under the names the bakery gives them, are what lets the card
    // turn.
    for (int i = 0; i < 5; ++i)
        disc(QColor::fromHsv(i * 60, 200, 220), 64).save(job.jobFolderPath + "/" + exporting::TurntableBakery::frameFileName(i));
    makeView();
    const QRect preview = CardGeometry::inCell(grid().cellRect(0)).preview;
    QTest::mouseMove(grid().viewport(), preview.center());
    // The frames are loaded when the pointer enters the card, so the moves below have to wait for
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid().turntableFrames() == 5; }, 5000));
    // A move without buttons warps the X pointer, whose event comes back from the server
    // in its own time: each step waits for what it must show.
    QTest::mouseMove(grid().viewport(), QPoint(preview.right() - 1, preview.center().y()));
    // The position across the preview picks the frame: near the right edge it is the last of five,
    // index 4, and at the left edge it is index 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid().turnIndex() == 4; }, 5000)) << grid().turnIndex();
    QTest::mouseMove(grid().viewport(), QPoint(preview.left(), preview.center().y()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid().turnIndex() == 0; }, 5000)) << grid().turnIndex();
    // The arrows at the bottom say what moving does; the drawn More button says whose actions it holds.
    const CardGeometry g = CardGeometry::inCell(grid().cellRect(0));
    for (const auto& [where, help] : {std::pair{g.rotateHint.center(), QStringLiteral("Move across the preview to rotate")},
                                      std::pair{g.moreButton.center(), QStringLiteral("More")}}) {
        // Asks for the tooltip directly, without waiting for the pointer to rest on the spot.
        QHelpEvent ask(QEvent::ToolTip, where, grid().viewport()->mapToGlobal(where));
        QApplication::sendEvent(grid().viewport(), &ask);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::text() == help; }, 2000)) << QToolTip::text().toStdString();
        // Hidden so that the next pass cannot be satisfied by the text of this one.
        QToolTip::hideText();
    }
    EXPECT_EQ(gridModel().index(0, 0).data(Qt::AccessibleDescriptionRole).toString(), "More actions for Turning vase");
    // Leaving the card drops the frames.
    QTest::mouseMove(grid().viewport(), QPoint(grid().viewport()->width() - 2, grid().viewport()->height() - 2));
    // Waits for the count to fall to zero, which means that a card without the pointer holds no
    // frames.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid().turntableFrames() == 0; }, 5000)) << grid().turntableFrames();
}

TEST_F(LibraryViewTest, OfflineBannerWhileTheWorkspaceDriveIsAway)
{
    configureWorkspace();
    makeModel();
    addJob("job-1", "Vase");
    // A failed job counts as well, which is why the banner speaks of 2 models.
    addJob("job-2", "Bowl", JobStatus::failed);
    makeView();
    auto* banner = view->findChild<OfflineBanner*>();
    EXPECT_FALSE(banner->isVisible());

    // The drive goes away: its folders are gone and the manager reports it unmounted.
    const QString away = workspace + "-away";
    // Renaming the folder makes the files unreachable without a real drive being removed.
    ASSERT_TRUE(QDir().rename(workspace, away));
    // The rename alone tells the manager nothing, so the new state is reported by hand.
    model->workspace().setVolumeMounted(false);
    settle();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->title()->text(), "Internal disk isn't connected");
    EXPECT_TRUE(banner->message()->text().startsWith("Your 2 models, engines and caches are on it."));
    const auto vase = *model->history().job("job-1");
    EXPECT_FALSE(view->state().isAvailable(vase));
    // The card's name for screen readers says that the files are offline, so this does not rest on
    // the picture alone.
    EXPECT_TRUE(gridModel().index(gridModel().rowOfJob("job-1")).data(Qt::AccessibleTextRole).toString().endsWith(", files offline"));
    // A double click on an offline model does nothing.
    model->setActiveScreen(AppModel::MainScreen::library);
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, cardPoint(gridModel().rowOfJob("job-1")));
    settle();
    EXPECT_EQ(model->activeScreen(), AppModel::MainScreen::library);

    sculptory::testing::inBothAppearances([&](bool) {
        settle();
        sculptory::testing::saveViewScreenshot(*view, "library", "offline");
    });
    QTest::mouseClick(banner->findChild<QPushButton*>("locateWorkspace"), Qt::LeftButton);
    // The button leads to the storage pane of the settings and does not open a folder panel here.
    EXPECT_EQ(model->requestedSettingsPane(), std::optional(AppModel::SettingsPane::storage));

    // The folder comes back before the drive is reported as mounted, so the refresh that follows
    // finds the files.
    ASSERT_TRUE(QDir().rename(away, workspace));
    model->workspace().setVolumeMounted(true);
    settle();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(view->state().isAvailable(vase));
}

TEST_F(LibraryViewTest, EmptyResultsScreenshotAndShowAll)
{
    configureWorkspace();
    makeModel();
    addJob("job-1", "Vase");
    makeView();
    // The one job is not imported, so this kind leaves the grid empty.
    model->setLibraryKind(AppModel::LibraryKind::imported);
    settle();
    auto* empty = view->findChild<LibraryEmptyState*>("libraryEmptyState");
    ASSERT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->content().title, "No imported models");
    sculptory::testing::inBothAppearances([&](bool) {
        settle();
        sculptory::testing::saveViewScreenshot(*view, "library", "empty-results");
    });
    for (auto* button : empty->findChildren<QPushButton*>())
        if (button->text() == "Show All")
            QTest::mouseClick(button, Qt::LeftButton);
    settle();
    // "Show All" resets the kind in the model, and the grid returns because of that.
    EXPECT_EQ(model->libraryKind(), AppModel::LibraryKind::all);
    EXPECT_TRUE(grid().isVisible());
}

TEST_F(LibraryViewTest, TheProjectWindowShowsTheLibraryInItsDetailColumn)
{
    configureWorkspace();
    makeModel();
    addJob("job-1", "Vase");
    // Has to come before the window is built, because the window takes its library page from what
    // is installed.
    ui::installLibraryViews();
    ui::ProjectWindow window(*model);
    EXPECT_TRUE(window.findChild<LibraryView*>());
    // The placeholder may be missing or hidden; the null check comes first, so a missing one is
    // not touched. isVisibleTo() is used because the window is not shown, and isVisible() would be
    // false for any of its children.
    EXPECT_FALSE(window.findChild<QLabel*>("libraryPlaceholder") && window.findChild<QLabel*>("libraryPlaceholder")->isVisibleTo(&window)
                 && model->activeScreen() == AppModel::MainScreen::library);
}
