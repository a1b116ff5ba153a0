// Journeys where the program must behave as a person expects at the edges of its life and of a
// job's: quitting while a run is starting, a photo opened at launch, a crop taken back with
// Ctrl+Z, a job's logs exported from the library, a job deleted from the Activity window.
// Screenshots under build/test-output/ui/journeys/.

#include "JourneyFixture.h"

#include "generation/GenerationPhase.h"
#include "mesh/CropBox.h"
#include "support/LongWorkHold.h"
#include "ui/editor/ReadyView.h"
#include "ui/inspector/ResultState.h"
#include "ui/library/LibraryGridModel.h"
#include "ui/library/LibraryView.h"
#include "ui/result/ModelStage.h"
#include "ui/result/ResultView.h"
#include "viewer/CropBar.h"
#include "viewer/CropSession.h"

#include <QDirIterator>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>

namespace sculptory::testing {
namespace {

using Kind = generation::GenerationPhase::Kind;
using Stage = ui::editor::EditorRoute::Stage;

class Edges : public JourneyFixture {
protected:
    bool waitForRoute(Stage stage, int ms = 20000)
    {
        const bool shown = QTest::qWaitFor([&] { return editorView() && editorView()->currentRoute().stage == stage; }, ms);
        QTest::qWait(50);
        QApplication::processEvents();
        return shown;
    }

    std::optional<core::GenerationJob> jobNamed(const QString& name) const
    {
        for (const auto& job : model->history().jobs())
            if (job.name == name)
                return job;
        return std::nullopt;
    }

    // Presses the button named `button` of the alert `name` once it shows; returns its text.
    static void answerAlertLater(const QString& name, const QString& button, QString* text)
    {
        QTimer::singleShot(0, [=] {
            auto* box = waitForWindow<QMessageBox>(name, 10000);
            if (!box)
                return;
            *text = box->text() + "\n" + box->informativeText();
            for (QAbstractButton* candidate : box->buttons())
                if (candidate->text() == button)
                    candidate->click();
        });
    }
};

TEST_F(Edges, QuittingWhileARunIsStartingAsksThenWaitsWithTheWindowShowingWhy)
{
    completeOnboarding();
    launch();
    dropOnEditor({makePhoto("blue jug.png")});
    ASSERT_TRUE(waitForRoute(Stage::setup, 60000));
    const QString name = model->generator().imageName();

    // Ctrl+Q the moment the run starts: it shows "Starting…" and the history holds no job for
    // it yet. Its photos are being written until the test lets them: the hold begins as the
    // run does, before the run hands their write to the pool.
    QString question;
    QString stageWhenQuitting;
    bool historyHadTheJob = true;
    std::optional<LongWorkHold> photosBeingWritten;
    QObject watching;
    QObject::connect(&model->coordinator(), &generation::GenerationCoordinator::phaseChanged, &watching, [&] {
        if (!model->coordinator().phase().isGenerating())
            return;
        QObject::disconnect(&model->coordinator(), nullptr, &watching, nullptr);
        photosBeingWritten.emplace();
        QTimer::singleShot(0, &watching, [&] {
            stageWhenQuitting = model->coordinator().stageMessage();
            historyHadTheJob = jobNamed(name).has_value();
            // The key goes to the window in front, as a person's would: the sheets that asked
            // before the run may have taken the focus with them.
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
            answerAlertLater("quitPrompt", "Quit", &question);
            QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        });
    });
    auto* ready = qobject_cast<ui::editor::ReadyView*>(editorView()->stageView());
    ASSERT_TRUE(ready);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready->generateButton()->isEnabled(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->coordinator().engineMoveHold(); }, 60000));
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    QTest::mouseClick(ready->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->objectName() == QLatin1String("memory"))
                    if (auto* go = widget->findChild<QPushButton*>("acceptButton"))
                        QTest::mouseClick(go, Qt::LeftButton);
                if (widget->isVisible() && widget->objectName() == QLatin1String("subjectPreview"))
                    if (auto* go = widget->findChild<QPushButton*>("generateButton"))
                        QTest::mouseClick(go, Qt::LeftButton);
            }
            return !question.isEmpty();
        },
        60000));
    EXPECT_EQ(stageWhenQuitting, "Starting…");
    EXPECT_FALSE(historyHadTheJob) << "the run had not begun";

    // It asks, as it does for a run under way: the run would be lost.
    EXPECT_TRUE(question.contains("Quit and stop 1 job?")) << question.toStdString();
    EXPECT_TRUE(question.contains("\u201C" + name + "\u201D is still generating")) << question.toStdString();

    // The answer returns at once: the window stays, saying why, while the run is put back and
    // the files are written off its thread; then it closes.
    auto* progress = window->findChild<QDialog*>("quitProgress");
    ASSERT_TRUE(progress);
    auto* message = progress->findChild<QLabel*>("quitProgressMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "Stopping \u201C" + name + "\u201D and saving its files. Sculptory quits as soon as that is done.");
    EXPECT_FALSE(model->coordinator().phase().isGenerating());
    EXPECT_TRUE(window->isVisible() && progress->isVisible()) << "the photos are still being written";
    EXPECT_FALSE(QDirIterator(workspace + "/Jobs", QDir::Files, QDirIterator::Subdirectories).hasNext())
        << "no photo of the run is written before the test lets it";
    photosBeingWritten.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 60000)) << "the window closes once the work is done";
    shootWidget(*progress, "e01-quit-progress");
    // The half-made job folder went with the run; the request waits at the head of the queue.
    EXPECT_TRUE(QDir(workspace + "/Jobs").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    ASSERT_EQ(model->coordinator().queue().size(), 1);
    EXPECT_EQ(model->coordinator().queue().first().name, name);
    EXPECT_FALSE(jobNamed(name));
    endProcess();

    // The next start runs it from the beginning.
    launch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return jobNamed(name) && jobNamed(name)->status == core::JobStatus::completed; }, 60000));
}

TEST_F(Edges, PhotosOpenedAtLaunchOpenTheEditorEvenWhenTheLibraryHoldsJobs)
{
    completeOnboarding();
    launch();
    dropOnEditor({makePhoto("kettle.png")});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    ASSERT_TRUE(pressGenerateAndAnswer());
    ASSERT_TRUE(waitForPhase(Kind::finished));
    ASSERT_TRUE(quitWithCtrlQ());
    endProcess();
    // Without anything opened, a start with a job in the history shows the library.
    launch();
    EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::library);
    ASSERT_TRUE(quitWithCtrlQ());
    endProcess();

    // One photo handed over by the file manager: the editor with that photo.
    struct Case {
        const char* name;
        int photos;
        const char* sheet; // the sheet the editor asks with, if any
    };
    for (const Case& c : {Case{"one photo", 1, nullptr}, Case{"eight photos", 8, "multiDropChooser"}}) {
        SCOPED_TRACE(c.name);
        QStringList photos;
        for (int i = 0; i < c.photos; ++i)
            photos << makePhoto(QStringLiteral("mug %1.png").arg(i + 1), QColor(30 * i, 120, 200 - 20 * i));
        launch(photos);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->activeScreen() == app::AppModel::MainScreen::editor; }, 3000));
        QTest::qWait(300); // the library's answer has come and gone
        EXPECT_EQ(model->activeScreen(), app::AppModel::MainScreen::editor);
        EXPECT_FALSE(project().libraryView() && project().libraryView()->isVisible());
        if (c.sheet) {
            QWidget* sheet = waitForWindow(c.sheet, 10000);
            ASSERT_TRUE(sheet);
            EXPECT_EQ(sheet->windowTitle(), "8 images dropped");
            EXPECT_EQ(sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr, window.get());
            shoot("e10-eight-photos-at-launch");
            sheet->close();
        } else {
            ASSERT_TRUE(waitForRoute(Stage::setup));
            EXPECT_TRUE(model->generator().imageName().startsWith("mug")) << model->generator().imageName().toStdString();
            shoot("e11-photo-at-launch");
        }
        ASSERT_TRUE(quitWithCtrlQ());
        endProcess();
    }
}

TEST_F(Edges, ACropIsTakenBackWithCtrlZ)
{
    completeOnboarding();
    launch();
    dropOnEditor({makePhoto("crate.png", QColor(160, 110, 60))});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    ASSERT_TRUE(pressGenerateAndAnswer());
    ASSERT_TRUE(waitForPhase(Kind::finished));
    ASSERT_TRUE(waitForRoute(Stage::result));
    ui::ResultView* result = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (result = window->findChild<ui::ResultView*>()) && result->isVisible()
                                                 && result->modelStage(); }, 10000));

    // Crop mode, the top of the box taken off, then the crop bar's Crop.
    result->cropSession().setActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !result->cropSession().centroids().empty(); }, 10000));
    mesh::CropBox box = mesh::CropBox::full();
    box.max.setY(0.8f);
    result->state().setCropBox(box);
    QTest::mouseClick(result->modelStage()->cropBar()->cropButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->state().previewOverride().has_value(); }, 20000));
    const QString version = *result->state().previewOverride();
    const QString versionFolder = QFileInfo(version).absolutePath();
    ASSERT_TRUE(QFileInfo::exists(version));
    shoot("e20-cropped");

    // The Edit menu names the step; Ctrl+Z takes it back: the version goes and the model shows
    // again. A second Ctrl+Z finds nothing more to undo.
    QMenu* edit = nullptr;
    for (QAction* item : window->menuBar()->actions())
        if (item->text() == "&Edit")
            edit = item->menu();
    ASSERT_TRUE(edit);
    emit edit->aboutToShow();
    QAction* undo = window->findChild<QAction*>("undoAction");
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->text(), "Undo Crop");
    EXPECT_TRUE(undo->isEnabled());
    emit edit->aboutToHide();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !result->state().previewOverride().has_value(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(versionFolder));
    emit edit->aboutToShow();
    EXPECT_EQ(undo->text(), "Undo");
    EXPECT_FALSE(undo->isEnabled());
    emit edit->aboutToHide();
    shoot("e21-crop-undone");
}

TEST_F(Edges, ExportLogsFromTheLibraryWritesTheArchiveAndShowsIt)
{
    completeOnboarding();
    launch();
    dropOnEditor({makePhoto("lamp.png", QColor(200, 180, 40))});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    ASSERT_TRUE(pressGenerateAndAnswer());
    ASSERT_TRUE(waitForPhase(Kind::finished));
    const core::GenerationJob lamp = model->history().jobs().first();

    model->setActiveScreen(app::AppModel::MainScreen::library);
    auto* library = window->findChild<ui::library::LibraryView*>();
    ASSERT_TRUE(library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->isVisible() && library->gridModel().rowCount() == 1; }, 5000));
    const QString zip = temp.makeDir("saved") + "/Sculptory logs " + lamp.name + ".zip";
    QString proposed;
    QStringList shown;
    library->chooseSaveFile = [&](const QString&, const QString& name, const QString&) {
        proposed = name;
        return zip;
    };
    library->reveal = [&](const QString& path) { shown << path; };
    library->showJobMenu(lamp, library->mapToGlobal(QPoint(60, 60)));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000));
    findAction(*menu, "Export Logs\u2026")->trigger();
    menu->close();
    EXPECT_EQ(proposed, "Sculptory logs " + lamp.name + ".zip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown == QStringList{zip}; }, 10000)) << shown.join(", ").toStdString();
    QProcess unzip;
    unzip.start("unzip", {"-Z1", zip});
    ASSERT_TRUE(unzip.waitForFinished(20000));
    const QStringList entries = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(entries.contains("diagnostics.txt")) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains("config.json")) << entries.join(", ").toStdString();
}

TEST_F(Edges, AJobDeletedFromTheActivityWindowLeavesTheMainWindow)
{
    completeOnboarding();
    launch();
    dropOnEditor({makePhoto("stool.png", QColor(60, 140, 90))});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    ASSERT_TRUE(pressGenerateAndAnswer());
    ASSERT_TRUE(waitForPhase(Kind::finished));
    ASSERT_TRUE(waitForRoute(Stage::result));
    const core::GenerationJob stool = model->history().jobs().first();
    ASSERT_EQ(title(), stool.name);

    window->openActivityWindow();
    QWidget* activity = window->activityWindow();
    ASSERT_TRUE(activity && QTest::qWaitForWindowExposed(activity));
    QWidget* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = activity->findChild<QWidget*>("finishedRow")) && row->isVisible(); }, 5000));
    emit row->customContextMenuRequested(QPoint(20, 10));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = activity->findChild<QMenu*>("finishedMenu")) && menu->isVisible(); }, 3000));
    // The "&" is shown as written, so the item's text doubles it.
    QAction* remove = findAction(*menu, "Delete Generation && Files\u2026");
    ASSERT_TRUE(remove);
    remove->trigger();
    menu->close();
    QMessageBox* confirm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (confirm = activity->findChild<QMessageBox*>("deleteConfirmation")) && confirm->isVisible(); }, 3000));
    for (QAbstractButton* button : confirm->buttons())
        if (button->text() == "Delete generation and files")
            button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->history().jobs().isEmpty(); }, 5000));
    // The folder goes off the GUI thread, after the record.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(stool.jobFolderPath); }, 10000))
        << QDir(stool.jobFolderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();

    // The main window no longer shows the deleted job, nor offers to run it again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return title() != stool.name; }, 3000)) << title().toStdString();
    EXPECT_FALSE(model->coordinator().currentJob().has_value());
    EXPECT_FALSE(model->coordinator().viewedJob().has_value());
    EXPECT_FALSE(sidebarRows().join(",").contains(stool.name)) << sidebarRows().join(", ").toStdString();
    activity->close();
    shoot("e30-deleted-from-activity");
}

} // namespace
} // namespace sculptory::testing
