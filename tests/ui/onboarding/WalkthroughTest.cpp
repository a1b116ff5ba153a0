// The first-run walkthrough in the main window: a first run on empty folders passes the
// welcome splash, walks to the Ready step choosing a workspace and one engine from the
// loopback server, then lands in the project window with those choices stored.

#include "ui/settings/PaneTestSupport.h"

#include "app/ModelAvailability.h"
#include "app/entry/AppDelegate.h"
#include "core/AppSettings.h"
#include "engines/EnginePackTestSupport.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/WelcomeShowcase.h"
#include "ui/onboarding/WelcomeSplash.h"
#include "ui/settings/engines/InstallPrompts.h"
#include "ui/settings/engines/ModelRow.h"
#include "ui/settings/showcase/ModelShowcaseTurntable.h"
#include "ui/settings/showcase/ShowcaseImageCache.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/RootView.h"
#include "ui/theme/LinkText.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QWheelEvent>

namespace sculptory::ui {
void installAllViews();
}

namespace sculptory::testing {
namespace {

using ui::onboarding::OnboardingView;

class WalkthroughTest : public PaneTest {
protected:
    WalkthroughTest()
    {
        saved = ui::onboarding::onboardingServices();
        auto& services = ui::onboarding::onboardingServices();
        services.machineFacts = [this] { return machine; };
        services.openGL33 = [this] { return graphics; };
        services.mountedVolumes = [this] { return volumes; };
        savedMotion = ui::onboarding::reduceMotionReader();
        // Reduced motion: the splash shows everything within a second.
        ui::onboarding::reduceMotionReader() = [](QObject*, std::function<void(bool)> done) { done(true); };
        ui::installAllViews();
    }
    ~WalkthroughTest() override
    {
        ui::onboarding::onboardingServices() = saved;
        ui::onboarding::reduceMotionReader() = savedMotion;
    }

    // The walkthrough in the main window. A model that does not host tests behaves as the
    // program's: the window's content runs its start-up steps when it changes, and Photo Scan's
    // start-up check runs. With photoScan the computer is one where Photo Scan runs.
    OnboardingView& openWalkthrough(bool hostingTests = true, bool photoScan = false)
    {
        defaults.setValue(QStringLiteral("onboardingComplete"), false);
        app::AppModel::Options options = baseOptions(hostingTests);
        if (photoScan)
            options.photogrammetrySupported = [] { return true; };
        model = std::make_unique<app::AppModel>(options);
        waitForLibrary();
        window = std::make_unique<ui::MainWindow>(*model, delegate);
        window->resize(900, 720);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* view = window->findChild<OnboardingView*>();
        EXPECT_TRUE(view);
        EXPECT_EQ(window->rootView()->currentWidget(), static_cast<QWidget*>(view));
        return *view;
    }

    // The splash covers the steps until its "Get Started" lets them in.
    // Return presses "Get Started" as a click does.
    void passSplash(OnboardingView& view, bool withReturn = false, const QString& shotWhileLeaving = {})
    {
        ASSERT_TRUE(view.showSplash());
        ASSERT_TRUE(view.splash());
        QAbstractButton* getStarted = view.splash()->getStartedButton();
        ASSERT_TRUE(getStarted->isVisible());
        EXPECT_FALSE(view.forwardButton()->isVisible()) << "the footer waits behind the splash";
        if (withReturn) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            QTest::keyClick(window.get(), Qt::Key_Return);
        } else {
            QTest::mouseClick(getStarted, Qt::LeftButton);
        }
        EXPECT_FALSE(view.showSplash());
        if (!shotWhileLeaving.isEmpty()) {
            QTest::qWait(OnboardingView::kSplashLeaveMilliseconds / 2);
            saveViewScreenshot(*window, "onboarding", shotWhileLeaving);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.stepperShown(); }, 5000));
        EXPECT_FALSE(view.findChild<ui::onboarding::WelcomeSplashView*>()) << "the splash is gone";
        EXPECT_EQ(view.step(), 0);
    }

    void shoot(OnboardingView& view, const QString& name)
    {
        inBothAppearances([&](bool) {
            QTest::qWait(30);
            saveViewScreenshot(*window, "onboarding", name);
        });
        (void)view;
    }

    template <typename T = QAbstractButton>
    static T* find(QWidget& root, const char* name)
    {
        return root.findChild<T*>(QString::fromLatin1(name));
    }

    ui::onboarding::MachineFacts machine{QStringLiteral("AMD Ryzen 7 7840U"), true, 32, std::nullopt};
    bool graphics = true;
    QList<ui::onboarding::VolumeInfo> volumes;
    app::AppDelegate delegate;
    std::unique_ptr<ui::MainWindow> window;

private:
    ui::onboarding::OnboardingServices saved;
    ui::onboarding::ReduceMotionReader savedMotion;
};

TEST_F(WalkthroughTest, AFirstRunWalksToReadyAndLandsInTheProjectWindow)
{
    useCatalog({"stability-triposr", "triposr-dino-vitb16"});
    publishPack(core::EngineKind::tripoSR, archiveEntries(packFiles()));
    const QString drive = temp.makeDir(QStringLiteral("drive"));
    volumes = {{QStringLiteral("Backup"), temp.makeDir(QStringLiteral("media/Backup")), 2'000'000'000'000, true},
               {QStringLiteral("Scratch"), temp.makeDir(QStringLiteral("media/Scratch")), 9'000'000'000, false}};
    ASSERT_FALSE(QFileInfo::exists(applicationSupport + "/external-workspace.json")) << "a first run";
    OnboardingView& view = openWalkthrough();

    // The splash comes first; its own Get Started lets the steps in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.splash() && view.splash()->textProgress() == 1.0; }, 5000));
    shoot(view, "00-splash-window");
    passSplash(view, false, "00-splash-leaving");

    // Welcome: the graphics check answers, then Get Started leads on.
    EXPECT_EQ(view.step(), 0);
    EXPECT_FALSE(view.backButton()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.forwardButton()->isEnabled(); }, 5000));
    EXPECT_EQ(view.forwardButton()->text(), "Get Started");
    EXPECT_EQ(find<QLabel>(view, "progressText")->text(), "1 / 4");
    shoot(view, "01-welcome");
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);

    // Computer and workspace: nothing configured, so Continue waits for a workspace.
    ASSERT_EQ(view.step(), 1);
    EXPECT_FALSE(view.forwardButton()->isEnabled());
    // Back shows its arrow in the ink colour, light and dark.
    inBothAppearances([&](bool dark) {
        ASSERT_TRUE(view.backButton()->isVisible());
        const QImage button = view.backButton()->grab().toImage();
        const QRect middle(button.width() / 3, button.height() / 4, button.width() / 3, button.height() / 2);
        int extreme = dark ? 0 : 255;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x) {
                const int lightness = qGray(button.pixel(x, y));
                extreme = dark ? std::max(extreme, lightness) : std::min(extreme, lightness);
            }
        EXPECT_TRUE(dark ? extreme > 170 : extreme < 90) << "the arrow is drawn: " << extreme;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(view, "volume-Backup") != nullptr; }, 5000));
    EXPECT_EQ(find<QWidget>(view, "volume-Backup")->findChild<QLabel*>("volumeNote")->text(), "External \u00b7 recommended");
    EXPECT_EQ(find<QWidget>(view, "volume-Scratch")->findChild<QLabel*>("volumeNote")->text(),
              "Too full for engines (6 to 15 GB each)");
    EXPECT_EQ(find<QWidget>(view, "memoryFact")->findChild<QLabel*>("factTitle")->text(), "32 GB");
    shoot(view, "02-workspace-choose");
    folderAnswer = drive;
    QTest::mouseClick(find(view, "chooseCustomFolder"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(view, "proposal") != nullptr; }, 2000));
    EXPECT_EQ(find<QLabel>(view, "proposedPath")->text(), drive + "/Sculptory");
    EXPECT_FALSE(find(view, "createWorkspace")->isEnabled()) << "the internal disk needs consent";
    shoot(view, "03-workspace-proposal");
    find<QCheckBox>(view, "acceptInternal")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(view, "createWorkspace") && find(view, "createWorkspace")->isEnabled(); }, 2000));
    QTest::mouseClick(find(view, "createWorkspace"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.forwardButton()->isEnabled(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(view, "workspaceReady") != nullptr; }, 2000));
    EXPECT_EQ(model->workspace().config()->workspacePath, drive + "/Sculptory");
    shoot(view, "04-workspace-ready");
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);

    // Engines: add TripoSR; it comes from the loopback server and becomes the chosen engine.
    ASSERT_EQ(view.step(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(view, "engine-stability-triposr") != nullptr; }, 5000));
    // Each engine is a model row: its tagline, texture capability and size on disk, and the
    // turntable of its showcase examples playing beneath.
    auto* triposr = find<ui::settings::ModelRow>(view, "engine-stability-triposr");
    ASSERT_TRUE(triposr);
    EXPECT_TRUE(triposr->statusText().contains(" GB on disk")) << triposr->statusText().toStdString();
    EXPECT_TRUE(triposr->findChild<QLabel*>("textureIcon"));
    ASSERT_TRUE(triposr->findChild<ui::showcase::ModelShowcaseTurntable*>("exampleTurntable"));
    // The step builds its rows again as the engines' states arrive: the turntable is looked up
    // afresh on every check.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* row = find<ui::settings::ModelRow>(view, "engine-stability-triposr");
        auto* turntable = row ? row->findChild<ui::showcase::ModelShowcaseTurntable*>("exampleTurntable") : nullptr;
        return turntable && ui::showcase::ShowcaseImageCache::shared().isSettled(*turntable->current(), turntable->pictureSide());
    }, 180'000));
    shoot(view, "05-engines");

    // Photo Scan cannot run here (no photogrammetry in these tests): the toggle under the list
    // says so with its "nosign" symbol and shows why.
    auto* cantRun = find<ui::LinkText>(view, "unrunnableToggle");
    ASSERT_TRUE(cantRun);
    EXPECT_EQ(cantRun->symbol(), "nosign");
    EXPECT_TRUE(cantRun->text().endsWith(" can't run on this computer. Show")) << cantRun->text().toStdString();
    QTest::mouseClick(cantRun, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        cantRun = find<ui::LinkText>(view, "unrunnableToggle");
        return cantRun && cantRun->text().endsWith("Hide");
    }, 5000));
    QTest::qWait(50);
    cantRun = find<ui::LinkText>(view, "unrunnableToggle"); // the rows may have been built again
    ASSERT_TRUE(cantRun);
    for (QWidget* up = cantRun->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(cantRun, 0, 120);
            break;
        }
    }
    shoot(view, "05-engines-cant-run");
    QAbstractButton* add = find<QWidget>(view, "engine-stability-triposr")->findChild<QAbstractButton*>("add");
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_FALSE(view.prompts().current()) << "TripoSR asks no licence question";
    EXPECT_EQ(model->settings().selectedGeneratorID(), "stability-triposr");
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);

    // Ready: the summary follows the install until the engine is ready.
    ASSERT_EQ(view.step(), 3);
    EXPECT_FALSE(view.forwardButton()->isVisible());
    EXPECT_TRUE(view.openButton()->isVisible());
    const auto enginesTitle = [&] {
        QWidget* row = find<QWidget>(view, "enginesSummary");
        return row ? row->findChild<QLabel*>("summaryTitle")->text() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return enginesTitle() == "1 engine ready"; }, 60000))
        << enginesTitle().toStdString() << " / "
        << model->engineInstallFailure().value_or(QString()).toStdString();
    EXPECT_EQ(find<QWidget>(view, "enginesSummary")->findChild<QLabel*>("summaryDetail")->text(),
              "TripoSR is ready to use. Drop in a photo and generate.");
    shoot(view, "06-ready");

    QTest::mouseClick(view.openButton(), Qt::LeftButton);
    EXPECT_EQ(window->rootView()->currentWidget(), static_cast<QWidget*>(window->rootView()->projectWindow()));
    const QJsonObject stored = storedDefaults();
    EXPECT_EQ(stored.value("onboardingComplete"), true);
    EXPECT_EQ(stored.value("selectedGeneratorID"), "stability-triposr");
    QFile config(applicationSupport + "/external-workspace.json");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(config.readAll()).object().value("workspacePath").toString(), drive + "/Sculptory");
}

// Each engine's row ends in what can be done with it: Photo Scan is ready, an engine whose
// files and pack are here is installed, the others can be added.
TEST_F(WalkthroughTest, TheEngineRowsEndInWhatCanBeDone)
{
    configureWorkspace();
    useCatalog({"stability-triposr", "triposr-dino-vitb16"});
    preinstall("stability-triposr");
    preinstall("triposr-dino-vitb16");
    makeInstalledPack(workspace + "/Engines/engine-triposr", "3.11");
    OnboardingView& view = openWalkthrough(false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->photoScanAvailable(); }, 10000));
    passSplash(view);
    view.advance();
    view.advance();
    ASSERT_EQ(view.step(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(view, "engine-stability-triposr") != nullptr; }, 5000));
    const auto trailing = [&](const QString& id, const QString& name) {
        QWidget* row = view.findChild<QWidget*>("engine-" + id);
        return row ? row->findChild<QWidget*>(name) : nullptr;
    };
    auto* scanRow = find<ui::settings::ModelRow>(view, "engine-apple-object-capture");
    ASSERT_TRUE(scanRow);
    ASSERT_TRUE(trailing("apple-object-capture", "installed")) << scanRow->statusText().toStdString();
    EXPECT_TRUE(trailing("apple-object-capture", "installed")->findChild<QLabel*>()) << "a symbol and \"Ready\"";
    ASSERT_TRUE(trailing("stability-triposr", "installed"));
    EXPECT_FALSE(trailing("microsoft-trellis2-4b", "add")) << "no pack of it is published: nothing to add here";
    // The mark sits level with the row's title, like the buttons of the other rows.
    QWidget* scan = find<QWidget>(view, "engine-apple-object-capture");
    QWidget* mark = trailing("apple-object-capture", "installed");
    QLabel* title = scan->findChild<QLabel*>("name");
    ASSERT_TRUE(title);
    const int markMiddle = mark->mapTo(scan, mark->rect().center()).y();
    const int titleMiddle = title->mapTo(scan, title->rect().center()).y();
    EXPECT_LE(std::abs(markMiddle - titleMiddle), 4) << markMiddle << " vs " << titleMiddle;
    shoot(view, "05-engines-ready-installed");
}

// After the region question nothing is offered that cannot complete: TripoSG, whose pack can
// be had neither way here, gets no "I agree and download"; the step says why instead.
TEST_F(WalkthroughTest, AfterTheRegionQuestionNothingIsOfferedThatCannotComplete)
{
    configureWorkspace();
    useCatalog({"vast-triposg"});
    packSupply.device = engines::ComputeDevice::cuda; // TripoSG runs on CUDA only; its pack is not published
    OnboardingView& view = openWalkthrough(false, true);
    passSplash(view);
    view.advance();
    view.advance();
    ASSERT_EQ(view.step(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(view, "engine-vast-triposg") != nullptr; }, 5000));

    view.add(*storage::ModelManifest::generator("vast-triposg"));
    QMessageBox* region = view.prompts().current();
    ASSERT_TRUE(region);
    ASSERT_EQ(region->objectName(), "regionPrompt");
    for (QAbstractButton* button : region->buttons()) {
        if (button->text() == "I am not in those places")
            button->click();
    }
    QTest::qWait(50);
    EXPECT_FALSE(view.prompts().current()) << "no licence to agree to for what cannot be downloaded";
    EXPECT_FALSE(model->pendingActiveGenerator());
    ASSERT_TRUE(model->engineInstallFailure());
    EXPECT_TRUE(model->engineInstallFailure()->contains("engine pack")) << model->engineInstallFailure()->toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(view, "installFailure") != nullptr; }, 5000));
    shoot(view, "05-engines-cannot-complete");
}

// Photo Scan alone cannot build from one photo: the last step says what a scan needs.
TEST_F(WalkthroughTest, WithPhotoScanAloneTheLastStepSaysWhatAScanNeeds)
{
    configureWorkspace();
    useCatalog({"stability-triposr"});
    OnboardingView& view = openWalkthrough(false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->photoScanAvailable(); }, 10000));
    passSplash(view);
    for (int i = 0; i < 3 && view.step() < 3; ++i)
        view.advance();
    ASSERT_EQ(view.step(), 3);
    QWidget* row = find<QWidget>(view, "enginesSummary");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<QLabel*>("summaryDetail")->text(),
              "Photo Scan is ready to use. Drop in at least 8 photos of one object from different angles and generate.");
}

TEST_F(WalkthroughTest, AComputerWithoutOpenGL33StaysOnTheWelcomeStep)
{
    graphics = false;
    OnboardingView& view = openWalkthrough();
    passSplash(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>(view, "machineNotice") != nullptr; }, 5000));
    EXPECT_EQ(find<QLabel>(view, "machineNotice")->text(),
              "Sculptory requires a 64-bit computer with at least 8 GB of memory and OpenGL 3.3 graphics.");
    EXPECT_FALSE(view.forwardButton()->isEnabled());
    view.advance();
    EXPECT_EQ(view.step(), 0);
    shoot(view, "00-unsupported");
}

// A touchpad swipe obeys the same gate as the buttons; a mouse wheel never swipes.
TEST_F(WalkthroughTest, SwipesMoveLikeTheButtons)
{
    configureWorkspace();
    OnboardingView& view = openWalkthrough();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.forwardButton()->isEnabled(); }, 5000));
    const auto swipe = [&](double dx, double dy, bool precise = true) {
        QWidget* target = view.showSplash() ? static_cast<QWidget*>(view.splash()) : view.stepContent();
        const QPointF at = target->rect().center();
        for (const Qt::ScrollPhase phase : {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollEnd}) {
            const QPoint pixels = precise && phase == Qt::ScrollUpdate ? QPoint(int(dx), int(dy)) : QPoint();
            const QPoint angles = precise ? QPoint() : QPoint(int(dx), int(dy));
            QWheelEvent event(at, target->mapToGlobal(at), pixels, angles, Qt::NoButton, Qt::NoModifier, phase, false);
            QApplication::sendEvent(target, &event);
        }
        QTest::qWait(20);
    };
    swipe(-120, 0);
    EXPECT_TRUE(view.showSplash()) << "a swipe does not pass the splash";
    EXPECT_EQ(view.step(), 0);
    passSplash(view, true);
    swipe(-40, 0);
    EXPECT_EQ(view.step(), 0) << "exactly 40 points does nothing";
    swipe(-41, 0);
    EXPECT_EQ(view.step(), 1);
    swipe(-60, 60);
    EXPECT_EQ(view.step(), 1) << "as much vertical as horizontal does nothing";
    swipe(-200, 0, false);
    EXPECT_EQ(view.step(), 1) << "a mouse wheel never swipes";
    swipe(120, 0);
    EXPECT_EQ(view.step(), 0);
    swipe(120, 0);
    EXPECT_EQ(view.step(), 0);
}

// A new user has nothing to catch up on: the walkthrough's end leads straight into the
// project window, with this version's notes counted as seen.
TEST_F(WalkthroughTest, FinishingShowsNoWhatsNew)
{
    // The first release, whose notes a new user would otherwise be shown.
    struct RunningVersion {
        QString saved = QCoreApplication::applicationVersion();
        RunningVersion() { QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0")); }
        ~RunningVersion() { QCoreApplication::setApplicationVersion(saved); }
    } running;
    configureWorkspace();
    OnboardingView& view = openWalkthrough(false);
    passSplash(view);
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.forwardButton()->isEnabled(); }, 5000)) << step;
        QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    }
    ASSERT_EQ(view.step(), 3);
    QTest::mouseClick(view.openButton(), Qt::LeftButton);
    EXPECT_EQ(window->rootView()->currentWidget(), static_cast<QWidget*>(window->rootView()->projectWindow()));
    QTest::qWait(200);
    for (QDialog* dialog : window->findChildren<QDialog*>())
        EXPECT_FALSE(dialog->isVisible()) << dialog->objectName().toStdString() << " is open";
    EXPECT_EQ(model->settings().lastSeenVersion(), "0.1.0");
    shoot(view, "07-after-finish");
}

TEST(WelcomeShowcaseFrames, FollowTheWallClockAtTwentyFramesASecond)
{
    EXPECT_EQ(ui::onboarding::WelcomeShowcase::frameAt(0), 0);
    EXPECT_EQ(ui::onboarding::WelcomeShowcase::frameAt(49), 0);
    EXPECT_EQ(ui::onboarding::WelcomeShowcase::frameAt(50), 1);
    EXPECT_EQ(ui::onboarding::WelcomeShowcase::frameAt(72 * 50), 0);
}

} // namespace
} // namespace sculptory::testing
