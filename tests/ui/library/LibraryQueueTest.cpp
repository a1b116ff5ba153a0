// The Library while a generation really runs: the real coordinator and engine runner drive
// the fake engine of the generation tests; the live card follows its progress, the waiting
// requests are tiles ahead of the cards and move up as the queue changes.

#include "LibraryFixture.h"

#include "engines/RunnerHost.h"
#include "engines/TrellisGenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/QueuedRequest.h"
#include "ui/library/CardPainting.h"
#include "ui/theme/ImageLoader.h"
#include "ui/library/LibraryGridModel.h"
#include "ui/library/LibraryGridView.h"
#include "ui/library/LibraryState.h"
#include "ui/library/LibraryView.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QProcessEnvironment>

using namespace sculptory;
using namespace sculptory::ui::library;

namespace {

// Adds a scripts folder holding the fake engine to the fixture. The base class is built first, so
// its temporary folder and settings are ready when this constructor uses them.
class LibraryQueueTest : public sculptory::testing::LibraryFixture {
protected:
    LibraryQueueTest()
    {
        QFile::copy(sculptory::testing::fixturePath(QStringLiteral("generation/fake_engine.py")), scripts + "/dididaveve_generate.py");
        // enqueue() names no engine on its requests, so the choice is made here, in the settings
        // that the model and the runner host share.
        defaults.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
    }

    // A model whose backends run the fake engine: a long run that the test ends by cancelling.
    app::AppModel& makeRunningModel()
    {
        engines::RunnerHost host;
        host.scriptsFolder = scripts;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        // Only these two variables are copied from the real environment; the home is the temporary
        // one, so the engine does not work with the user's own settings.
        for (const char* name : {"PATH", "LANG"})
            host.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
        host.environment.insert("HOME", home);
        // The run has to outlast every step up to cancel(). If it ended earlier, the live card and
        // the refused delete could no longer be checked.
        host.environment.insert("FAKE_TICKS", "600");
        host.environment.insert("FAKE_TICK", "0.05");
        host.physicalMemoryGB = 64;
        host.defaults = &defaults;
        // Every pack gets the system interpreter, so no engine pack has to be installed.
        host.packPython = [](const QString&) { return std::optional<QString>(QStringLiteral("/usr/bin/python3")); };
        app::AppModel::Options opts = options();
        // Both Trellis variants get the same host, so either one would run the fake engine.
        opts.backends = {std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mlx, host),
                         std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mps, host)};
        return makeModel(std::move(opts));
    }

    // The assertion returns from this helper only, so a refused request shows up in the test as a
    // wait that runs out.
    void enqueue(const QString& name, const QColor& color)
    {
        generation::QueuedRequest request;
        request.name = name;
        // No file is created at this path; the picture itself travels in sourceImage.
        request.sourceImagePath = "/photos/" + name + ".png";
        request.sourceImage = generation::makeSharedImage(disc(color, 240));
        request.seedMode = core::SeedMode::fixed(7);
        const core::Status started = model->coordinator().enqueue(std::move(request));
        ASSERT_TRUE(started.ok()) << started.error().message().toStdString();
    }

    QString scripts = temp.makeDir("scripts");
};

} // namespace

// One scenario in which each step builds on the state left by the last. The row count traces it: 4
// with two tiles, the live card and the old card; 3 once the lamp is removed; 1 during the search;
// 2 after the old job is deleted; and 1 when only the stopped run is left.
TEST_F(LibraryQueueTest, LiveCardAndQueuedTilesFollowTheCoordinator)
{
    configureWorkspace();
    makeRunningModel();
    // Added before the run starts, so the live job is the newer one and its card comes ahead of
    // this one.
    addJob("old", "Earlier vase");
    LibraryView view(*model);
    view.resize(1000, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    enqueue("Running chair", QColor(0xd08040));
    // The chair must be running before the others are added, so that they are sure to wait behind
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().phase().isGenerating(); }, 10000));
    enqueue("Waiting lamp", QColor(0x40a0d0));
    enqueue("Waiting stool", QColor(0x60b060));
    QApplication::processEvents();

    auto& grid = view.gridModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.rowCount() == 4; }, 5000));
    EXPECT_TRUE(grid.isQueued(0));
    // The first waiting request reads next, and later ones show their place in the queue.
    EXPECT_EQ(grid.index(0).data(Qt::AccessibleTextRole).toString(), "Waiting lamp, Queued \u00B7 next");
    EXPECT_EQ(grid.index(1).data(Qt::AccessibleTextRole).toString(), "Waiting stool, Queued \u00B7 2");
    EXPECT_EQ(grid.index(0).data(Qt::ToolTipRole).toString(),
              "Waiting its turn. One job runs at a time to keep memory free.");

    // The running job's card follows the run.
    const auto current = model->coordinator().currentJob();
    ASSERT_TRUE(current);
    const int liveRow = grid.rowOfJob(current->id);
    // The two tiles take rows 0 and 1, so the first card, the live one, is row 2.
    ASSERT_EQ(liveRow, 2);
    // Progress above zero shows that the engine process really reports back, not just that the
    // phase has changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().percent() > 0; }, 10000));
    const auto live = view.state().live(*grid.job(liveRow));
    ASSERT_TRUE(live);
    EXPECT_FALSE(view.state().mayDelete(*grid.job(liveRow))) << "the live run is not deleted from under its engine";
    // Pictures load in the background. After the loader is done, a short spell of the event loop
    // lets the results reach the view before the screenshots.
    view.images().waitForDone();
    QTest::qWait(50);
    sculptory::testing::inBothAppearances([&](bool) {
        QApplication::processEvents();
        sculptory::testing::saveViewScreenshot(view, "library", "queue");
    });

    // Its menu: live progress, and Delete is disabled.
    view.showJobMenu(*grid.job(liveRow), view.mapToGlobal(QPoint(30, 30)));
    // The menu opens without blocking, so the test waits for it to become the active popup.
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* del = nullptr;
    QAction* liveProgress = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Delete\u2026")
            del = action;
        if (action->text() == "Show Live Progress")
            liveProgress = action;
    }
    // Both must be found before they are used: a null pointer would crash the checks that follow.
    ASSERT_TRUE(del && liveProgress);
    EXPECT_FALSE(del->isEnabled());
    menu->close();


    // Removing the first waiting request from its tile moves the other one up.
    view.grid().showQueuedMenu(grid.request(0)->id, view.mapToGlobal(QPoint(30, 30)));
    // The menu is opened for the id of row 0, which is the lamp.
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Remove from Queue");
    menu->actions().first()->trigger();
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.rowCount() == 3; }, 5000));
    // The stool moves from place 2 to next, which shows that the text is worked out again when the
    // queue changes.
    EXPECT_EQ(grid.index(0).data(Qt::AccessibleTextRole).toString(), "Waiting stool, Queued \u00B7 next");

    // A search hides the tiles.
    model->setLibrarySearch("vase");
    // Only Earlier vase matches. The live card, Running chair, is filtered out along with the
    // tile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.rowCount() == 1; }, 5000));
    EXPECT_FALSE(grid.isQueued(0));
    model->setLibrarySearch("");

    // Deleting a selection that holds the live run deletes the rest and refuses the run: its
    // record and folder stay under the engine, and the alert says why.
    const QString liveFolder = current->jobFolderPath;
    // Rows shift as tiles come and go, so callers look the row up by job id right before each
    // click, and the point is taken from the cell as it is laid out now.
    const auto cardPoint = [&](int row) { return CardGeometry::inCell(view.grid().cellRect(row)).preview.center(); };
    QTest::mouseClick(view.grid().viewport(), Qt::LeftButton, {}, cardPoint(grid.rowOfJob(current->id)));
    QTest::mouseClick(view.grid().viewport(), Qt::LeftButton, Qt::ControlModifier, cardPoint(grid.rowOfJob("old")));
    ASSERT_EQ(view.state().selection(), (QSet<QString>{current->id, "old"}));
    // The menu is opened on a job that is part of the selection, so its delete entry covers both
    // selected jobs and counts the live run too.
    view.showJobMenu(*grid.job(grid.rowOfJob("old")), view.mapToGlobal(QPoint(30, 30)));
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* bulkDelete = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Delete 2 Generations\u2026")
            bulkDelete = action;
    ASSERT_TRUE(bulkDelete);
    menu->close();
    bulkDelete->trigger();
    // Triggering the entry only brings up the confirmation; the jobs are dealt with after its
    // button is clicked. The button is found by object name, so its caption can change freely.
    ASSERT_TRUE(view.deleteConfirmation());
    auto* confirm = view.deleteConfirmation()->findChild<QPushButton*>("confirmDelete");
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.errorAlert() != nullptr; }, 5000));
    // The alert names only the job that was refused, not the one that was deleted.
    EXPECT_EQ(view.errorAlert()->text(), "Couldn't delete \u201CRunning chair\u201D");
    view.errorAlert()->close();
    EXPECT_TRUE(model->history().job(current->id)) << "the live run keeps its record";
    EXPECT_TRUE(QFileInfo::exists(liveFolder)) << "and its folder";
    EXPECT_FALSE(model->history().job("old")) << "the other selected job is deleted";
    // What remains is the stool's tile and the live card.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.rowCount() == 2; }, 5000));

    // The rest leaves the queue, then the run is stopped.
    model->coordinator().removeQueued(model->coordinator().queue().first().id);
    model->coordinator().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->coordinator().phase().isGenerating(); }, 20000));
    // The card that remains belongs to the stopped run: cancelling keeps its record in the
    // history.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.rowCount() == 1 && !grid.isQueued(0); }, 5000));
    EXPECT_FALSE(view.state().live(*grid.job(0))) << "the stopped run is no longer live";
}
