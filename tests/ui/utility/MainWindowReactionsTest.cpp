// The main window as the program shows it, following the work that starts: the status bar's
// load chip from the first appearance, the Activity window (top-trailing, above the main
// window, on screen) when a run, a weight download or a retopology run starts, and the
// engine's processes sampled while the run goes.

#include "ActivityFixture.h"

#include "app/entry/AppDelegate.h"
#include "app/system/ResourceMonitor.h"
#include "mesh/RetopoActivity.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/RootView.h"
#include "ui/shell/StatusBarView.h"
#include "ui/shell/ViewSlots.h"
#include "ui/utility/UtilityViews.h"

#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

class MainWindowReactions : public ActivityFixture {
protected:
    MainWindowReactions()
        : saved(ui::viewSlots())
    {
        ui::installUtilityViews();
    }
    ~MainWindowReactions() override
    {
        window.reset();
        ui::viewSlots() = saved;
    }

    // The main window of a model that does not host tests, at its default size.
    void openMainWindow(const QMap<QString, QString>& environment = {})
    {
        configureWorkspace();
        // This version's notes were seen: no What's New sheet holds the window.
        defaults.setValue("lastSeenVersion", QCoreApplication::applicationVersion());
        start(environment, false);
        QSignalSpy migrated(model.get(), &app::AppModel::packMigrationFinished);
        window = std::make_unique<ui::MainWindow>(*model, delegate);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The start-up steps move engine packs into the workspace first; runs and downloads
        // wait for that.
        ASSERT_TRUE(migrated.wait(10000));
    }

    ui::StatusBarView* statusBar() const { return window->findChild<ui::StatusBarView*>(); }
    QWidget* activity() const { return window->activityWindow(); }
    bool activityShown() const { return activity() && activity()->isVisible(); }

    // The Activity window lies wholly on the main window's screen, `margin` in from its top
    // and trailing edges, as a utility window of the main window.
    void expectTopTrailingAboveTheMainWindow(int margin)
    {
        QWidget* shown = activity();
        ASSERT_TRUE(shown);
        const QRect available = window->screen()->availableGeometry();
        const QRect frame = shown->frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << "on screen";
        EXPECT_EQ(frame.top(), available.top() + margin);
        EXPECT_EQ(frame.right(), available.right() - margin);
        EXPECT_TRUE(shown->windowFlags().testFlag(Qt::Tool));
        ASSERT_TRUE(shown->windowHandle());
        EXPECT_EQ(shown->windowHandle()->transientParent(), window->windowHandle())
            << "the desktop keeps it above the main window";
    }

    const ui::ViewSlots saved;
    app::AppDelegate delegate;
    std::unique_ptr<ui::MainWindow> window;
};

TEST_F(MainWindowReactions, TheLoadChipAndTheActivityWindowFollowARun)
{
    openMainWindow({{"STAGE_TICKS", "60"}, {"STAGE_TICK", "0.25"}});
    ui::StatusBarView* bar = statusBar();
    ASSERT_TRUE(bar);

    // The load is sampled from the first appearance: the chip shows the machine's load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->loadChip()->isVisible(); }, 10000)) << "no load sample";
    EXPECT_TRUE(QRegularExpression("^CPU \\d+% · RAM \\d+%").match(bar->loadChip()->text()).hasMatch())
        << bar->loadChip()->text().toStdString();
    EXPECT_TRUE(bar->loadChip()->toolTip().contains("updated every 2 seconds"));
    EXPECT_FALSE(activityShown()) << "nothing runs yet";
    EXPECT_FALSE(model->resources().isSampling());
    inBothAppearances([&](bool) { saveViewScreenshot(*bar, "utility", "main-window-load-chip"); });

    // A run starts: the Activity window opens in the screen's top-trailing corner, and the
    // engine's processes are sampled.
    enqueue("Teapot");
    ASSERT_TRUE(QTest::qWaitFor([&] { return activityShown(); }, 10000));
    expectTopTrailingAboveTheMainWindow(ui::MainWindow::kActivityMargin);
    EXPECT_TRUE(model->resources().isSampling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->resources().snapshot().has_value(); }, 15000))
        << "the engine's processes are sampled";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->loadChip()->toolTip().contains("the engine is using"); }, 5000));
    inBothAppearances([&](bool) {
        settle();
        saveViewScreenshot(*activity(), "utility", "main-window-activity-on-run");
    });

    // The run ends: the sampling stops, and the window stays where it is.
    activity()->close();
    model->coordinator().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->coordinator().phase().isGenerating(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->resources().isSampling(); }, 5000));
    EXPECT_FALSE(activityShown()) << "an end opens nothing";

    // A retopology run that starts opens it again; one that ends does not.
    model->retopoActivity().setState(mesh::RetopoActivity::State{"Vase", "Medium", mesh::Retopologizer::Stage::remeshing});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activityShown(); }, 5000));
    activity()->close();
    model->retopoActivity().setState(std::nullopt);
    settle(100);
    EXPECT_FALSE(activityShown());
}

TEST_F(MainWindowReactions, AWeightDownloadOpensTheActivityWindow)
{
    useCatalog({"stability-triposr", "triposr-dino-vitb16"}, 64 * 1024);
    publishPack(core::EngineKind::tripoSR, archiveEntries(packFiles()));
    server.setRule("*", {{"drip_bytes", 1024}, {"drip_delay_ms", 60}});
    openMainWindow();
    settle(100);
    EXPECT_FALSE(activityShown());
    ASSERT_TRUE(model->installGenerator(catalogRow("stability-triposr")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activityShown(); }, 10000));
    EXPECT_TRUE(model->modelDownloads().isDownloadingAnything());
    expectTopTrailingAboveTheMainWindow(ui::MainWindow::kActivityMargin);
}

// Opened again after it was left partly off screen, the window comes back wholly on it; the
// Activity shortcut opens it as the menu's item does.
TEST_F(MainWindowReactions, TheActivityWindowComesBackOnScreen)
{
    openMainWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activityShown(); }, 5000));
    expectTopTrailingAboveTheMainWindow(ui::MainWindow::kActivityMargin);

    const QRect available = window->screen()->availableGeometry();
    activity()->move(available.right() - 60, available.bottom() - 40);
    settle();
    activity()->close();
    window->openActivityWindow();
    ASSERT_TRUE(activityShown());
    settle();
    EXPECT_TRUE(available.contains(activity()->frameGeometry()))
        << "at " << activity()->frameGeometry().topLeft().x() << "," << activity()->frameGeometry().topLeft().y();
}

} // namespace
} // namespace sculptory::testing
