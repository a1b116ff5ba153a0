// The Storage pane: its texts and choices as tables, and its flows driven as a person would:
// changing the library, moving the engines (refused during a run), clearing temporary files
// and choosing where exports go.

#include "PaneTestSupport.h"

#include "core/AppSettings.h"
#include "engines/EnginePackHold.h"
#include "engines/RunnerHost.h"
#include "engines/TrellisGenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/QueuedRequest.h"
#include "storage/EngineLocationMover.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/settings/panes/StoragePane.h"
#include "ui/settings/panes/StorageRules.h"
#include "support/TestPaths.h"

#include <QLabel>
#include <QProcessEnvironment>

namespace sculptory::testing {
namespace {

using namespace ui::settings;
using WorkspaceState = storage::StorageMonitor::WorkspaceState;

// These rules are plain functions of their arguments, so they are checked without a model, a pane
// or any real folder.
TEST(PaneStorageRules, LibraryFolderAndEngineTexts)
{
    // "Sculptory" is appended unless the picked folder already has that name, so picking an
    // existing library again does not nest a second one in it.
    EXPECT_EQ(proposedLibraryFolder("/media/me/Backup"), "/media/me/Backup/Sculptory");
    EXPECT_EQ(proposedLibraryFolder("/media/me/Backup/Sculptory/"), "/media/me/Backup/Sculptory");
    // The comparison is case-sensitive: a folder named "sculptory" is treated as an ordinary
    // parent. A trailing slash, as in the line above, makes no difference.
    EXPECT_EQ(proposedLibraryFolder("/media/me/Backup/sculptory"), "/media/me/Backup/sculptory/Sculptory");
    // The root already ends in a slash, so the result must not begin with two.
    EXPECT_EQ(proposedLibraryFolder("/"), "/Sculptory");

    // With no separate engine folder, or one equal to the library folder as in the next check, the
    // general hint is shown whatever the last argument says. Only a separate folder that is not
    // available is reported as not connected.
    EXPECT_EQ(engineDetail({}, std::nullopt, false), "Can live on an external drive");
    EXPECT_EQ(engineDetail("/w", std::optional<QString>("/w"), true), "Can live on an external drive");
    EXPECT_EQ(engineDetail("/w", std::optional<QString>("/media/me/Fast/Sculptory Engines"), false),
              "/media/me/Fast/Sculptory Engines is not connected");

    // While the size is unknown the sentence leaves it out instead of showing zero.
    EXPECT_TRUE(engineMoveMessage(std::nullopt, "/x").startsWith("The engines will be copied to:\n\n/x\n\n"));
    EXPECT_TRUE(engineMoveMessage(8'000'000'000, "/x").startsWith("8 GB of engines will be copied to:"));
    // Percentages are cut, not rounded: 42.6 gives 42, and 99.9 stays at 99, so a copy that is
    // still running never reads as 100%.
    EXPECT_EQ(copyingPercent(0.426), "42%");
    EXPECT_EQ(copyingPercent(0.999), "99%");
}

TEST(PaneStorageRules, UsageLegendAndWarnings)
{
    // `nullopt` means not measured yet, which is different from a measured zero. Such a part shows
    // an ellipsis in the legend, and with nothing measured the status gives only the free space,
    // or nothing if that is unknown too.
    const QList<UsageSegment> unmeasured = usageSegments(std::nullopt, std::nullopt, std::nullopt, true);
    EXPECT_EQ(legendText(unmeasured[2], {}), "Temporary files \u2026");
    EXPECT_EQ(usageStatus(unmeasured, 50'000'000'000), "50 GB free");
    EXPECT_EQ(usageStatus(unmeasured, std::nullopt), "");
    const QList<UsageSegment> measured = usageSegments(1'000'000'000, 8'000'000'000, 0, false);
    EXPECT_EQ(legendText(measured[1], "Fast"), "Engines 8 GB on Fast");
    // The total is 1 GB + 8 GB + 0 = 9 GB, in decimal units.
    EXPECT_EQ(usageStatus(measured, 50'000'000'000), "9 GB used by Sculptory \u00b7 50 GB free")
        << "the engines count though they are on another drive";

    struct Case {
        WorkspaceState state;
        std::optional<StorageWarning> warning;
    };
    // The cases sit right on the limits. One byte under 10 GB is still printed as "10 GB" but
    // already blocks generation; exactly 10 GB only warns, and exactly 30 GB gives no warning. The
    // flag in `StorageWarning` is true for the states in which generation cannot go on.
    const QList<Case> cases{
        {{WorkspaceState::Kind::notConfigured, 0}, StorageWarning{"No library folder yet. Choose one below.", true}},
        {{WorkspaceState::Kind::disconnected, 0},
         StorageWarning{"\u201cBackup\u201d is not connected. Connect it to see your projects and generate.", true}},
        {WorkspaceState::evaluate(true, true, 9'999'999'999), StorageWarning{"10 GB free. Generation is blocked below 10 GB.", true}},
        {WorkspaceState::evaluate(true, true, 10'000'000'000), StorageWarning{"10 GB free. Getting low (under 30 GB).", false}},
        {WorkspaceState::evaluate(true, true, 30'000'000'000), std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(workspaceWarning(test.state, QStringLiteral("Backup")), test.warning);
    // The limit is the same 30 GB, again not counting the limit itself; passing false as the
    // second argument silences the warning even below it.
    EXPECT_TRUE(internalDiskWarning(29'999'999'999, true));
    EXPECT_FALSE(internalDiskWarning(29'999'999'999, false));
    EXPECT_FALSE(internalDiskWarning(30'000'000'000, true));
}

TEST(PaneStorageRules, TemporaryFilesAndExports)
{
    // Unmeasured and empty give the same title; a size is added only when there is something to
    // clear.
    EXPECT_EQ(clearTempTitle(std::nullopt), "Clear");
    EXPECT_EQ(clearTempTitle(0), "Clear");
    EXPECT_EQ(clearTempTitle(120'000'000), "Clear 120 MB");
    // An unmeasured folder may be cleared, while one measured as empty may not. The first flag
    // must be true and the second false, whatever the size.
    EXPECT_TRUE(clearTempEnabled(true, false, std::nullopt));
    EXPECT_FALSE(clearTempEnabled(true, false, 0));
    EXPECT_FALSE(clearTempEnabled(true, true, 10));
    EXPECT_FALSE(clearTempEnabled(false, false, 10));

    EXPECT_EQ(exportsDetail(true, std::optional<QString>("/x"), true, "/d"), "You pick a place for every export");
    // When the custom folder is not available the text names it together with the fallback, so the
    // user can see why exports go elsewhere.
    EXPECT_EQ(exportsDetail(false, std::optional<QString>("/gone"), false, "/d"), "/gone is not available, using Downloads \u203a Sculptory");
    // Built from the real home folder, so that the shortening to "~" is tested for whichever
    // account runs the test.
    EXPECT_EQ(exportsDetail(false, std::nullopt, true, QDir::homePath() + "/Downloads/Sculptory"), "~/Downloads/Sculptory");
    // Asking wins over a stored folder. The folder may remain stored meanwhile, which lets the
    // user return to it later.
    EXPECT_EQ(exportsTag(true, std::optional<QString>("/x")), "ask");
    EXPECT_EQ(exportsTag(false, std::optional<QString>("/x")), "custom");
    EXPECT_EQ(exportsTag(false, std::nullopt), "downloads");
}

class PaneStorageTest : public PaneTest {
protected:
    // Makes the pane directly rather than through the factory, so that tests can reach
    // `StoragePane` members such as `pendingWorkspace()`. `model` must exist already.
    StoragePane& openPane()
    {
        auto* pane = new StoragePane(*model, &search);
        host(pane);
        return *pane;
    }
    // Gives null for an unknown name, and the callers use the result unchecked, so the name must
    // match an object name in the pane exactly.
    QAbstractButton* button(StoragePane& pane, const char* name) { return pane.findChild<QAbstractButton*>(name); }
};

TEST_F(PaneStorageTest, ChangingTheLibraryAdoptsTheSculptoryFolderInsideThePick)
{
    // `configureWorkspace()` is left out on purpose: the application starts without a library, so
    // the pane can offer nothing but choosing one.
    start();
    StoragePane& pane = openPane();
    EXPECT_EQ(pane.findChild<QLabel*>("libraryDetail")->text(), "Not selected");
    EXPECT_FALSE(button(pane, "showLibrary")->isEnabled());
    EXPECT_FALSE(button(pane, "moveEngines")->isEnabled());
    EXPECT_TRUE(button(pane, "changeLibrary")->isEnabled());
    inBothAppearances([&](bool) { saveViewScreenshot(pane, "settings", "pane-storage-no-library"); });

    // Cancelling the panel changes nothing.
    button(pane, "changeLibrary")->click();
    EXPECT_FALSE(pane.pendingWorkspace());
    EXPECT_FALSE(messageBox("useLibraryFolder"));

    const QString drive = temp.makeDir("drive");
    folderAnswer = drive;
    button(pane, "changeLibrary")->click();
    // The pick is only pending at this point. It becomes the library when the question is
    // confirmed, and the pending value is cleared then.
    EXPECT_EQ(pane.pendingWorkspace(), std::optional<QString>(drive + "/Sculptory"));
    QMessageBox* confirm = messageBox("useLibraryFolder");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), "Use this library folder?");
    EXPECT_TRUE(confirm->informativeText().contains("will not format it"));
    press(confirm, "Create & use");
    EXPECT_FALSE(pane.pendingWorkspace());
    ASSERT_TRUE(model->workspace().config());
    EXPECT_EQ(model->workspace().config()->workspacePath, drive + "/Sculptory");
    // Changing the library finishes in the background, so the pane is given time to catch up. The
    // limit is long because it only matters if the button never becomes enabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(pane, "showLibrary")->isEnabled(); }, 120000));
    EXPECT_EQ(pane.findChild<QLabel*>("libraryDetail")->text(), drive + "/Sculptory");

    // A folder the workspace manager refuses shows its error and keeps the library.
    folderAnswer = QStringLiteral("/");
    button(pane, "changeLibrary")->click();
    // "/" is proposed as "/Sculptory", so the question still appears first; the refusal comes from
    // the workspace manager after the confirmation, not from the pane.
    press(messageBox("useLibraryFolder"), "Create & use");
    QMessageBox* error = messageBox("storageError");
    ASSERT_TRUE(error);
    error->close();
    EXPECT_EQ(model->workspace().config()->workspacePath, drive + "/Sculptory");
}

TEST_F(PaneStorageTest, MovingTheEnginesAsksThenMovesAndShowsTheOutcome)
{
    configureWorkspace();
    start();
    StoragePane& pane = openPane();
    EXPECT_EQ(pane.findChild<QLabel*>("engineDetail")->text(), "Can live on an external drive");
    const QString fast = temp.makeDir("fast");
    folderAnswer = fast;
    button(pane, "moveEngines")->click();
    QMessageBox* confirm = messageBox("moveEnginesConfirm");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), "Move the engines?");
    // Both openings are right: the size is named only if the engines have been measured by the
    // time the question opens.
    EXPECT_TRUE(confirm->informativeText().startsWith("The engines will be copied to:") || confirm->informativeText().contains("of engines will be copied to:"));
    // Once the move is finishing, Cancel stays in view but can no longer be pressed.
    std::optional<bool> cancelEnabledWhileFinishing;
    // The finishing phase can be too short to catch by polling, so the button is read inside the
    // signal itself. The optional keeps "phase not seen" apart from "seen, and enabled": the check
    // for false further down fails in both cases.
    QObject::connect(&model->engineLocation(), &storage::EngineLocationMover::phaseChanged, &pane, [&] {
        if (model->engineLocation().phase().kind == storage::EngineLocationMover::Phase::Kind::finishing
            && button(pane, "cancelMove")->isVisibleTo(&pane))
            cancelEnabledWhileFinishing = button(pane, "cancelMove")->isEnabled();
    });
    press(confirm, "Move");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->engineLocation().phase().isRunning(); }, 120000));
    // The outcome may reach the labels slightly after the phase ends, so events run a little
    // longer.
    QTest::qWait(50);
    EXPECT_EQ(cancelEnabledWhileFinishing, false);
    EXPECT_EQ(model->engineLocation().phase().kind, storage::EngineLocationMover::Phase::Kind::done)
        << model->engineLocation().phase().message.toStdString();
    EXPECT_EQ(model->workspace().config()->engineRootPath, std::optional<QString>(fast + "/Sculptory Engines"));
    EXPECT_EQ(pane.findChild<QLabel*>("engineDetail")->text(), fast + "/Sculptory Engines");
    EXPECT_TRUE(pane.findChild<QLabel*>("moveStatus")->isVisibleTo(&pane));
    inBothAppearances([&](bool) { saveViewScreenshot(pane, "settings", "pane-storage-engines-moved"); });
    // "Move…" clears the last status line before anything else.
    folderAnswer.reset();
    // The panel is cancelled this time, so no new move starts, yet the old outcome must be gone:
    // it is cleared by the press and not by the next move.
    button(pane, "moveEngines")->click();
    EXPECT_FALSE(pane.findChild<QLabel*>("moveStatus")->isVisibleTo(&pane));
}

TEST_F(PaneStorageTest, CancellingAMoveKeepsTheEnginesWhereTheyWere)
{
    configureWorkspace();
    // Gives the move a real file to copy, so that the end of the test can show that the original
    // survived the cancelling.
    QFile weights(workspace + "/Models/weights.bin");
    ASSERT_TRUE(weights.open(QIODevice::WriteOnly));
    weights.write(QByteArray(4096, 'w'));
    weights.close();
    start();
    StoragePane& pane = openPane();
    EXPECT_FALSE(button(pane, "cancelMove")->isVisibleTo(&pane)) << "nothing to cancel yet";
    const QString fast = temp.makeDir("fast");
    folderAnswer = fast;
    button(pane, "moveEngines")->click();
    QMessageBox* confirm = messageBox("moveEnginesConfirm");
    ASSERT_TRUE(confirm);
    press(confirm, "Move");

    // While it runs the row offers Cancel in place of "Move…".
    ASSERT_TRUE(model->engineLocation().phase().isRunning());
    EXPECT_TRUE(button(pane, "cancelMove")->isVisibleTo(&pane));
    EXPECT_TRUE(button(pane, "cancelMove")->isEnabled());
    EXPECT_FALSE(button(pane, "moveEngines")->isVisibleTo(&pane));
    // Taken without running the event loop, which would let the quick move finish first.
    inBothAppearances([&](bool dark) {
        // Delivers layout requests and nothing else, so the row is arranged with its Cancel button
        // for the picture while the move's own events keep waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pane.grab().save(testOutputPath(QStringLiteral("ui/settings/pane-storage-engines-moving-"))
                         + (dark ? "dark" : "light") + ".png");
    });
    QTest::mouseClick(button(pane, "cancelMove"), Qt::LeftButton);
    // Cancelling takes effect only as events run, so the phase is not expected to change within
    // the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->engineLocation().phase().isRunning(); }, 120000));
    QTest::qWait(50);

    EXPECT_EQ(model->engineLocation().phase(),
              storage::EngineLocationMover::Phase::failed("Move cancelled. The engines stay where they were."));
    // The preference must not point at the target folder, since the engines stayed behind.
    EXPECT_NE(model->workspace().config()->engineRootPath, std::optional<QString>(fast + "/Sculptory Engines"));
    EXPECT_TRUE(QFileInfo::exists(workspace + "/Models/weights.bin"));
    EXPECT_FALSE(QFileInfo::exists(fast + "/Sculptory Engines")) << "no half-copied folder";
    EXPECT_EQ(pane.findChild<QLabel*>("moveStatus")->text(), "Move cancelled. The engines stay where they were.");
    EXPECT_TRUE(pane.findChild<QLabel*>("moveStatus")->isVisibleTo(&pane));
    EXPECT_EQ(pane.findChild<QLabel*>("moveStatus")->palette().color(QPalette::WindowText), ui::Theme::color(ui::ThemeColor::danger))
        << "a cancelled move is reported as a failure";
    EXPECT_FALSE(button(pane, "cancelMove")->isVisibleTo(&pane));
    EXPECT_TRUE(button(pane, "moveEngines")->isVisibleTo(&pane));
    inBothAppearances([&](bool) { saveViewScreenshot(pane, "settings", "pane-storage-engines-move-cancelled"); });
}

TEST_F(PaneStorageTest, ExportsPickerFollowsTheChoices)
{
    configureWorkspace();
    start();
    StoragePane& pane = openPane();
    auto* picker = pane.findChild<PopupPicker*>("exportsPicker");
    EXPECT_EQ(picker->selectedTag(), "downloads");
    const QString custom = temp.makeDir("exports");
    folderAnswer = custom;
    // "choose" is an action and not a lasting choice: it opens the folder panel, and the picker
    // then settles on "custom", whose entry shows only the last part of the path, "exports".
    choose(picker, "choose");
    EXPECT_EQ(storedDefaults().value("customExportsPath"), custom);
    EXPECT_EQ(picker->selectedTag(), "custom");
    EXPECT_EQ(picker->currentText(), "exports");
    choose(picker, "ask");
    EXPECT_EQ(picker->selectedTag(), "ask");
    // Going back to the custom folder opens no panel, because choosing "ask" had left its path
    // stored.
    choose(picker, "custom");
    EXPECT_EQ(storedDefaults().value("askWhereToSaveExports"), false);
    EXPECT_EQ(model->settings().customExportsPath(), std::optional<QString>(custom)) << "the path was kept";
    folderAnswer.reset();
    choose(picker, "choose");
    EXPECT_EQ(picker->selectedTag(), "custom") << "a cancelled panel keeps the choice";
    choose(picker, "downloads");
    // Choosing Downloads, unlike choosing "ask", removes the stored path.
    EXPECT_FALSE(storedDefaults().contains("customExportsPath"));
}

TEST_F(PaneStorageTest, ClearingTemporaryFilesEmptiesTempAndMeasuresAgain)
{
    configureWorkspace();
    // Written before `start()`, so the first measurement already finds something to clear.
    QFile junk(workspace + "/Temp/leftover.bin");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(200'000, 'x'));
    junk.close();
    start();
    StoragePane& pane = openPane();
    // The limits only end a wait that would never end: a busy machine measures slowly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(pane, "clearTemp")->text().startsWith("Clear "); }, 120000));
    button(pane, "clearTemp")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(workspace + "/Temp/leftover.bin"); }, 120000));
    // An unmeasured folder leaves the button enabled, so a disabled one shows that the folder was
    // measured again after the clearing and found empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button(pane, "clearTemp")->isEnabled(); }, 120000));
    EXPECT_EQ(button(pane, "clearTemp")->text(), "Clear");
}

// A real run of the fake engine: moving the engines folder is refused before any panel opens.
TEST_F(PaneStorageTest, MovingTheEnginesDuringARunIsRefused)
{
    configureWorkspace();
    const QString scripts = temp.makeDir("scripts");
    // The copy takes the file name under which the backend is to find its script in
    // `scriptsFolder`.
    QFile::copy(fixturePath(QStringLiteral("generation/fake_engine.py")), scripts + "/dididaveve_generate.py");
    defaults.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
    engines::RunnerHost runner;
    runner.scriptsFolder = scripts;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // The engine gets an environment built from nothing: these two come from the system, while
    // `HOME` below is the test's own folder, so a run does not touch the user's files.
    for (const char* name : {"PATH", "LANG"})
        runner.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
    runner.environment.insert("HOME", home);
    runner.environment.insert("FAKE_TICKS", "600");
    runner.environment.insert("FAKE_TICK", "0.05");
    runner.physicalMemoryGB = 64;
    runner.defaults = &defaults;
    // Answers with the system's Python whichever pack is asked for, so the run needs no installed
    // engine pack.
    runner.packPython = [](const QString&) { return std::optional<QString>(QStringLiteral("/usr/bin/python3")); };
    engines::EnginePackHold hold;
    // The model is built by hand instead of with `start()`, because the pack hold and the backends
    // have to be in its options when it is constructed.
    app::AppModel::Options options = baseOptions();
    options.packHold = &hold;
    options.backends = {std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mlx, runner),
                        std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mps, runner)};
    model = std::make_unique<app::AppModel>(std::move(options));
    waitForLibrary();

    generation::QueuedRequest request;
    request.name = "Chair";
    request.sourceImagePath = "/photos/chair.jpg";
    QImage photo(64, 64, QImage::Format_ARGB32);
    photo.fill(Qt::darkCyan);
    request.sourceImage = generation::makeSharedImage(photo);
    request.seedMode = core::SeedMode::fixed(7);
    ASSERT_TRUE(model->coordinator().enqueue(std::move(request)).ok());
    // The run starts in the background after the request is accepted, and the refusal can only be
    // tested once it is really generating.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().phase().isGenerating(); }, 120000));

    StoragePane& pane = openPane();
    EXPECT_FALSE(button(pane, "changeLibrary")->isEnabled()) << "the library stays while a run goes on";
    // An answer is ready, so a panel opened by mistake would lead on to a move; the empty
    // `panelMessages` then shows that none was opened.
    folderAnswer = temp.makeDir("elsewhere");
    button(pane, "moveEngines")->click();
    EXPECT_TRUE(panelMessages.isEmpty()) << "no panel opens";
    QMessageBox* error = messageBox("storageError");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "The engines can't move right now");
    EXPECT_TRUE(error->informativeText().contains("Wait for the current generation to finish, then move the engines."))
        << error->informativeText().toStdString();
    inBothAppearances([&](bool) { saveViewScreenshot(pane, "settings", "pane-storage-move-refused"); });
    error->close();
    // The refusal must leave the configuration as it was, with no separate engine folder.
    EXPECT_FALSE(model->workspace().config()->engineRootPath);

    // The run is ended and waited for, so the engine process is not still working when the local
    // objects the backends were given go out of scope.
    model->coordinator().cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->coordinator().phase().isGenerating(); }, 120000));
}

} // namespace
} // namespace sculptory::testing
