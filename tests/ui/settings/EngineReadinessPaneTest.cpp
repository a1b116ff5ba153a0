// The Engines pane on Linux: each engine shows whether it is ready, can be had with Get, or
// why not (no runner script on Linux, no NVIDIA GPU for an engine that runs on CUDA only,
// weights without a public source, no pack to be had, a pack that failed its check), and
// offers Get only when everything it needs can be fetched.

#include "SettingsTestSupport.h"

#include "core/AppSettings.h"
#include "engines/EngineLaunch.h"
#include "ui/settings/engines/EngineBackendTab.h"
#include "ui/settings/engines/EngineListRow.h"
#include "ui/settings/engines/EnginesPane.h"

namespace sculptory::testing {
namespace {

using ui::settings::EngineListRow;
using ui::settings::EngineRowStatus;
using ui::settings::EnginesPane;
using Action = EngineRowStatus::Action;

class EngineReadinessPaneTest : public SettingsTest {
protected:
    EngineReadinessPaneTest()
    {
        configureWorkspace();
        // Runner scripts for these engines only; the others cannot run on Linux yet.
        runnerScripts = temp.makeDir("linux-runners");
        for (core::EngineKind kind : {core::EngineKind::tripoSR, core::EngineKind::triposG, core::EngineKind::sf3d,
                                      core::EngineKind::spar3d, core::EngineKind::step1X})
            temp.writeFile("linux-runners/" + engines::engineRunnerProfile(kind).script, "");
        packSupply.runnersFolder = runnerScripts;
        defaults.setValue("territoriesConfirmedOutside", QStringList{"hunyuanFlashVDM"});

        // TripoSR: weights and a checked pack.
        temp.writeFile("workspace/Models/TripoSR/model.ckpt", "weights");
        temp.writeFile("workspace/HFCache/hub/models--facebook--dino-vitb16/snapshots/abc/config.json", "{}");
        makeInstalledPack(workspace + "/Engines/engine-triposr", "3.11", stampJson("", {"torch_core"}));
        // Stable Point-Aware 3D: a pack whose check failed.
        makeInstalledPack(workspace + "/Engines/engine-spar3d", "3.11", stampJson("", {"torch_core"}), false);
        temp.writeFile("workspace/Engines/engine-spar3d/.selftest.json",
                       R"json({"version": "3.11", "passed": false, "detail": "exit 4: ModuleNotFoundError('No module named spar3d')"})json");
        // Step1X-3D: its pack is published, but it runs on CUDA only and this computer has no
        // NVIDIA GPU, which is what it says.
        publishPack(core::EngineKind::step1X, archiveEntries(packFiles()));
    }

    EnginesPane& openPane()
    {
        m_search = std::make_unique<ui::settings::SearchQuery>();
        m_pane = new EnginesPane(*model, m_search.get());
        m_pane->resize(700, 1100);
        m_pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pane));
        return *m_pane;
    }

    EngineRowStatus status(const char* id)
    {
        EngineListRow* row = m_pane->row(id);
        EXPECT_TRUE(row) << id;
        return row ? row->status() : EngineRowStatus{};
    }

    std::unique_ptr<ui::settings::SearchQuery> m_search;
    EnginesPane* m_pane = nullptr;
};

TEST_F(EngineReadinessPaneTest, EachEngineSaysWhetherItRunsHereAndWhyNot)
{
    start();
    openPane();
    settle();
    const struct {
        const char* id;
        Action action;
        QString subtitle; // the start of the status line
    } cases[] = {
        {"stability-triposr", Action::remove, "Fastest, a quick draft \u00B7 textured \u00B7 needs"},
        {"stepfun-step1x-3d", Action::none, "Needs an NVIDIA GPU, which this computer does not have."},
        {"vast-triposg", Action::none, "Needs an NVIDIA GPU, which this computer does not have."},
        {"stability-sf3d", Action::none, "Stable Fast 3D is shared only with signed-in model-hub accounts"},
        {"stability-spar3d", Action::retry,
         "Point-aware, editable, better backsides \u00B7 textured \u00B7 its engine failed its check: exit 4: "
         "ModuleNotFoundError"},
        {"microsoft-trellis2-4b", Action::none, "Balanced quality, the all rounder \u00B7 not available on Linux yet"},
        {"stable-x-hi3dgen", Action::none, "Normal-bridged, crisp edges and relief \u00B7 not available on Linux yet"},
        {"tencentarc-pixal3d", Action::none, "Back-projected detail, big-memory \u00B7 not available on Linux yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const EngineRowStatus now = status(c.id);
        EXPECT_EQ(now.action, c.action);
        EXPECT_TRUE(now.subtitle.startsWith(c.subtitle)) << now.subtitle.toStdString();
        // No Get button where something the engine needs cannot be fetched.
        EngineListRow* row = m_pane->row(c.id);
        ASSERT_TRUE(row);
        bool getShown = false;
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>())
            getShown = getShown || (button->isVisible() && button->text() == "Get");
        EXPECT_EQ(getShown, c.action == Action::get);
    }
    EXPECT_TRUE(status("microsoft-trellis2-4b").dimmed);
    EXPECT_TRUE(status("stability-triposr").size.size() > 0);

    inBothAppearances([&](bool) { saveViewScreenshot(*m_pane, "settings", "engines-linux-readiness"); });
}

// In debug mode the developer-only ZOVI.2 is listed too: with no runner script on Linux it says
// so, in the Engines pane and on the developer tab, and neither offers to fetch it. The
// developer tab installs only what can be completed, says why not for the rest, and says
// when an installed pack failed its check.
TEST_F(EngineReadinessPaneTest, TheDeveloperTabOffersOnlyWhatCanBeCompleted)
{
    defaults.setValue("debugMode", true);
    start();
    ASSERT_TRUE(model->settings().debugMode());
    openPane();
    settle();
    const EngineRowStatus zovi = status("lato2");
    EXPECT_EQ(zovi.action, Action::none);
    EXPECT_TRUE(zovi.subtitle.endsWith(" \u00B7 not available on Linux yet")) << zovi.subtitle.toStdString();

    ui::settings::EngineBackendTab tab(*model);
    tab.resize(620, 1400);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    ASSERT_TRUE(tab.manageableEngines().contains(core::EngineKind::lato2));
    const struct {
        core::EngineKind kind;
        bool install;
        QString status;
        QString note; // the start of the sentence under the row
    } cases[] = {
        {core::EngineKind::lato2, false, "Not available on Linux yet", {}},
        {core::EngineKind::sf3d, false, "Not installed", "Stable Fast 3D is shared only with signed-in model-hub accounts"},
        {core::EngineKind::triposG, false, "Not installed", "The release server lists no checked CPU engine pack for it"},
        {core::EngineKind::step1X, true, "Not installed", {}},
        {core::EngineKind::spar3d, false, "Installed pack 3.11", "Its engine failed its check: exit 4: ModuleNotFoundError"},
        {core::EngineKind::tripoSR, false, "Installed pack 3.11", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        QWidget* row = tab.packRow(c.kind);
        ASSERT_TRUE(row);
        auto* install = row->findChild<QAbstractButton*>("install");
        EXPECT_EQ(install != nullptr, c.install);
        auto* statusLabel = row->findChild<QLabel*>("packStatus");
        ASSERT_TRUE(statusLabel);
        EXPECT_EQ(statusLabel->text(), c.status);
        auto* note = row->findChild<QLabel*>("rowNote");
        EXPECT_EQ(note ? note->text().left(c.note.size()) : QString(), c.note);
    }
    inBothAppearances([&](bool) { saveViewScreenshot(tab, "settings", "backend-linux-readiness"); });
}

} // namespace
} // namespace sculptory::testing
