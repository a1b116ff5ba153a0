// The Activity window and its toolbar popover driven through a real run of the fake engine,
// the queue behind it, an engine install and a weight download from the loopback server.

#include "ActivityFixture.h"

#include "ui/utility/activity/ActivityOverview.h"
#include "ui/utility/activity/ActivityToolbarButton.h"
#include "ui/utility/activity/ExportPreviewChip.h"

#include "core/ExportDestination.h"
#include "core/GenerationJob.h"
#include "export/ExportManager.h"
#include "engines/EngineInstaller.h"
#include "generation/GenerationHistoryStore.h"
#include "mesh/RetopoActivity.h"
#include "support/MnemonicText.h"
#include "ui/shell/ViewSlots.h"
#include "viewer/ViewerFixtures.h"
#include "ui/theme/MotionPreference.h"

#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using ui::ActivityOverview;

class ActivityWindow : public ActivityFixture {
protected:
    QString labelText(QWidget* root, const QString& name)
    {
        auto* label = child<QLabel>(root, name);
        return label ? label->text() : QString();
    }

    QStringList sectionTitles(ActivityOverview& view)
    {
        QStringList titles;
        for (QLabel* label : view.findChildren<QLabel*>("sectionLabel")) {
            if (!isDropped(label, &view))
                titles << label->text();
        }
        return titles;
    }

    QList<QWidget*> rows(ActivityOverview& view, const QString& name)
    {
        QList<QWidget*> shown;
        for (QWidget* row : view.findChildren<QWidget*>(name)) {
            if (!isDropped(row, &view))
                shown << row;
        }
        // Layout order is creation order: top to bottom.
        return shown;
    }

    // Clicks the button `name` inside `root`; a missing one fails the test without a crash.
    static void press(QWidget* root, const QString& name)
    {
        if (!root) {
            ADD_FAILURE() << "no row to find " << name.toStdString() << " in";
            return;
        }
        auto* button = child<QAbstractButton>(root, name);
        if (!button) {
            ADD_FAILURE() << "no button " << name.toStdString() << " in " << root->objectName().toStdString();
            return;
        }
        button->click();
    }

    void drop(QWidget* target, const QString& text)
    {
        QMimeData data;
        data.setText(text);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropEvent(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
    }
};

TEST_F(ActivityWindow, EmptyWindowAndPopover)
{
    configureWorkspace();
    start();
    ActivityOverview window(*model, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(child(&window, "emptyState"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.height() == 210; }, 2000)) << window.height();
    EXPECT_EQ(window.width(), 400);
    inBothAppearances([&](bool) { saveViewScreenshot(window, "utility", "activity-empty"); });

    // The toolbar button's popover: header, the same empty state, 244 pixels tall.
    QWidget toolbar;
    auto* button = new ui::ActivityToolbarButton(*model, &toolbar);
    toolbar.resize(200, 40);
    toolbar.show();
    EXPECT_EQ(button->iconShown(), ui::ActivityToolbarButton::Icon::idle);
    EXPECT_EQ(button->accessibleText(), "Generation activity, 0 queued");
    bool openedWindow = false;
    ui::viewSlots().showActivityWindow = [&] { openedWindow = true; };
    button->click();
    ASSERT_TRUE(button->popover());
    auto* popover = button->popover()->findChild<ActivityOverview*>();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(child(popover, "popoverHeader"));
    EXPECT_EQ(popover->contentHeight(), 244);
    auto* openAsWindow = child<QToolButton>(popover, "openAsWindow");
    ASSERT_TRUE(openAsWindow);
    openAsWindow->click();
    settle();
    EXPECT_TRUE(openedWindow);
    EXPECT_FALSE(button->popover()) << "Open as Window closes the popover";
    ui::viewSlots().showActivityWindow = nullptr;
    inBothAppearances([&](bool) {
        button->click();
        ASSERT_TRUE(button->popover());
        saveViewScreenshot(*button->popover(), "utility", "activity-popover-empty");
        button->popover()->close();
        settle();
    });

    // A retopology run gets its row beside the empty state; its stop button stops it.
    model->retopoActivity().setState(mesh::RetopoActivity::State{"Vase", "Medium", mesh::Retopologizer::Stage::remeshing});
    settle();
    EXPECT_EQ(sectionTitles(window), QStringList{"Retopologizing"});
    EXPECT_TRUE(child(&window, "emptyState"));
    QWidget* retopo = child(&window, "retopoRow");
    EXPECT_EQ(labelText(retopo, "retopoStage"), "Building quads. Uses a lot of CPU.");
    inBothAppearances([&](bool) { saveViewScreenshot(window, "utility", "activity-retopology"); });
    press(retopo, "stop");
    EXPECT_TRUE(model->retopoActivity().wasCancelled());
    model->retopoActivity().setState(std::nullopt);
    settle();
    EXPECT_FALSE(child(&window, "retopoRow"));

    // Show Logs asks for the console.
    auto* showLogs = child<QToolButton>(&window, "showLogs");
    ASSERT_TRUE(showLogs);
    showLogs->click();
    EXPECT_TRUE(model->showLogConsole());
}

TEST_F(ActivityWindow, FollowsARunWithItsQueue)
{
    configureWorkspace();
    start({{"STAGE_TICKS", "30"}, {"STAGE_TICK", "0.1"}});
    ActivityOverview window(*model, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    enqueue("Vase");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().phase().isGenerating(); }, 10000));
    enqueue("Teapot", QColor(80, 140, 200));
    enqueue("Lamp", QColor(90, 170, 90));
    enqueue("Chair", QColor(160, 90, 160));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().percent() > 5; }, 15000));
    settle();

    QWidget* running = child(&window, "runningRow");
    ASSERT_TRUE(running);
    EXPECT_EQ(sectionTitles(window), (QStringList{"Running", "Up next"}));
    const QString status = labelText(running, "status");
    EXPECT_TRUE(status.contains("% \u00B7 Balanced")) << status.toStdString();
    EXPECT_EQ(rows(window, "queuedRow").size(), 3);
    EXPECT_EQ(window.contentHeight(), std::min(540, 12 + 30 + 110 + 70 * 3 + 26));
    EXPECT_FALSE(child(&window, "emptyState"));
    inBothAppearances([&](bool) { saveViewScreenshot(window, "utility", "activity-running"); });
    QWidget toolbar;
    auto* button = new ui::ActivityToolbarButton(*model, &toolbar);
    EXPECT_EQ(button->iconShown(), ui::ActivityToolbarButton::Icon::progress);
    EXPECT_EQ(button->accessibleText(), "Generation activity, 1 running, 3 queued");
    toolbar.resize(60, 40);
    inBothAppearances([&](bool) { saveViewScreenshot(toolbar, "utility", "activity-toolbar-button"); });

    // Pause and resume from the row (rows are rebuilt on every change: look them up again).
    press(child(&window, "runningRow"), "pause");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().isPaused(); }, 5000));
    settle();
    running = child(&window, "runningRow");
    ASSERT_TRUE(running && child<QAbstractButton>(running, "pause"));
    EXPECT_TRUE(labelText(running, "status").startsWith("Paused (")) << labelText(running, "status").toStdString();
    EXPECT_EQ(child<QAbstractButton>(running, "pause")->toolTip(), "Resume this generation");
    EXPECT_TRUE(child<ui::activity::ProgressCapsule>(running, "progress")->isPaused());
    inBothAppearances([&](bool) { saveViewScreenshot(window, "utility", "activity-paused"); });
    const int pausedAt = model->coordinator().percent();
    press(child(&window, "runningRow"), "pause");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->coordinator().isPaused(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().percent() > pausedAt; }, 10000)) << "it runs on";

    // Reorder by dropping the first queued row on the third; a foreign payload is refused.
    QList<QWidget*> queued = rows(window, "queuedRow");
    const QList<generation::QueuedRequest> before = model->coordinator().queue();
    drop(queued[2], before[0].id.toString(QUuid::WithoutBraces));
    settle();
    ASSERT_EQ(model->coordinator().queue().size(), 3);
    EXPECT_EQ(model->coordinator().queue()[2].name, "Teapot");
    EXPECT_EQ(model->coordinator().queue()[0].name, "Lamp");
    queued = rows(window, "queuedRow");
    drop(queued[1], "hello");
    settle();
    EXPECT_EQ(model->coordinator().queue()[1].name, "Chair") << "unchanged";

    // The preset menu ticks the current preset and changes it.
    queued = rows(window, "queuedRow");
    QMenu* presets = child<QToolButton>(queued[0], "presetMenu")->menu();
    ASSERT_EQ(presets->actions().size(), 3);
    EXPECT_FALSE(presets->actions()[1]->icon().isNull()) << "Balanced is ticked";
    EXPECT_TRUE(presets->actions()[2]->icon().isNull());
    presets->actions()[2]->trigger();
    settle();
    EXPECT_EQ(model->coordinator().queue()[0].preset, core::GenerationPreset::quality);
    EXPECT_EQ(child<QToolButton>(rows(window, "queuedRow")[0], "presetMenu")->text(), "High Quality");

    // Hold the queue, then take one request out.
    press(&window, "queueHold");
    settle();
    EXPECT_TRUE(model->coordinator().queueHeld());
    EXPECT_TRUE(sectionTitles(window).contains("Up next \u00B7 queue paused"));
    EXPECT_EQ(child<QToolButton>(&window, "queueHold")->text(), "Resume Queue");
    press(rows(window, "queuedRow")[1], "remove");
    settle();
    EXPECT_EQ(model->coordinator().queueLength(), 2);

    // Cancel only asks; the project window confirms and stops the run.
    press(child(&window, "runningRow"), "cancel");
    EXPECT_TRUE(model->stopConfirmationPending());
    EXPECT_TRUE(model->coordinator().phase().isGenerating());
    model->setStopConfirmationPending(false);
    model->coordinator().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->coordinator().phase().isGenerating(); }, 10000));
    settle(200);
    EXPECT_EQ(model->coordinator().queueLength(), 2) << "the held queue waits";
    EXPECT_FALSE(child(&window, "runningRow"));
    EXPECT_EQ(sectionTitles(window), (QStringList{"Up next \u00B7 queue paused", "Needs attention"}));
    QWidget* cancelled = child(&window, "finishedRow");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(labelText(cancelled, "subtitle"), "Cancelled \u00B7 Balanced");
    EXPECT_TRUE(child(cancelled, "retry")) << "its folder is still there";
    inBothAppearances([&](bool) { saveViewScreenshot(window, "utility", "activity-cancelled"); });

    // Resume the queue: the next request runs and is shown running.
    press(&window, "queueHold");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().phase().isGenerating(); }, 10000));
    settle();
    EXPECT_TRUE(child(&window, "runningRow"));
    EXPECT_EQ(model->coordinator().queueLength(), 1);
}

// A queued request's typical time is the one of the engine it will run on, which it carries
// from the moment it was queued, not the one the preferences name now.
TEST_F(ActivityWindow, AQueuedRequestsTypicalTimeIsItsEnginesOwn)
{
    configureWorkspace();
    start({{"STAGE_TICKS", "30"}, {"STAGE_TICK", "0.1"}});
    // Finished Balanced runs: ten minutes on the preferences' engine, three on another one.
    const QString other = QStringLiteral("stability-triposr");
    for (const auto& [generator, seconds] : {std::pair{QStringLiteral("microsoft-trellis2-4b"), 600.0}, std::pair{other, 180.0}}) {
        core::GenerationJob done;
        done.id = QStringLiteral("job-") + generator;
        done.name = generator;
        done.status = core::JobStatus::completed;
        done.preset = core::GenerationPreset::balanced;
        done.generatorID = generator;
        done.runtimeSeconds = seconds;
        done.createdAt = QDateTime::currentDateTime();
        model->history().add(done);
    }
    ActivityOverview window(*model, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A run goes; the requests after it wait in the held queue.
    enqueue("Vase");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().phase().isGenerating(); }, 10000));
    model->coordinator().toggleQueueHold();
    enqueue("Lamp");
    generation::QueuedRequest onOther = request("Teapot");
    onOther.engine = generation::EngineChoice{other, core::EngineKind::trellis2MLX, {}};
    ASSERT_TRUE(model->coordinator().enqueue(onOther).ok());
    settle();
    const QList<QWidget*> queued = rows(window, "queuedRow");
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(labelText(queued[0], "typical"), "\u00B7 typically \u2248 10 min");
    EXPECT_EQ(labelText(queued[1], "typical"), "\u00B7 typically \u2248 3 min");
    const QList<generation::QueuedRequest> waiting = model->coordinator().queue();
    for (const generation::QueuedRequest& request : waiting)
        model->coordinator().removeQueued(request.id);
}

TEST_F(ActivityWindow, FinishedJobsAreOpenedRemovedAndDeleted)
{
    configureWorkspace();
    start({{"STAGE_TICKS", "1"}, {"STAGE_TICK", "0.02"}});
    ActivityOverview window(*model, false);
    window.show();
    enqueue("Vase");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().sessionFinished().size() == 1; }, 20000));
    enqueue("Teapot", QColor(80, 140, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().sessionFinished().size() == 2; }, 20000));
    settle(300);
    EXPECT_EQ(sectionTitles(window), QStringList{"Finished"});
    QList<QWidget*> finished = rows(window, "finishedRow");
    ASSERT_EQ(finished.size(), 2);
    EXPECT_TRUE(labelText(finished[0], "subtitle").startsWith("Done in ")) << labelText(finished[0], "subtitle").toStdString();
    EXPECT_FALSE(child(finished[0], "retry")) << "a completed job offers no retry";
    EXPECT_EQ(window.contentHeight(), 12 + 30 + 70 * 2 + 26);
    inBothAppearances([&](bool) { saveViewScreenshot(window, "utility", "activity-finished"); });

    // A click anywhere on the row shows the job in the editor.
    model->setActiveScreen(app::AppModel::MainScreen::library);
    settle();
    finished = rows(window, "finishedRow"); // rebuilt for the appearances
    ASSERT_EQ(finished.size(), 2);
    QTest::mouseClick(finished[0], Qt::LeftButton, {}, QPoint(finished[0]->width() / 2, 4));
    EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::editor);
    ASSERT_TRUE(model->coordinator().viewedJob());
    EXPECT_EQ(model->coordinator().viewedJob()->name, "Teapot");

    // Remove keeps the job in the history.
    const core::GenerationJob teapot = model->coordinator().sessionFinished().first();
    press(finished[0], "remove");
    settle();
    EXPECT_EQ(model->coordinator().sessionFinished().size(), 1);
    EXPECT_TRUE(model->history().job(teapot.id));

    // Delete through the context menu and the confirmation.
    const core::GenerationJob vase = model->coordinator().sessionFinished().first();
    ASSERT_TRUE(QFileInfo::exists(vase.jobFolderPath));
    QWidget* row = child(&window, "finishedRow");
    emit row->customContextMenuRequested(QPoint(10, 10));
    QMenu* menu = child<QMenu>(row, "finishedMenu");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Remove from List");
    EXPECT_EQ(mnemonicShown(menu->actions()[1]->text()), "Delete Generation & Files\u2026");
    EXPECT_EQ(eatenAmpersands(*menu), QStringList());
    menu->actions()[1]->trigger();
    menu->close();
    QMessageBox* confirm = window.findChild<QMessageBox*>("deleteConfirmation");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), "Delete \u201CVase\u201D?");
    EXPECT_EQ(confirm->informativeText(), QString("Removes the history entry and the job folder inside the workspace (%1).")
                                             .arg(QFileInfo(vase.jobFolderPath).fileName()));
    inBothAppearances([&](bool) { saveViewScreenshot(*confirm, "utility", "activity-delete-confirmation"); });
    for (QAbstractButton* button : confirm->buttons()) {
        if (button->text() == "Delete generation and files")
            button->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->history().job(vase.id); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(vase.jobFolderPath));
    EXPECT_TRUE(model->coordinator().sessionFinished().isEmpty());
    settle();
    EXPECT_TRUE(child(&window, "emptyState"));
}

TEST_F(ActivityWindow, FollowsAnInstallAndADownload)
{
    configureWorkspace();
    useCatalog({"stability-triposr", "triposr-dino-vitb16"}, 64 * 1024);
    publishPack(core::EngineKind::tripoSR, archiveEntries(packFiles()));
    // Every download (both weights and the pack, a few hundred bytes) sends a first small
    // piece and then holds the rest back for far longer than the test runs: each is under way
    // until the test stops it, however slow the machine. A pack that came in whole would
    // install and be gone before its Cancel was pressed.
    server.setRule("*", {{"drip_bytes", 64}, {"drip_delay_ms", 10 * 60 * 1000}});
    start();
    ActivityOverview window(*model, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget toolbar;
    auto* button = new ui::ActivityToolbarButton(*model, &toolbar);

    ASSERT_TRUE(model->installGenerator(catalogRow("stability-triposr")));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle(10);
        return child(&window, "installingRow", "manifestID", "stability-triposr")
            && child(&window, "downloadRow", "manifestID", "triposr-dino-vitb16");
    }, 10000));
    EXPECT_EQ(button->iconShown(), ui::ActivityToolbarButton::Icon::busy);
    EXPECT_EQ(sectionTitles(window), (QStringList{"Installing", "Downloading"}));
    ASSERT_EQ(window.installingItems().size(), 1);
    EXPECT_TRUE(window.installingItems().first().progress.weights.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle(20);
        const QString text = labelText(child(&window, "installingRow"), "detail");
        return text.contains('%');
    }, 10000));
    inBothAppearances([&](bool) { saveViewScreenshot(window, "utility", "activity-installing"); });
    // The dependency counts in the height, and so does the engine's own download.
    EXPECT_EQ(window.contentHeight(), 12 + 30 + 68 * 2 + 26);

    // A click on the row's blank space asks for Settings on the Engines pane.
    bool settingsOpened = false;
    ui::viewSlots().showSettingsWindow = [&] { settingsOpened = true; };
    QWidget* installing = child(&window, "installingRow");
    EXPECT_EQ(installing->toolTip(), "Open in Settings, Models");
    QTest::mouseClick(installing, Qt::LeftButton, {}, QPoint(installing->width() / 2 + 40, 3));
    EXPECT_TRUE(settingsOpened);
    EXPECT_EQ(model->requestedSettingsPane(), app::AppModel::SettingsPane::models);
    ui::viewSlots().showSettingsWindow = nullptr;

    // Cancel on the download row stops that download only, without opening Settings.
    settingsOpened = false;
    model->setRequestedSettingsPane(std::nullopt);
    press(child(&window, "downloadRow"), "cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle(10);
        return !model->modelDownloads().state(catalogRow("triposr-dino-vitb16")).isDownloading();
    }, 10000));
    EXPECT_FALSE(model->requestedSettingsPane());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle(10);
        return !child(&window, "downloadRow");
    }, 5000));

    // Cancel on the install row stops everything it shows: the engine's weights and its
    // pack, and the window is empty again.
    ASSERT_TRUE(model->engineInstaller(core::EngineKind::tripoSR)->isBusy());
    press(child(&window, "installingRow"), "cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle(20);
        return !model->modelDownloads().isDownloadingAnything()
            && !model->engineInstaller(core::EngineKind::tripoSR)->isBusy() && child(&window, "emptyState");
    }, 20000));
    EXPECT_EQ(button->iconShown(), ui::ActivityToolbarButton::Icon::idle);
}

} // namespace
} // namespace sculptory::testing

namespace sculptory::testing {
namespace {

// A turntable render shows in the window with how far it is and the time left, and its stop
// button ends it without leaving a file. The clip is long (600 frames) so that it is still
// being drawn when Stop is pressed; the waits end as soon as what they wait for holds.
TEST_F(ActivityWindow, AVideoRenderShowsHowFarItIsAndStops)
{
    configureWorkspace();
    start();
    const QString exports = temp.makeDir("exports");
    core::ExportDestination::shared().setAskWhereToSave(false);
    core::ExportDestination::shared().setCustomDirectory(exports);
    ActivityOverview window(*model, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    core::GenerationJob job;
    job.id = "job-video";
    job.name = "Vase";
    job.jobFolderPath = temp.makeDir("workspace/Jobs/job-video");
    job.glbPath = writeTexturedModel(temp, "workspace/Jobs/job-video/output.glb");
    exporting::VideoExportSettings settings;
    settings.resolution = exporting::VideoResolution::square720;
    settings.seconds = 20;
    settings.sourceBadge = false;
    exporting::ExportManager& exporter = ui::sharedExportManager(*model);
    bool ended = false;
    exporter.exportVideo(job, settings, [&](const auto&) { ended = true; });
    QWidget* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        row = child(&window, "videoRow");
        return ended || (row && labelText(row, "videoProgress").startsWith("Frame "));
    }, 120000)) << (row ? labelText(row, "videoProgress").toStdString() : "no video row");
    ASSERT_FALSE(ended) << "the window showed nothing of the render until it was over";
    EXPECT_EQ(sectionTitles(window), QStringList{"Exporting"});
    EXPECT_EQ(labelText(row, "videoName"), "Vase");
    EXPECT_TRUE(labelText(row, "videoProgress").contains(" of 600 \u00B7 about ")) << labelText(row, "videoProgress").toStdString();
    inBothAppearances([&](bool) { saveViewScreenshot(window, "utility", "activity-video-render"); });
    press(row, "stop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
    settle();
    EXPECT_FALSE(child(&window, "videoRow"));
    EXPECT_EQ(QDir(exports).entryList(QDir::Files | QDir::Hidden), QStringList());
    core::ExportDestination::shared().setCustomDirectory(std::nullopt);
}

// The root view's export chip: it comes with a recorded export, sits 20 pixels from the
// bottom-right corner, above the status bar while one shows (never over its disk chip),
// follows a new export and clears the record when dismissed.
TEST_F(ActivityWindow, ExportChipFollowsTheLastExport)
{
    configureWorkspace();
    start();
    QWidget root;
    root.resize(700, 480);
    // The window's status bar along the bottom edge, hidden for now.
    auto* statusBar = new QWidget(&root);
    statusBar->setObjectName("statusBar");
    statusBar->setGeometry(0, 480 - 36, 700, 36);
    auto* host = new ui::ExportChipHost(*model, &root);
    root.show();
    statusBar->hide();
    EXPECT_FALSE(host->chip());

    exporting::ExportManager& exporter = ui::sharedExportManager(*model);
    exporting::ExportPreview preview;
    preview.id = QUuid::createUuid();
    preview.url = temp.filePath("vase.glb");
    preview.thumbnail = QImage(64, 64, QImage::Format_ARGB32);
    preview.thumbnail.fill(QColor(200, 120, 60));
    ui::MotionPreference::instance().setReduceMotion(false);
    exporter.setLastExport(preview);
    ASSERT_TRUE(host->chip());
    EXPECT_GE(host->chip()->x(), 700 - host->chip()->width()) << "it comes in from the trailing edge";
    const auto cardInWindow = [&] { return host->chip()->cardRect().translated(host->chip()->pos()); };
    // At rest once its fade is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host->chip()->graphicsEffect(); }, 5000));
    const QRect card = cardInWindow();
    EXPECT_EQ(card.right(), 700 - 20 - 1);
    EXPECT_EQ(card.bottom(), 480 - 20 - 1);

    statusBar->show();
    settle();
    QRect lifted = host->chip()->cardRect().translated(host->chip()->pos());
    EXPECT_EQ(lifted.bottom(), 480 - 36 - 20 - 1);
    EXPECT_FALSE(lifted.intersects(statusBar->geometry()));
    statusBar->hide();
    settle();
    lifted = host->chip()->cardRect().translated(host->chip()->pos());
    EXPECT_EQ(lifted.bottom(), 480 - 20 - 1) << "back in the corner once the bar is gone";

    exporting::ExportPreview next = preview;
    next.id = QUuid::createUuid();
    exporter.setLastExport(next);
    settle();
    EXPECT_EQ(host->chip()->preview().id, next.id) << "the same chip shows the new export";

    QPointer<ui::ExportPreviewChip> leaving = host->chip();
    host->chip()->findChild<QAbstractButton*>("close")->click();
    settle();
    EXPECT_FALSE(exporter.lastExport());
    EXPECT_FALSE(host->chip());
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 5000)) << "it slides out and goes";
}

} // namespace
} // namespace sculptory::testing
