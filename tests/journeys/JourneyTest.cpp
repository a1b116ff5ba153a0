// The journeys a person makes through the whole application, in the real main window:
// the first run, a photo kept as a draft across quitting, generating and what the sidebar
// offers for the result, a failed run taken back to its photo, the library's search and
// delete, the crash of an earlier run offered at the next start, and the window's own keys,
// menus and memory. Screenshots at each step under build/test-output/ui/journeys/.

#include "JourneyFixture.h"

#include "X11Desktop.h"

#include "core/KeyboardShortcutStore.h"
#include "export/ExportChooser.h"
#include "export/ExportManager.h"
#include "export/VersionOptimizer.h"
#include "generation/DraftStore.h"
#include "generation/GenerationPhase.h"
#include "ui/editor/ReadyView.h"
#include "ui/library/LibraryGridModel.h"
#include "ui/library/LibraryGridView.h"
#include "ui/library/LibraryView.h"
#include "ui/inspector/ResultState.h"
#include "ui/inspector/ShapeContent.h"
#include "ui/inspector/VersionRowView.h"
#include "ui/inspector/ViewerInspector.h"
#include "ui/result/ResultView.h"
#include "ui/shell/JobCommands.h"
#include "ui/shell/StageControl.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/ThemedButton.h"
#include "support/TestPaths.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

#include <signal.h>
#include <sys/types.h>

namespace sculptory::testing {
namespace {

using Kind = generation::GenerationPhase::Kind;
using Stage = ui::editor::EditorRoute::Stage;

// Exports go into one folder, as if the person picked it each time.
class SaveInto final : public exporting::ExportChooser {
public:
    explicit SaveInto(QString folder) : m_folder(std::move(folder)) {}
    std::optional<QString> chooseSaveFile(const SaveRequest& request) override { return m_folder + "/" + request.suggestedName; }
    std::optional<QString> chooseFolder(const FolderRequest&) override { return m_folder; }

private:
    QString m_folder;
};

class Journeys : public JourneyFixture {
protected:
    // The editor shows `stage`, and the window's title, rows and stages (refreshed once per
    // turn of the event loop) have caught up.
    bool waitForRoute(Stage stage, int ms = 20000)
    {
        const bool shown = QTest::qWaitFor([&] { return editorView() && editorView()->currentRoute().stage == stage; }, ms);
        settle();
        return shown;
    }

    static void settle()
    {
        QTest::qWait(50);
        QApplication::processEvents();
    }

    // Drops a photo and generates from it; true once the run has ended as `outcome`.
    bool generateFrom(const QString& photo, Kind outcome)
    {
        dropOnEditor({photo});
        if (!waitForRoute(Stage::setup) || !pressGenerateAndAnswer())
            return false;
        return waitForPhase(outcome);
    }

    // A key typed where the keyboard is: the focused widget, else the window.
    void type(Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, Qt::NoModifier);
        QApplication::processEvents();
    }

    std::optional<core::GenerationJob> jobNamed(const QString& name) const
    {
        for (const auto& job : model->history().jobs())
            if (job.name == name)
                return job;
        return std::nullopt;
    }

    QMessageBox* waitForAlert(const QString& name, int ms = 10000) { return waitForWindow<QMessageBox>(name, ms); }
};

TEST_F(Journeys, FirstRunWalksIntoTheProjectWindow)
{
    launch();
    auto* walkthrough = window->findChild<ui::onboarding::OnboardingView*>();
    ASSERT_TRUE(walkthrough);
    ASSERT_TRUE(QTest::qWaitFor([&] { return walkthrough->splash() && walkthrough->splash()->textProgress() == 1.0; }, 5000));
    shoot("01-first-run-splash");
    QTest::mouseClick(walkthrough->splash()->getStartedButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return walkthrough->stepperShown(); }, 5000));

    // Welcome, then a workspace in a folder of the person's choosing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return walkthrough->forwardButton()->isEnabled(); }, 5000));
    shoot("02-first-run-welcome", false);
    QTest::mouseClick(walkthrough->forwardButton(), Qt::LeftButton);
    folderAnswer = temp.makeDir("drive");
    QTest::mouseClick(walkthrough->findChild<QAbstractButton*>("chooseCustomFolder"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return walkthrough->findChild<QWidget*>("proposal") != nullptr; }, 3000));
    if (auto* consent = walkthrough->findChild<QAbstractButton*>("acceptInternal"))
        consent->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* create = walkthrough->findChild<QAbstractButton*>("createWorkspace");
        return create && create->isEnabled();
    }, 3000));
    QTest::mouseClick(walkthrough->findChild<QAbstractButton*>("createWorkspace"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return walkthrough->forwardButton()->isEnabled(); }, 5000));
    shoot("03-first-run-workspace", false);
    QTest::mouseClick(walkthrough->forwardButton(), Qt::LeftButton);
    // Engines can wait; the Ready step opens the project window.
    QTest::mouseClick(walkthrough->forwardButton(), Qt::LeftButton);
    ASSERT_EQ(walkthrough->step(), 3);
    shoot("04-first-run-ready", false);
    QTest::mouseClick(walkthrough->openButton(), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return window->rootView()->currentWidget() == &project(); }, 5000));
    EXPECT_EQ(title(), "New Project");
    EXPECT_EQ(subtitle(), "Nothing added yet");
    EXPECT_EQ(sidebarRows(), QStringList{"New Project | Nothing added yet"});
    // The first run ends in the project window, not in release notes it has just introduced.
    if (QWidget* notes = waitForWindow("whatsNewSheet", 1500)) {
        ADD_FAILURE() << "What's New opened right after the first run";
        notes->close();
    }
    // The keyboard is the stage's, not the search field's.
    QApplication::processEvents();
    EXPECT_FALSE(sidebar().searchField()->hasFocus());
    shoot("05-first-run-project-window");
}

TEST_F(Journeys, APhotoIsKeptAsADraftAcrossQuitting)
{
    completeOnboarding();
    launch();
    dropOnEditor({makePhoto("red cup.png")});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    const QString name = model->generator().imageName();
    ASSERT_FALSE(name.isEmpty());
    // The photo's background is removed by itself, sooner or later after the drop.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return model->generator().automaticCutout() || model->generator().autoCutoutError();
    }, 120000));
    ASSERT_FALSE(model->generator().autoCutoutError()) << model->generator().autoCutoutError()->toStdString();
    settle();
    // The window's title and the sidebar's new-project row show the photo.
    EXPECT_EQ(title(), name);
    EXPECT_EQ(subtitle(), "1 photo \u00B7 background removed");
    ASSERT_FALSE(sidebarRows().isEmpty());
    EXPECT_EQ(sidebarRows().first(), name + " | New \u00B7 1 photo");
    shoot("10-photo-dropped");

    // Quit: the composer, its cutout too, is written as a draft before the window goes.
    ASSERT_TRUE(quitWithCtrlQ());
    ASSERT_EQ(model->drafts().drafts().size(), 1);
    const QString draftID = model->drafts().drafts().first().id;
    EXPECT_TRUE(QFileInfo::exists(dataFolder + "/Drafts/" + draftID + "/primary.png"));
    EXPECT_TRUE(QFileInfo::exists(dataFolder + "/Drafts/" + draftID + "/prepared.png"));
    endProcess();

    // The next start lists it under Drafts; opening it brings the photo back.
    launch();
    EXPECT_EQ(scopeCount(1), "1");
    EXPECT_EQ(title(), "New Project");
    EXPECT_TRUE(sidebarRows().contains(name + " | Draft \u00B7 1 photo")) << sidebarRows().join(", ").toStdString();
    shoot("11-relaunch-draft-listed");
    ASSERT_TRUE(clickRow(name));
    ASSERT_TRUE(waitForRoute(Stage::setup));
    EXPECT_EQ(title(), name);
    EXPECT_EQ(subtitle(), "1 photo \u00B7 background removed");
    EXPECT_EQ(model->generator().currentDraftID(), draftID);
    EXPECT_EQ(sidebarRows(), QStringList{name + " | Draft \u00B7 1 photo"}) << "the open draft is the composer's row";
    shoot("12-draft-reopened");

    // An edit, then another row: the draft is brought up to date, not copied.
    model->generator().rotateImage(true);
    ASSERT_TRUE(model->generator().needsAutosave());
    QTest::mouseClick(sidebar().scopeList()->viewport(), Qt::LeftButton, {},
                      sidebar().scopeList()->visualRect(sidebar().scopeList()->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->generator().needsAutosave(); }, 10000));
    EXPECT_EQ(model->drafts().drafts().size(), 1);
    EXPECT_EQ(title(), "All Models");

    // New project (the toolbar's "+"): an empty composer and the photo panel.
    QTest::mouseClick(project().newProjectButton(), Qt::LeftButton);
    auto* panel = waitForWindow<QFileDialog>("editorOpenPanel", 5000);
    ASSERT_TRUE(panel) << "New project opens the photo panel";
    EXPECT_EQ(title(), "New Project");
    EXPECT_FALSE(model->generator().originalImage());
    shoot("13-new-project-panel", false);
    panel->reject();
    EXPECT_EQ(model->drafts().drafts().size(), 1);
}

TEST_F(Journeys, GenerateThenExportAndRetryFromTheSidebar)
{
    completeOnboarding();
    launch();
    ASSERT_TRUE(generateFrom(makePhoto("cup.png"), Kind::finished));
    ASSERT_TRUE(waitForRoute(Stage::result));
    ASSERT_EQ(model->history().jobs().size(), 1);
    const core::GenerationJob cup = model->history().jobs().first();
    EXPECT_EQ(title(), cup.name);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<ui::ResultView*>() != nullptr; }, 5000));
    shoot("20-result");

    // The sidebar's Export writes the model where the person says.
    const QString exports = temp.makeDir("exports");
    ui::JobCommands::exporter(*model).setChooser(std::make_shared<SaveInto>(exports));
    QMenu* menu = openRowMenu(cup.name);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(findAction(*menu, "Retry"));
    QAction* again = findAction(*menu, "Generate Again\u2026");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEnabled());
    QAction* exportItem = findAction(*menu, "Export");
    ASSERT_TRUE(exportItem && exportItem->menu());
    EXPECT_TRUE(exportItem->isEnabled());
    QStringList formats;
    for (QAction* format : exportItem->menu()->actions())
        formats << format->text() + (format->isEnabled() ? "" : " (off)");
    EXPECT_EQ(formats.first(), "GLB\u2026");
    EXPECT_FALSE(formats.join(",").contains("Video"));
    shootWidget(*menu, "21-sidebar-job-menu");
    findAction(*exportItem->menu(), "GLB\u2026")->trigger();
    menu->close();
    // Without "ask where to save", exports go to Downloads/Sculptory.
    const QDir downloads(home + "/Downloads/Sculptory");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QDir(exports).entryList(QDir::Files).isEmpty() || !downloads.entryList({"*.glb"}, QDir::Files).isEmpty(); },
        20000))
        << "the export wrote nothing";

    // A run that fails shows in the sidebar; its Retry runs it again.
    engine->failing = true;
    ASSERT_TRUE(generateFrom(makePhoto("bowl.png", QColor(40, 90, 200)), Kind::failed));
    ASSERT_TRUE(waitForRoute(Stage::failure));
    const core::GenerationJob bowl = model->history().jobs().first();
    EXPECT_EQ(bowl.status, core::JobStatus::failed);
    EXPECT_TRUE(sidebarRows().contains(bowl.name + " | Failed"));
    shoot("22-failed-run");
    engine->failing = false;
    menu = openRowMenu(bowl.name);
    ASSERT_TRUE(menu);
    QAction* retry = findAction(*menu, "Retry");
    ASSERT_TRUE(retry && retry->isEnabled());
    const int runsBefore = engine->runs;
    retry->trigger();
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (auto* preview = waitForWindow("subjectPreview", 0))
                if (auto* go = preview->findChild<QPushButton*>("generateButton"))
                    QTest::mouseClick(go, Qt::LeftButton);
            return engine->runs > runsBefore;
        },
        30000));
    ASSERT_TRUE(waitForPhase(Kind::finished));
    shoot("23-retried");

    // Retry of a run whose photo is gone says so and starts nothing, even with a photo in
    // the composer that it could have run instead.
    engine->failing = true;
    ASSERT_TRUE(generateFrom(makePhoto("lamp.png", QColor(40, 160, 60)), Kind::failed));
    const core::GenerationJob lamp = model->history().jobs().first();
    ASSERT_TRUE(lamp.inputImagePath);
    ASSERT_TRUE(QFile::remove(*lamp.inputImagePath));
    engine->failing = false;
    dropOnEditor({makePhoto("stool.png", QColor(200, 160, 60))});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    menu = openRowMenu(lamp.name);
    ASSERT_TRUE(menu);
    const int runsBeforeMissing = engine->runs;
    findAction(*menu, "Retry")->trigger();
    menu->close();
    auto* error = waitForAlert("editorError");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "Input photo missing");
    shootWidget(*error, "24-retry-without-photo");
    error->accept();
    QTest::qWait(300);
    EXPECT_EQ(engine->runs, runsBeforeMissing) << "no run starts when the job's photo did not load";
    EXPECT_FALSE(model->coordinator().phase().isGenerating());
}

// The version picked in the Shape tab is the project's for the session: leaving for the
// library and coming back shows it still, the export sheet gives it back when it closes, and
// the sidebar's Export writes it rather than the generated model.
TEST_F(Journeys, TheChosenVersionStaysWithTheProjectAndIsWhatItExports)
{
    completeOnboarding();
    launch();
    ASSERT_TRUE(generateFrom(makePhoto("cup.png"), Kind::finished));
    ASSERT_TRUE(waitForRoute(Stage::result));
    const core::GenerationJob cup = model->history().jobs().first();
    ASSERT_TRUE(generateFrom(makePhoto("bowl.png", QColor(40, 90, 200)), Kind::finished));
    ASSERT_TRUE(waitForRoute(Stage::result));
    const core::GenerationJob bowl = model->history().jobs().first();
    ASSERT_TRUE(clickRow(cup.name));
    mesh::SmartOptimizer::Options lighter;
    lighter.preset = mesh::OptimizePreset::highQuality;
    lighter.strength = mesh::OptimizeStrength::safe;
    lighter.customKeepRatio = 0.5f;
    lighter.folder = mesh::SmartOptimizer::VersionFolder::nextSimplified();
    lighter.createdAt = QDateTime::currentDateTime();
    const auto version = exporting::VersionOptimizer::optimize(cup, lighter);
    ASSERT_TRUE(version) << version.error().explanation().toStdString();
    ASSERT_TRUE(version->usdzPath && version->glbPath);
    ASSERT_NE(readFile(*version->glbPath), readFile(*cup.glbPath));

    // The result screen on show (a screen left behind goes on the next turn of the loop).
    const auto result = [&]() -> ui::ResultView* {
        for (ui::ResultView* view : window->findChildren<ui::ResultView*>())
            if (view->isVisible())
                return view;
        return nullptr;
    };
    const auto shapeTab = [&]() -> ui::ShapeContent* {
        ui::ResultView* view = result();
        if (!view || !view->inspector())
            return nullptr;
        ui::SegmentedControl* tabs = view->inspector()->header();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(int(ui::ViewerInspector::Tab::shape)).center());
        return qobject_cast<ui::ShapeContent*>(view->inspector()->content());
    };
    const auto row = [](ui::ShapeContent& shape, const QString& label) -> ui::VersionRowView* {
        for (ui::VersionRowView* candidate : shape.rowViews())
            if (candidate->row().label == label)
                return candidate;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return result() && result()->state().job().id == cup.id && result()->inspector(); }, 5000));
    ui::ShapeContent* shape = shapeTab();
    ASSERT_TRUE(shape);
    ui::VersionRowView* v2 = row(*shape, QStringLiteral("v2"));
    ASSERT_TRUE(v2);
    QTest::mouseClick(v2, Qt::LeftButton, {}, QPoint(40, 10));
    ASSERT_EQ(result()->state().previewOverride(), version->usdzPath);

    // To All Models, the bowl, and back to the cup.
    QTest::mouseClick(sidebar().scopeList()->viewport(), Qt::LeftButton, {},
                      sidebar().scopeList()->visualRect(sidebar().scopeList()->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() == "All Models"; }, 5000));
    ASSERT_TRUE(clickRow(bowl.name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result() && result()->state().job().id == bowl.id; }, 5000));
    EXPECT_FALSE(result()->state().previewOverride()) << "the bowl shows its own model";
    ASSERT_TRUE(clickRow(cup.name));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return result() && result()->isVisible() && result()->state().job().id == cup.id && result()->inspector(); }, 5000));
    EXPECT_EQ(result()->state().previewOverride(), version->usdzPath) << "the generated model is shown again";
    shape = shapeTab();
    ASSERT_TRUE(shape);
    ASSERT_TRUE(row(*shape, QStringLiteral("v2")));
    EXPECT_TRUE(row(*shape, QStringLiteral("v2"))->isSelected());
    EXPECT_FALSE(row(*shape, QStringLiteral("v1"))->isSelected());
    shoot("25-chosen-version-kept");

    // The export sheet shows the versions of its own while open; closed, the screen shows the
    // chosen version again.
    QTest::mouseClick(project().exportButton(), Qt::LeftButton);
    auto* sheet = waitForWindow<QDialog>("exportSheet", 10000);
    ASSERT_TRUE(sheet);
    sheet->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 5000));
    EXPECT_EQ(result()->state().previewOverride(), version->usdzPath);

    // The sidebar's Export writes the version.
    const QString exports = temp.makeDir("exports");
    ui::JobCommands::exporter(*model).setChooser(std::make_shared<SaveInto>(exports));
    model->settings().setAskWhereToSaveExports(true);
    QMenu* menu = openRowMenu(cup.name);
    ASSERT_TRUE(menu);
    QAction* exportItem = findAction(*menu, "Export");
    ASSERT_TRUE(exportItem && exportItem->menu());
    findAction(*exportItem->menu(), "GLB\u2026")->trigger();
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(exports).entryList({"*.glb"}, QDir::Files).isEmpty(); }, 20000))
        << "the export wrote nothing";
    const QString written = exports + "/" + QDir(exports).entryList({"*.glb"}, QDir::Files).first();
    EXPECT_EQ(readFile(written), readFile(*version->glbPath)) << "the sidebar exported the generated model";
}

TEST_F(Journeys, AFailedRunsSourceOpensItForEditing)
{
    completeOnboarding();
    launch();
    engine->failing = true;
    ASSERT_TRUE(generateFrom(makePhoto("teapot.png"), Kind::failed));
    ASSERT_TRUE(waitForRoute(Stage::failure));
    ui::StageSegment* source = project().stageControl()->segment(ui::ProjectStage::source);
    ASSERT_TRUE(source && source->isVisible());
    EXPECT_TRUE(source->isEnabled());
    shoot("30-failed-run-stages", false);

    QTest::mouseClick(source, Qt::LeftButton);
    ASSERT_TRUE(waitForRoute(Stage::setup));
    EXPECT_TRUE(model->generator().showComposer());
    EXPECT_EQ(title(), model->generator().imageName());
    EXPECT_TRUE(subtitle().startsWith("1 photo")) << subtitle().toStdString(); // with its cut-out, if it had one
    const auto selected = sidebar().projectList()->currentIndex().data(ui::SidebarListModel::ProjectRole).value<ui::SidebarProject>();
    EXPECT_EQ(selected.id.kind, ui::SidebarSelection::Kind::composer);
    shoot("31-source-opened-for-editing");
}

TEST_F(Journeys, ARunWithTheComposerOpenAndAClickOnTheSelectedRow)
{
    completeOnboarding();
    launch();
    ASSERT_TRUE(generateFrom(makePhoto("vase.png"), Kind::finished));
    const core::GenerationJob vase = model->history().jobs().first();
    ASSERT_TRUE(waitForRoute(Stage::result));

    // The row already shown: a click reloads nothing (the finished run's log stays).
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().logLines().join("\n").contains("USDZ ready"); }, 20000));
    settle();
    const QStringList log = model->coordinator().logLines();
    const auto shown = sidebar().projectList()->currentIndex().data(ui::SidebarListModel::ProjectRole).value<ui::SidebarProject>();
    ASSERT_EQ(shown.id.key(), ui::SidebarSelection::job(vase.id).key()) << "the finished run is the selected row";
    QSignalSpy viewed(&model->coordinator(), &generation::GenerationCoordinator::viewedJobChanged);
    QSignalSpy phase(&model->coordinator(), &generation::GenerationCoordinator::phaseChanged);
    ASSERT_TRUE(clickRow(vase.name));
    settle();
    EXPECT_EQ(viewed.count(), 0);
    EXPECT_EQ(phase.count(), 0);
    EXPECT_EQ(model->coordinator().logLines(), log) << "clicking the selected row reloaded the job";

    // A run that waits, and a new photo dropped while it runs: the composer is shown over
    // the run, with its own title, row and stages.
    engine->holding = true;
    ASSERT_TRUE(generateFrom(makePhoto("mug.png", QColor(90, 60, 160)), Kind::generating));
    ASSERT_TRUE(waitForRoute(Stage::progress));
    const QString running = model->coordinator().currentJob()->name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return title() == running; }, 3000)) << title().toStdString();
    shoot("40-running");
    // The composer opens over the run from the sidebar's row, empty.
    QTest::mouseClick(project().newProjectButton(), Qt::LeftButton);
    if (auto* panel = waitForWindow<QFileDialog>("editorOpenPanel", 5000))
        panel->reject();
    dropOnEditor({makePhoto("plate.png", QColor(200, 200, 60))});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    EXPECT_TRUE(model->coordinator().phase().isGenerating());
    EXPECT_EQ(title(), model->generator().imageName());
    const QStringList rows = sidebarRows();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[0], model->generator().imageName() + " | New \u00B7 1 photo");
    EXPECT_TRUE(rows[1].startsWith(running + " | ")) << rows.join(", ").toStdString();
    const auto selected = sidebar().projectList()->currentIndex().data(ui::SidebarListModel::ProjectRole).value<ui::SidebarProject>();
    EXPECT_EQ(selected.id.kind, ui::SidebarSelection::Kind::composer);
    ui::StageSegment* sourceStage = project().stageControl()->segment(ui::ProjectStage::source);
    EXPECT_TRUE(sourceStage->item().isSelected);
    shoot("41-composer-over-run");
    engine->release();
    ASSERT_TRUE(waitForPhase(Kind::finished));
}

TEST_F(Journeys, SingleKeysReachTheStageUnlessATextFieldWasClicked)
{
    completeOnboarding();
    launch();
    ASSERT_TRUE(generateFrom(makePhoto("chair.png"), Kind::finished));
    ASSERT_TRUE(waitForRoute(Stage::result));
    auto* result = window->findChild<ui::ResultView*>();
    ASSERT_TRUE(result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->stage() == ui::ResultView::Stage::live; }, 10000));
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    QLineEdit* search = sidebar().searchField();
    EXPECT_FALSE(search->hasFocus()) << "the search field took the keyboard at start";

    // "S" spins the model and "4" turns it; neither lands in the search field.
    const bool spinning = result->state().spinning();
    type(Qt::Key_S);
    EXPECT_NE(result->state().spinning(), spinning);
    type(Qt::Key_4);
    EXPECT_TRUE(model->librarySearch().isEmpty());
    EXPECT_FALSE(sidebar().emptyLabel()->isVisible()) << "\"4\" filtered the sidebar";

    // After a dialog the keyboard goes back to the stage.
    QMenu* menu = openRowMenu(model->history().jobs().first().name);
    ASSERT_TRUE(menu);
    findAction(*menu, "Rename\u2026")->trigger();
    menu->close();
    auto* rename = waitForWindow<QDialog>("renameDialog", 5000);
    ASSERT_TRUE(rename);
    rename->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rename || !rename->isVisible(); }, 3000));
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    EXPECT_FALSE(search->hasFocus()) << "the search field took the keyboard after a dialog";
    const bool spinningNow = result->state().spinning();
    type(Qt::Key_S);
    EXPECT_NE(result->state().spinning(), spinningNow);

    // A click in the search field: now keys type there.
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(search, "4");
    EXPECT_EQ(model->librarySearch(), "4");
    shoot("50-search-typed", false);
    search->clear();
}

TEST_F(Journeys, LibrarySearchAndDelete)
{
    completeOnboarding();
    launch();
    ASSERT_TRUE(generateFrom(makePhoto("vase.png"), Kind::finished));
    ASSERT_TRUE(generateFrom(makePhoto("stool.png", QColor(40, 90, 200)), Kind::finished));
    ASSERT_EQ(model->history().jobs().size(), 2);
    const core::GenerationJob stool = model->history().jobs().first();

    QTest::mouseClick(sidebar().scopeList()->viewport(), Qt::LeftButton, {},
                      sidebar().scopeList()->visualRect(sidebar().scopeList()->model()->index(0, 0)).center());
    auto* library = window->findChild<ui::library::LibraryView*>();
    ASSERT_TRUE(library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->isVisible() && library->gridModel().rowCount() == 2; }, 5000));
    EXPECT_EQ(title(), "All Models");
    // "2 models · 1.2 MB on disk": what the jobs folder holds, measured when the library shows.
    const auto onDisk = [](const QString& line) { return line.section(QStringLiteral(" \u00B7 "), -1); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return subtitle().endsWith(" on disk"); }, 10000)) << subtitle().toStdString();
    const QString sizeBefore = onDisk(subtitle());
    shoot("60-library");

    QTest::mouseClick(sidebar().searchField(), Qt::LeftButton);
    QTest::keyClicks(sidebar().searchField(), "stool");
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->gridModel().rowCount() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sidebarRows().size() == 1; }, 3000)) << sidebarRows().join(", ").toStdString();
    shoot("61-library-search");

    library->showJobMenu(stool, library->mapToGlobal(QPoint(60, 60)));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000));
    findAction(*menu, "Delete\u2026")->trigger();
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->deleteConfirmation() != nullptr; }, 3000));
    shootWidget(*library->deleteConfirmation(), "62-library-delete-question");
    QTest::mouseClick(library->deleteConfirmation()->findChild<QPushButton*>("confirmDelete"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->history().jobs().size() == 1; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(stool.jobFolderPath));
    sidebar().searchField()->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->gridModel().rowCount() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scopeCount(0) == "1"; }, 3000));
    // The figure on disk follows the delete.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return subtitle().startsWith("1 model \u00B7 ") && subtitle().endsWith(" on disk") && onDisk(subtitle()) != sizeBefore; },
        10000))
        << subtitle().toStdString() << " (before: " << sizeBefore.toStdString() << ")";
    shoot("63-library-after-delete");
}

TEST_F(Journeys, ACrashOfTheProgramIsOfferedAtTheNextStart)
{
    completeOnboarding();
    // An earlier version left a report one folder too deep; the program brings it up.
    QDir().mkpath(dataFolder + "/Sculptory/Crash Reports");
    QFile earlier(dataFolder + "/Sculptory/Crash Reports/Sculptory-earlier.ips");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("Process: Sculptory\nException Type: SIGSEGV\n");
    earlier.close();

    // The real program, killed by a fatal signal while it runs.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), QString::fromUtf8(qgetenv(name)));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SCULPTORY_STARTUP_PROBE", "1");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(buildPath(QStringLiteral("sculptory")), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray errors;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            errors += program.readAllStandardError();
            return errors.contains("first frame");
        },
        30000))
        << errors.toStdString();
    ::kill(pid_t(program.processId()), SIGSEGV);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

    const QDir reports(dataFolder + "/Crash Reports");
    EXPECT_TRUE(QFileInfo::exists(reports.filePath("Sculptory-earlier.ips"))) << "the earlier report came up a level";
    EXPECT_FALSE(QFileInfo::exists(dataFolder + "/Sculptory"));
    QStringList written = reports.entryList({"Sculptory-*.ips"}, QDir::Files);
    written.removeAll("Sculptory-earlier.ips");
    EXPECT_EQ(written.size(), 1) << "the crash left no report where the next start looks";

    // The next start offers to send it.
    launch();
    auto* offer = waitForAlert("crashOfferAlert", 30000);
    ASSERT_TRUE(offer) << "no crash report offered";
    shootWidget(*offer, "70-crash-offer");
    for (QAbstractButton* button : offer->buttons())
        if (button->text() == "Not Now")
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !offer || !offer->isVisible(); }, 5000));
}

TEST_F(Journeys, TheWindowAndTheLibrarySortAreRemembered)
{
    completeOnboarding();
    launch();
    window->resize(1180, 800);
    window->move(40, 30);
    QApplication::processEvents();
    model->setLibrarySort(app::AppModel::LibrarySort::name);
    const QRect placed = window->geometry();
    ASSERT_TRUE(quitWithCtrlQ());
    endProcess();

    launch();
    EXPECT_EQ(window->size(), placed.size());
    EXPECT_EQ(window->geometry().topLeft(), placed.topLeft());
    EXPECT_EQ(model->librarySort(), app::AppModel::LibrarySort::name);
    window->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(quitWithCtrlQ());
    endProcess();

    launch();
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
}

TEST_F(Journeys, TheWindowsKeysMenusAndWaysIn)
{
    completeOnboarding();
    launch();

    // Ctrl+, from the project window: Settings, whole on the screen.
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    QWidget* settings = waitForWindow("settingsWindow", 5000);
    ASSERT_TRUE(settings) << "Ctrl+, opened no Settings";
    EXPECT_TRUE(ui::WindowPlacement::isFullyOnScreen(*settings));
    shootWidget(*settings, "80-settings");
    settings->close();

    // Check for Updates… says how the check went.
    window->action(app::MenuAction::checkForUpdates)->trigger();
    QWidget* about = waitForWindow("aboutWindow", 5000);
    ASSERT_TRUE(about);
    auto* status = about->findChild<QLabel*>("updateStatus");
    ASSERT_TRUE(status);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->isVisible() && !status->text().isEmpty(); }, 5000));
    EXPECT_EQ(status->text(), "No update feed is set up.");
    shootWidget(*about, "81-about-update-check");
    about->close();

    // File › Open Image… (Ctrl+O) loads the chosen photo.
    const QString photo = makePhoto("pear.png", QColor(120, 170, 40));
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get(), 3000);
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    auto* panel = waitForWindow<QFileDialog>("openPanel", 5000);
    ASSERT_TRUE(panel) << "Ctrl+O opened no panel";
    panel->selectFile(photo);
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(waitForRoute(Stage::setup));
    EXPECT_EQ(model->generator().originalPath(), photo);

    // File › Open Project… offers Sculptory projects, nothing else.
    window->action(app::MenuAction::openProject)->trigger();
    panel = waitForWindow<QFileDialog>("openPanel", 5000);
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->nameFilters().size(), 1) << panel->nameFilters().join(" ; ").toStdString();
    EXPECT_TRUE(panel->nameFilters().first().contains("*.sculptory")) << panel->nameFilters().first().toStdString();
    EXPECT_FALSE(panel->nameFilters().first().contains("glb")) << panel->nameFilters().first().toStdString();
    static_cast<QDialog*>(panel)->reject();

    // A model file handed over by the file manager is imported.
    const QString box = temp.writeFile("models/box.glb", boxGlb());
    delegate->open({QUrl::fromLocalFile(box)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->history().jobs().size() == 1; }, 20000)) << "the model was not imported";
    EXPECT_TRUE(model->history().jobs().first().imported.value_or(false));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList rows = sidebarRows();
            return std::any_of(rows.begin(), rows.end(), [](const QString& row) { return row.startsWith("box | Imported \u00B7 "); });
        },
        10000))
        << sidebarRows().join(", ").toStdString();

    // A file of no kind Sculptory opens, handed over by a second start ("sculptory box.blend"),
    // is answered, not dropped.
    const QString printed = temp.writeFile("models/box.blend", "BLENDER");
    delegate->open({QUrl::fromLocalFile(printed)});
    QMessageBox* refused = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    refused = box;
            return refused != nullptr;
        },
        5000));
    EXPECT_EQ(refused->text(), "Sculptory can\u2019t open \u201Cbox.blend\u201D");
    shootWidget(*refused, "82-unknown-kind-refused");
    refused->accept();
}

TEST_F(Journeys, TheCloseButtonWorksWhileTheExportSheetIsOpen)
{
    X11Desktop desktop;
    if (!desktop.isConnected() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X server";
    completeOnboarding();
    launch();
    ASSERT_TRUE(generateFrom(makePhoto("cup.png"), Kind::finished));
    ASSERT_TRUE(waitForRoute(Stage::result));
    ASSERT_TRUE(QTest::qWaitFor([&] { return project().exportButton()->isVisible(); }, 5000));
    QTest::mouseClick(project().exportButton(), Qt::LeftButton);
    QWidget* sheet = waitForWindow("exportSheet", 10000);
    ASSERT_TRUE(sheet);
    shoot("90-export-sheet", false);
    desktop.requestClose(std::uint32_t(window->winId()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000))
        << "the close button did nothing while the sheet was open";
}

} // namespace
} // namespace sculptory::testing
