/*
 * Drives the engine settings as a user would, by clicking row buttons, menu items and prompts,
 * then checks what the rows show, what the model and installers report and which files are in the
 * workspace. The tests share one order: configureWorkspace(), then the catalog, packs,
 * preinstalled files and server rules a case needs, then start(), and only after that openPane()
 * or a tab, since these read the model. Installs and downloads finish on later turns of the event
 * loop, so results are awaited with qWaitFor or a signal spy and a time limit. Server drip rules
 * stretch downloads so that states in the middle of one can be seen.
 */
#include "SettingsTestSupport.h"

#include "app/system/SupportLinks.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "engines/EngineInstaller.h"
#include "engines/EnginePackRecords.h"
#include "engines/EnginePackTestSupport.h"
#include "ui/settings/engines/EngineBackendTab.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/EngineListRow.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/settings/engines/EnginesPane.h"
#include "ui/settings/engines/InstallPrompts.h"

#include <QMenu>

namespace sculptory::testing {
namespace {

using ui::settings::EngineListRow;
using ui::settings::EngineRowStatus;
using ui::settings::EnginesPane;
using Action = EngineRowStatus::Action;
using StateKind = storage::ModelInstallState::Kind;

// Adds to SettingsTest one open pane and helpers that reach its rows through what is on screen.
// openPane() has to run before row(), which reads m_pane.
class EngineManagerTest : public SettingsTest {
protected:
    // Needs a model, so it is called after start(). The search query is created first because the
    // pane is given a raw pointer to it, and the fixture keeps ownership. Waiting for exposure
    // matters because actionButton() accepts visible buttons only, and a child of an unshown
    // window does not count as visible.
    EnginesPane& openPane()
    {
        m_search = std::make_unique<ui::settings::SearchQuery>();
        m_pane = new EnginesPane(*model, m_search.get());
        m_pane->resize(640, 900);
        m_pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pane));
        return *m_pane;
    }
    EngineListRow& row(const QString& id)
    {
        EngineListRow* found = m_pane->row(id);
        EXPECT_TRUE(found) << id.toStdString();
        return *found;
    }
    // Recognises the main button by its visible caption and returns null when none of the three is
    // showing, as on a ready row. Callers look it up again after a state change instead of keeping
    // the pointer, because the row replaces its buttons.
    static QAbstractButton* actionButton(EngineListRow& row)
    {
        for (QAbstractButton* button : row.findChildren<QAbstractButton*>()) {
            if (button->isVisible() && (button->text() == "Get" || button->text() == "Stop" || button->text() == "Try again"))
                return button;
        }
        return nullptr;
    }
    // Builds a fresh menu, so the items reflect the row's state at the time of the call. The title
    // must match an item's text exactly, ellipsis included. A missing or disabled item is a fatal
    // failure, but it leaves only this helper, and the calling test runs on.
    static void triggerMenu(EngineListRow& row, const QString& title)
    {
        // Built without a parent, so the unique_ptr is the sole owner and the menu is gone when
        // the helper returns.
        std::unique_ptr<QMenu> menu(row.buildMenu(nullptr));
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                ASSERT_TRUE(action->isEnabled()) << title.toStdString();
                action->trigger();
                return;
            }
        }
        FAIL() << "no menu item " << title.toStdString();
    }

    std::unique_ptr<ui::settings::SearchQuery> m_search;
    EnginesPane* m_pane = nullptr;
};

// Get on a tiny engine: its weights and its dependency download, its pack downloads and is
// verified, and the row ends ready, with its size and the More menu.
TEST_F(EngineManagerTest, GettingAnEngineRunsThroughToReady)
{
    configureWorkspace();
    useCatalog({"stability-triposr", "triposr-dino-vitb16"});
    publishPack(core::EngineKind::tripoSR, archiveEntries(packFiles()));
    const auto release = engines::releaseFor(core::EngineKind::tripoSR, engines::EnginePackReleaseSource::fromDefaults(defaults));
    // Slows only the pack's own path, to 8192 bytes every 30 ms, roughly 270 KB a second. An
    // archive of 80 KB would then take about ten pieces and 300 ms, long enough for progress to be
    // reported.
    server.setRule(release->url.path(), {{"drip_bytes", 8192}, {"drip_delay_ms", 30}});
    start();
    EnginesPane& pane = openPane();
    EngineListRow& triposr = row("stability-triposr");
    EXPECT_EQ(triposr.status().action, Action::get);

    engines::EngineInstaller* installer = model->engineInstaller(core::EngineKind::tripoSR);
    // Latched from the change signal, because verifying may begin and end between two polls of
    // qWaitFor. Once true it stays true when the start time is cleared again.
    bool sawVerify = false;
    QObject::connect(installer, &engines::EngineInstaller::verifyStartedAtChanged, installer,
                     [&] { sawVerify = sawVerify || installer->verifyStartedAt().has_value(); });
    // Keeps the last progress seen while downloads change state. It has to be recorded on the way,
    // since the checks run only after the row has finished.
    std::optional<double> sawProgress;
    QObject::connect(&model->modelDownloads(), &storage::ModelDownloadManager::statesChanged, &pane, [&] {
        if (auto progress = triposr.status().progress)
            sawProgress = progress;
    });

    ASSERT_TRUE(actionButton(triposr));
    actionButton(triposr)->click();
    EXPECT_FALSE(pane.prompts().current()) << "no licence and no territory: it installs at once";
    // Get has turned into Stop, which shows that the click started the install. The screenshot
    // that follows depends on catching this state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return triposr.status().action == Action::stop; }, 5000));
    inBothAppearances([&](bool) { saveViewScreenshot(pane, "settings", "engines-installing"); });
    // A row offers Remove once its engine is installed, so this action serves as the sign of
    // completion. On a timeout the row's subtitle and the install failure are printed to tell a
    // slow run from a failed one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return triposr.status().action == Action::remove; }, 60000))
        << triposr.status().subtitle.toStdString() << " / "
        << (model->engineInstallFailure() ? model->engineInstallFailure()->toStdString() : "");
    EXPECT_TRUE(sawProgress.has_value());
    EXPECT_TRUE(sawVerify);
    EXPECT_EQ(installer->state(), engines::EnginePackState::ready("3.11"));
    EXPECT_TRUE(filesPresent("stability-triposr"));
    EXPECT_TRUE(filesPresent("triposr-dino-vitb16"));
    EXPECT_FALSE(triposr.status().size.isEmpty());
    // The row rebuilds its buttons on the next turn after the state changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return triposr.findChild<QWidget*>("more") != nullptr; }, 5000));
    settle();
    EXPECT_EQ(triposr.tag(), std::optional<QString>("Auto default")) << "the only ready engine is automatic choice's";
    inBothAppearances([&](bool) { saveViewScreenshot(pane, "settings", "engines-ready"); });

    // Make Default (offered while the choice is automatic) marks the row as the default.
    triggerMenu(triposr, "Make Default for New Projects");
    settle();
    EXPECT_FALSE(model->settings().autoEngine());
    EXPECT_EQ(triposr.tag(), std::optional<QString>("Default"));
}

// Stop during the download: nothing is counted installed, the files are not the engine's.
TEST_F(EngineManagerTest, StoppingADownloadLeavesNothingInstalled)
{
    configureWorkspace();
    bulkyIDs = {"stability-triposr"};
    useCatalog({"stability-triposr", "triposr-dino-vitb16"});
    publishPack(core::EngineKind::tripoSR, archiveEntries(packFiles()));
    // Applies to every path, so weights and pack alike crawl at 1024 bytes per 100 ms, about 10 KB
    // a second. That leaves time to find and press Stop before anything completes.
    server.setRule("*", {{"drip_bytes", 1024}, {"drip_delay_ms", 100}});
    start();
    openPane();
    EngineListRow& triposr = row("stability-triposr");
    actionButton(triposr)->click();
    // Waits for the button itself and not for the row's status, because the status changes a turn
    // before the buttons are rebuilt. The null check covers the moment when no matching button is
    // visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return actionButton(triposr) && actionButton(triposr)->text() == "Stop"; }, 5000));
    QAbstractButton* stop = actionButton(triposr);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), "Stop");
    stop->click();
    engines::EngineInstaller* installer = model->engineInstaller(core::EngineKind::tripoSR);
    // Stopping has two sides, the model downloads and the pack installer, and both must be idle
    // before the state is read. Checking one alone could read a result the other is still
    // changing.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !model->modelDownloads().isDownloadingAnything() && !installer->isBusy();
    }, 20000));
    server.clearRules();
    settle(200);
    const auto state = model->modelDownloads().state(*ui::settings::row(*model, "stability-triposr"));
    // Asks only that the state is not installed, which leaves room for a kind that records a
    // partial download.
    EXPECT_NE(state.kind(), StateKind::installed) << "the stopped weights are not counted installed";
    EXPECT_FALSE(model->generatorFullyInstalled(*ui::settings::row(*model, "stability-triposr")));
    EXPECT_NE(triposr.status().action, Action::remove);
    EXPECT_NE(triposr.status().action, Action::stop);
}

// Removing an engine deletes its files and the dependencies no other installed engine needs.
TEST_F(EngineManagerTest, RemovingKeepsDependenciesOthersNeed)
{
    configureWorkspace();
    // Two engines with their dependencies. Removing the first should take sf3d-clip-vit-b32 along,
    // which it alone needs, but leave sf3d-dinov2-large, which both use.
    const QStringList ids{"stability-sf3d", "sf3d-dinov2-large", "sf3d-clip-vit-b32", "stability-spar3d",
                          "spar3d-clip-vitl14-336"};
    useCatalog(ids);
    for (const QString& id : ids)
        preinstall(id);
    makeInstalledPack(workspace + "/Engines/engine-sf3d", "3.11");
    start();
    // Automatic choice goes off before the engine is selected, so the row is tagged "Default" and
    // not "Auto default".
    model->settings().setAutoEngine(false);
    model->settings().setSelectedGeneratorID("stability-sf3d");
    EnginesPane& pane = openPane();
    EngineListRow& sf3d = row("stability-sf3d");
    ASSERT_EQ(sf3d.status().action, Action::remove) << sf3d.status().subtitle.toStdString();
    EXPECT_EQ(sf3d.tag(), std::optional<QString>("Default"));

    triggerMenu(sf3d, QStringLiteral("Remove\u2026"));
    QMessageBox* prompt = pane.removalPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->text(), "Remove Stable Fast 3D?");
    EXPECT_TRUE(prompt->informativeText().startsWith("Deletes its model files from the workspace, freeing about "));
    // wait() counts only a signal that arrives while it runs the event loop, so this relies on the
    // removal finishing after press() has returned.
    QSignalSpy finished(&pane, &EnginesPane::removalFinished);
    press(prompt, "Remove");
    ASSERT_TRUE(finished.wait(10000));
    settle(100);

    EXPECT_FALSE(filesPresent("stability-sf3d"));
    EXPECT_FALSE(filesPresent("sf3d-clip-vit-b32"));
    EXPECT_TRUE(filesPresent("sf3d-dinov2-large")) << "Stable Point-Aware 3D still needs it";
    EXPECT_TRUE(filesPresent("stability-spar3d"));
    EXPECT_EQ(model->modelDownloads().state(*ui::settings::row(*model, "stability-sf3d")).kind(), StateKind::notInstalled);
    // The selection must not keep naming a removed engine. It falls back to the first entry of
    // generators(), whether or not that engine is installed.
    EXPECT_EQ(model->settings().selectedGeneratorID(), ui::settings::generators(*model).front().id)
        << "the removed default gives way to the first generator";
    EXPECT_TRUE(QFileInfo::exists(workspace + "/Engines/engine-sf3d/3.11")) << "the engine pack stays";
}

// An installed engine whose pack has a newer release offers the update and applies it.
TEST_F(EngineManagerTest, APackUpdateIsOfferedAndApplied)
{
    configureWorkspace();
    // TRELLIS.2 is ready with its weights, its image conditioner and its pack.
    useCatalog({"microsoft-trellis2-4b", "meta-dinov3-vitl16"});
    preinstall("microsoft-trellis2-4b");
    preinstall("meta-dinov3-vitl16");
    // Linux packs run on PyTorch and say so.
    makeInstalledPack(workspace + "/Engines/engine", "3.11", stampJson("2026.01.01", {"geometry_only", "torch_core"}));
    // The published stamp is newer, 2026.11.12 against 2026.01.01, and adds geometry_high to the
    // installed capabilities. The update line checked below is made of these two differences: the
    // version and "Adds high-detail geometry."
    publishPack(core::EngineKind::trellis2MLX,
                archiveEntries(packFiles(stampJson("2026.11.12", {"geometry_only", "geometry_high", "torch_core"}))));
    start();
    EnginesPane& pane = openPane();
    EngineListRow& trellis = row("microsoft-trellis2-4b");
    // An offered update leaves the row's main action alone: the engine stays installed and usable,
    // and the update has its own line and button.
    ASSERT_EQ(trellis.status().action, Action::remove) << trellis.status().subtitle.toStdString();
    auto* line = trellis.findChild<QLabel*>("updateLine");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "Engine update 2026.11.12 is ready. Adds high-detail geometry.");
    inBothAppearances([&](bool) { saveViewScreenshot(pane, "settings", "engines-update-offered"); });

    auto* update = trellis.findChild<QAbstractButton*>("applyUpdate");
    ASSERT_TRUE(update);
    update->click();
    engines::EngineInstaller* installer = model->engineInstaller(core::EngineKind::trellis2MLX);
    // Waits for busy first and for idle second. With the second wait alone, the test could pass
    // through before the installer had begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer->isBusy(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 60000));
    EXPECT_FALSE(model->engineInstallFailure()) << model->engineInstallFailure().value_or("").toStdString();
    EXPECT_EQ(model->packUpdate(core::EngineKind::trellis2MLX).kind, engines::EnginePackUpdate::Kind::upToDate);
    settle(100);
    EXPECT_FALSE(trellis.findChild<QLabel*>("updateLine"));
    EXPECT_FALSE(trellis.findChild<QAbstractButton*>("applyUpdate"));
}

// The territory question comes first, then the licence question, then the install; keeping
// the engine unavailable withdraws the answer and installs nothing.
TEST_F(EngineManagerTest, TerritoryThenLicenceThenInstall)
{
    configureWorkspace();
    useCatalog({"vast-triposg"});
    // Set before start(), so the engine counts as able to run and the questions are reached. On a
    // computer without CUDA, beginInstall() ends before asking anything.
    packSupply.device = engines::ComputeDevice::cuda; // TripoSG runs on CUDA only
    publishPack(core::EngineKind::triposG, archiveEntries(packFiles()));
    start();
    EnginesPane& pane = openPane();
    EngineListRow& triposg = row("vast-triposg");
    // While the territory question is unanswered, the row offers to answer it in place of Get.
    ASSERT_EQ(triposg.status().action, Action::changeTerritory);
    // Collects prompt titles as they are shown, so that the sequence is checked and not merely
    // that each prompt appeared.
    QStringList order;
    QObject::connect(&pane.prompts(), &ui::settings::InstallPrompts::promptShown, &pane,
                     [&](const QString& title) { order << title; });

    // "Change answer…", then "I am, keep it unavailable": nothing changes.
    pane.prompts().askRegion(triposg.manifest());
    press(messageBox("regionPrompt"), "I am, keep it unavailable");
    EXPECT_TRUE(model->settings().territoriesConfirmedOutside().isEmpty());
    EXPECT_FALSE(model->pendingActiveGenerator());

    model->settings().setTerritoriesConfirmedOutside({});
    // One call leads through the whole chain: the region answer brings up the licence prompt, and
    // accepting that starts the install. Each step is therefore checked before the next button is
    // pressed.
    pane.beginInstall(triposg.manifest());
    QMessageBox* region = messageBox("regionPrompt");
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->informativeText().contains("Tencent Hunyuan FlashVDM Community License licence"));
    inBothAppearances([&](bool) { saveViewScreenshot(*region, "settings", "prompt-region"); });
    press(region, "I am not in those places");
    // The answer is stored under the licence's identifier and not the engine's.
    EXPECT_TRUE(model->settings().territoriesConfirmedOutside().contains("hunyuanFlashVDM"));
    QMessageBox* licence = messageBox("licensePrompt");
    ASSERT_TRUE(licence);
    EXPECT_FALSE(model->pendingActiveGenerator()) << "nothing installs before the licence is accepted";
    inBothAppearances([&](bool) { saveViewScreenshot(*licence, "settings", "prompt-licence"); });
    press(licence, "I agree and download");
    EXPECT_EQ(model->pendingActiveGenerator(), std::optional<QString>("vast-triposg"));
    // The region title appears twice because askRegion() showed it once and beginInstall() once
    // more. The licence was reached only through the second.
    EXPECT_EQ(order, QStringList({"Where are you using this model?", "Where are you using this model?",
                                  "Accept the model license?"}));

    // A second get asks the licence again, but not the territory.
    model->modelDownloads().cancel(triposg.manifest());
    order.clear();
    pane.beginInstall(triposg.manifest());
    ASSERT_TRUE(messageBox("licensePrompt"));
    press(messageBox("licensePrompt"), "Cancel");
    EXPECT_EQ(order, QStringList({"Accept the model license?"}));
}

// Nothing is offered that cannot complete: an engine that runs on CUDA only asks no region or
// licence question on a computer without an NVIDIA GPU (no "I agree and download") and says
// why it cannot run.
TEST_F(EngineManagerTest, NothingIsOfferedThatCannotComplete)
{
    configureWorkspace();
    useCatalog({"vast-triposg", "microsoft-trellis2-4b"});
    start();
    EnginesPane& pane = openPane();
    EngineListRow& triposg = row("vast-triposg");
    // Calls beginInstall() directly, although the row offers no Get, to show that the refusal lies
    // in the install path itself and not just in a hidden button.
    pane.beginInstall(triposg.manifest());
    // Lets pending events run before the absence checks, since a prompt that opens a turn later
    // would otherwise be missed.
    settle();
    EXPECT_FALSE(messageBox("regionPrompt")) << "no question about an engine that cannot run here";
    EXPECT_FALSE(messageBox("licensePrompt")) << "no licence to agree to for what cannot be downloaded";
    EXPECT_FALSE(model->pendingActiveGenerator());
    ASSERT_TRUE(model->engineInstallFailure());
    EXPECT_EQ(*model->engineInstallFailure(), "Needs an NVIDIA GPU, which this computer does not have.");

    EngineListRow& trellis = row("microsoft-trellis2-4b");
    EXPECT_EQ(trellis.status().subtitle, "Needs an NVIDIA GPU, which this computer does not have.");
    EXPECT_NE(trellis.status().action, Action::get);
}

// Without a published pack or a committed lock, Get first shows where building the engine
// here fetches from; nothing starts before the answer, and the build runs once it is given.
TEST_F(EngineManagerTest, AnEngineBuiltHereShowsItsSourcesBeforeAnythingIsFetched)
{
    configureWorkspace();
    useCatalog({"stability-triposr", "triposr-dino-vitb16"});
    // With no publishPack() call, the installer has to fall back to building. The stub builder and
    // runner folders stand in for the real build inputs.
    packSupply.builderFolder = stubRecipeBuilderFolder(temp);
    packSupply.runnersFolder = stubPackInputs().runners;
    start();
    openPane();
    EngineListRow& triposr = row("stability-triposr");
    ASSERT_EQ(triposr.status().action, Action::get) << triposr.status().subtitle.toStdString();
    engines::EngineInstaller* installer = model->engineInstaller(core::EngineKind::tripoSR);

    actionButton(triposr)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageBox("packSourcesPrompt") != nullptr; }, 30000));
    QMessageBox* sources = messageBox("packSourcesPrompt");
    EXPECT_EQ(sources->text(), "Build TripoSR\u2019s engine on this computer?");
    EXPECT_TRUE(sources->informativeText().contains("\u2022 this computer: Python, the engine\u2019s source"))
        << sources->informativeText().toStdString();
    EXPECT_FALSE(installer->isBusy());
    EXPECT_FALSE(model->pendingActiveGenerator()) << "nothing is fetched before the answer";
    inBothAppearances([&](bool) { saveViewScreenshot(*sources, "settings", "prompt-pack-sources"); });
    // A declined prompt leaves no trace: the installer stays idle, no engine is pending, and the
    // next click on Get asks the same question again.
    press(sources, "Cancel");
    settle();
    EXPECT_FALSE(installer->isBusy());
    EXPECT_FALSE(model->pendingActiveGenerator());

    actionButton(triposr)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageBox("packSourcesPrompt") != nullptr; }, 30000));
    press(messageBox("packSourcesPrompt"), "Fetch and Build");
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer->isBusy(); }, 5000));
    // Allows 600000 ms, ten minutes, because this path builds the engine and does not just unpack
    // a download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return triposr.status().action == Action::remove; }, 600000))
        << triposr.status().subtitle.toStdString() << " / "
        << (model->engineInstallFailure() ? model->engineInstallFailure()->toStdString() : "");
    EXPECT_EQ(installer->packCheck(), engines::EnginePackCheck::passed());
    // The build leaves its lock file in the workspace, inside the engine's own folder, with the
    // cpu variant in its name.
    EXPECT_TRUE(QFileInfo::exists(workspace + "/Engines/engine-triposr/.locks/engine-triposr.cpu.lock.json"));
}

// The developer tab's pack rows: Install with its download progress, and Cancel mid-download.
TEST_F(EngineManagerTest, BackendTabInstallsAndCancelsAPack)
{
    configureWorkspace();
    useCatalog({"stability-triposr", "triposr-dino-vitb16"});
    // A pack with a blob that barely compresses, many times the server's first piece: the
    // server sends that piece and then holds the rest back for far longer than the test runs,
    // so the download is under way until the test stops it, however slow the machine.
    QList<PackFile> files = packFiles();
    // Left uninitialised because the loop below writes every byte. Random letters from a set of 26
    // carry about 4.7 bits each, so 32 KB cannot shrink much below 19 KB, far more than the 1024
    // bytes sent first.
    QByteArray blob(32 * 1024, Qt::Uninitialized);
    for (char& c : blob)
        c = char('a' + QRandomGenerator::global()->bounded(26));
    files.append({"lib/blob.bin", blob});
    publishPack(core::EngineKind::tripoSR, archiveEntries(files));
    const auto release = engines::releaseFor(core::EngineKind::tripoSR, engines::EnginePackReleaseSource::fromDefaults(defaults));
    // The pause between pieces is 600000 ms, ten minutes, while the waits around the download are
    // limited to 10 and 20 seconds.
    server.setRule(release->url.path(), {{"drip_bytes", 1024}, {"drip_delay_ms", 10 * 60 * 1000}});
    start();
    ui::settings::EngineBackendTab tab(*model);
    tab.resize(620, 700);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    EXPECT_EQ(tab.manageableEngines().last(), core::EngineKind::objectCapture);
    EXPECT_FALSE(tab.manageableEngines().contains(core::EngineKind::hunyuan3D));

    QWidget* packRow = tab.packRow(core::EngineKind::tripoSR);
    ASSERT_TRUE(packRow);
    auto* install = packRow->findChild<QAbstractButton*>("install");
    ASSERT_TRUE(install);
    install->click();
    engines::EngineInstaller* installer = model->engineInstaller(core::EngineKind::tripoSR);
    // Fetches the row from the tab on every poll, because it may be replaced when the state
    // changes. The packRow pointer taken before the click is not used again for the same reason.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* current = tab.packRow(core::EngineKind::tripoSR);
        return current && current->findChild<QAbstractButton*>("cancel");
    }, 10000));
    auto* text = tab.packRow(core::EngineKind::tripoSR)->findChild<QLabel*>("downloadText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Downloading\u2026 ")));
    inBothAppearances([&](bool) { saveViewScreenshot(tab, "settings", "backend-downloading"); });
    tab.packRow(core::EngineKind::tripoSR)->findChild<QAbstractButton*>("cancel")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 20000));
    // A cancelled pack returns to notInstalled, the same state as before Install, and not to a
    // failure.
    EXPECT_EQ(installer->state(), engines::EnginePackState::notInstalled());
    // The engine's weights and its dependency are cancelled as well before the drip rules are
    // lifted, so no transfer of theirs picks up speed while the test is ending.
    model->modelDownloads().cancel(*ui::settings::row(*model, "stability-triposr"));
    model->modelDownloads().cancel(*ui::settings::row(*model, "triposr-dino-vitb16"));
    server.clearRules();
}

// "Suggest Engine…" opens the wishlist of the feedback site the defaults name, like every
// other help link.
TEST_F(EngineManagerTest, SuggestEngineOpensTheWishlistOfTheFeedbackSite)
{
    configureWorkspace();
    start();
    model->defaults().setValue(app::SupportLinks::kFeedbackSiteKey, QStringLiteral("https://feedback.example.test"));
    EnginesPane& pane = openPane();
    QList<QUrl> opened;
    // Replaces the pane's way of opening links, so the address is recorded and no browser starts.
    pane.openUrl = [&](const QUrl& url) { opened << url; };
    auto* suggest = pane.findChild<QAbstractButton*>("suggestEngine");
    ASSERT_TRUE(suggest);
    suggest->click();
    // The configured site supplies the base and the app adds /wishlist/sculptory. Comparing the
    // whole list also proves that one click opens exactly one address.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://feedback.example.test/wishlist/sculptory")});
}

} // namespace
} // namespace sculptory::testing
