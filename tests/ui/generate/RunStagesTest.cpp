// A run from start to finish with the fake engine under the progress stage, and the failure
// stage after an engine runs out of memory, driven as a person would, with screenshots.

#include "GenerateFixture.h"

#include "generation/GenerationHistoryStore.h"
#include "ui/generate/CollapsedLog.h"
#include "ui/generate/FailureStageView.h"
#include "ui/generate/PointCloudPreview.h"
#include "ui/generate/ProgressStageView.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/ViewSlots.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace sculptory;
using namespace sculptory::testing;
using core::GenerationStage;
using ui::FailureStageView;
using ui::ProgressStageView;

namespace {

// Shared ground for the run tests: each view under test stands in a bare host window, while
// helpers read labels and find the stop question by object name. The model comes from the base
// fixture and must be made with makeModel before showProgress or showFailure, as both dereference
// it.
class RunStagesTest : public GenerateFixture {
protected:
    // Expects the window to be exposed rather than asserting it, because a fatal GoogleTest
    // assertion needs a function that returns void. The returned reference is good until host is
    // reset or replaced.
    ProgressStageView& showProgress()
    {
        host = std::make_unique<QWidget>();
        host->resize(980, 640);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        progress = new ProgressStageView(*model, host.get());
        layout->addWidget(progress);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *progress;
    }

    // The failure stage of `content` with its default links, in a window of its own, shown.
    FailureStageView* showFailure(const ui::FailureStageContent& content)
    {
        // A second call replaces host and deletes the view shown before, the progress stage
        // included. There is no wait for exposure here, so a caller can still attach a signal spy
        // before the event loop runs.
        host = std::make_unique<QWidget>();
        host->resize(980, 640);
        auto* layout = new QVBoxLayout(host.get());
        auto* failure = new FailureStageView(*model, catalogue({"stability-sf3d"}), content, {}, host.get());
        layout->addWidget(failure);
        host->show();
        return failure;
    }

    // Gives an empty string when no such label exists, so a comparison with the expected text
    // fails instead of crashing the test.
    QString labelText(QWidget& in, const QString& name) const
    {
        auto* label = in.findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }

    // The window's stop question, once it shows.
    QMessageBox* stopAlert() const
    {
        // The question may belong to any window, so all top-level widgets are searched for a
        // descendant of that name. The visibility check passes over a box that was answered but
        // not yet deleted. The result is null until the question shows, which is why callers poll.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = widget->findChild<QMessageBox*>("stopAlert"); box && box->isVisible())
                return box;
        return nullptr;
    }

    QPushButton* alertButton(QMessageBox* box, const QString& text) const
    {
        // Matches the exact visible text. The cast relies on QMessageBox making its standard
        // buttons as push buttons; null means that no button carries the text.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text)
                return static_cast<QPushButton*>(button);
        return nullptr;
    }

    // Owns the shown window and, through Qt parenting, the layout and the stage view in it.
    std::unique_ptr<QWidget> host;
    // Not owned: it points into host and dangles once host is reset or given another window.
    ProgressStageView* progress = nullptr;
};

} // namespace

// Drives one run through the real coordinator. Titles are gathered all the way through, and at
// each hold the test pauses, checks that the count stands still, resumes and only then releases
// the engine.
TEST_F(RunStagesTest, ARunFromStartToFinish)
{
    defaults.setValue("showLiveShapePreview", true);
    // The engine waits at each of the three moments looked at below until the test lets it go.
    const qint64 moments[] = {900, 4500, 8100};
    // The folder through which test and engine meet: a file named go-900 releases the hold at 900
    // points, and likewise for the others. It has to outlive the run.
    QTemporaryDir holds;
    // The hold list repeats the numbers in moments. Change both together, or the engine stops at a
    // count for which the test never writes a release file.
    makeModel({{"STAGE_TICKS", "5"}, {"STAGE_TICK", "0.35"}, {"STAGE_HOLD_AT", "900,4500,8100"},
               {"STAGE_HOLD_FOLDER", holds.path()}});
    ui::ProjectWindow window(*model);
    window.resize(900, 600);
    window.show();
    ProgressStageView& view = showProgress();
    EXPECT_EQ(view.title(), "Starting");
    startRun();

    // Each stage shows as it comes.
    QStringList titles;
    QTimer sampler;
    // Keeps each title once, in order of first appearance. The lambda refers to titles, which is
    // declared before the timer and so outlives it.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!titles.contains(view.title()))
            titles.append(view.title());
    });
    // Sampling every 40 ms catches stages that pass between the explicit waits. The wait
    // conditions below sample too, so a title is also noted whenever they are evaluated.
    sampler.start(40);
    auto* pause = view.findChild<QAbstractButton*>("pauseResume");
    ASSERT_TRUE(pause);
    EXPECT_TRUE(pause->isVisible()) << "the engine runner can pause";

    // The point preview grows; three moments are held (the engine paused) and shot.
    int shot = 0;
    for (const qint64 atLeast : moments) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!titles.contains(view.title()))
                    titles.append(view.title());
                // There may be no preview yet, so the pointer is tested before its count. The
                // comparison is "at least", as points can arrive in batches that step over the
                // exact number.
                return view.pointPreview() && view.pointPreview()->pointCount() >= atLeast;
            },
            120000))
            << "points " << atLeast;
        QTest::mouseClick(pause, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().isPaused(); }, 5000));
        QTest::qWait(700); // what the engine reported before it froze is shown
        EXPECT_EQ(view.title(), "Paused");
        EXPECT_EQ(view.subtitle(), "Resume when you are ready");
        EXPECT_EQ(pause->text(), "Resume");
        EXPECT_TRUE(view.showsPointPreview());
        EXPECT_TRUE(view.previewLabel()->startsWith("Shape preview \u00B7 "));
        EXPECT_EQ(view.caption(), "Preview updates as the shape forms. Drag to orbit.");
        const qint64 held = view.pointPreview()->pointCount();
        // Compares the count across 400 ms of running event loop; a point update still arriving
        // during the pause would change it.
        QTest::qWait(400);
        EXPECT_EQ(view.pointPreview()->pointCount(), held) << "a paused engine writes nothing";
        ++shot;
        inBothAppearances([&](bool) { saveViewScreenshot(*host, "generate", QString("progress-points-%1").arg(shot)); });
        QTest::mouseClick(pause, Qt::LeftButton);
        // The button's text returning to "Pause" shows that the view has taken in the resume. The
        // release file is written after that, so the engine does not move on while still paused.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pause->text() == "Pause"; }, 5000));
        // Opening for writing is enough to create the file; it stays empty and is closed at the
        // end of the iteration.
        QFile go(holds.filePath(QStringLiteral("go-%1").arg(atLeast)));
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }

    // The collapsed log shows the newest line; opened, the last eight.
    ui::CollapsedLog* log = view.log();
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->isOpen());
    // Polled for up to two seconds, since the header may trail the coordinator's newest line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->headerLine() == model->coordinator().logLines().last(); }, 2000));
    EXPECT_FALSE(log->copyButtonShown());
    QTest::mouseClick(log->findChild<QAbstractButton*>("logToggle"), Qt::LeftButton);
    EXPECT_TRUE(log->isOpen());
    EXPECT_LE(log->shownLines().size(), 8);
    inBothAppearances([&](bool) { saveViewScreenshot(*host, "generate", "progress-log-open"); });
    QTest::mouseClick(log->findChild<QAbstractButton*>("logCopy"), Qt::LeftButton);
    // Copying takes everything in lines(), not just the at most eight lines on screen.
    EXPECT_EQ(QApplication::clipboard()->text(), log->lines().join('\n'));
    QTest::mouseClick(log->findChild<QAbstractButton*>("showFullLog"), Qt::LeftButton);
    EXPECT_TRUE(model->showLogConsole());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!titles.contains(view.title()))
                titles.append(view.title());
            return model->coordinator().phase().kind == generation::GenerationPhase::Kind::finished;
        },
        120000));
    // Checks presence only: the list also holds titles such as "Paused", and the order is not
    // compared.
    for (const char* stage : {"Loading the engine", "Building shape", "Refining shape", "Painting texture", "Finishing"})
        EXPECT_TRUE(titles.contains(stage)) << stage << " in " << titles.join(", ").toStdString();
    EXPECT_TRUE(model->history().jobs().first().status == core::JobStatus::completed);
}

// Cancel must ask before it stops anything. The test answers the question both ways, clicks once
// more after the run has ended, and then builds the stage for a stopped run by hand.
TEST_F(RunStagesTest, CancelAsksThroughTheWindow)
{
    makeModel({{"STAGE_TICKS", "40"}, {"STAGE_TICK", "0.1"}});
    ui::ProjectWindow window(*model);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProgressStageView& view = showProgress();
    startRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().currentStage().has_value(); }, 10000));
    auto* progressBar = view.findChild<QProgressBar*>("runProgress");
    // Both halves are needed: a new QProgressBar already has a maximum of 100 but no positive
    // value, and a busy bar has a maximum of 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progressBar->maximum() == 100 && progressBar->value() > 0; }, 10000))
        << "a determinate bar once the engine reports progress";
    // metaLine() returns ordinary spaces while the label below holds no-break spaces inside each
    // part, so the two texts cannot be compared with each other directly.
    EXPECT_TRUE(view.metaLine(*model->coordinator().currentJob()).endsWith("seed 1234"));
    // Shown with each part's words held together, so that a narrow column breaks it at a dot.
    EXPECT_EQ(labelText(view, "metaLine"), "TRELLIS.2\u00A04B \u00B7 Balanced \u00B7 seed\u00A01234");
    inBothAppearances([&](bool) { saveViewScreenshot(*host, "generate", "progress-running"); });

    auto* cancel = view.findChild<QAbstractButton*>("cancelRun");
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QMessageBox* alert = nullptr;
    // The condition stores the box it finds, so alert is set when the wait succeeds. The second
    // question below overwrites it; the first box must not be used after its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = stopAlert()) != nullptr; }, 5000));
    EXPECT_EQ(alert->text(), "Stop generating \u201CVase\u201D?");
    ASSERT_TRUE(alertButton(alert, "Keep Generating"));
    QTest::mouseClick(alertButton(alert, "Keep Generating"), Qt::LeftButton);
    // Gives a wrongly started stop time to show before the run is checked to be still going.
    QTest::qWait(200);
    EXPECT_TRUE(model->coordinator().phase().isGenerating()) << "kept going";

    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = stopAlert()) != nullptr; }, 5000));
    ASSERT_TRUE(alertButton(alert, "Stop"));
    QTest::mouseClick(alertButton(alert, "Stop"), Qt::LeftButton);
    // Stopping is not immediate, as the engine has to end first, so the cancelled phase is
    // awaited.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->coordinator().phase().kind == generation::GenerationPhase::Kind::cancelled; }, 15000));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_FALSE(model->stopConfirmationPending()) << "no question once nothing runs";

    // The editor shows the stopped run.
    ui::FailureStageContent content;
    content.job = model->coordinator().currentJob();
    content.failed = false;
    content.message = "No output was produced. The partial job folder stays in your workspace.";
    int retried = 0;
    // Only retry is given. With edit left unset Try Again becomes the filled button; the
    // out-of-memory test sets edit and expects the opposite.
    content.retry = [&] { ++retried; };
    // Replacing host deletes the progress stage, so view, cancel and progressBar must not be
    // touched from here on.
    host = std::make_unique<QWidget>();
    host->resize(980, 640);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stopped = new FailureStageView(*model, catalogue({"stability-sf3d"}), content, {}, host.get());
    layout->addWidget(stopped);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    EXPECT_EQ(stopped->title(), "Generation stopped");
    EXPECT_FALSE(stopped->lighterEngine()) << "a stop is never a memory failure";
    // A stop lists no reached stages, even though this job was run by the coordinator.
    EXPECT_FALSE(stopped->findChild<QWidget*>("stagesReached"));
    auto* tryAgain = stopped->findChild<QAbstractButton*>("tryAgain");
    ASSERT_TRUE(tryAgain);
    EXPECT_TRUE(tryAgain->property("primary").toBool()) << "Try Again is filled without Edit and Retry";
    inBothAppearances([&](bool) { saveViewScreenshot(*host, "generate", "failure-stopped"); });
    QTest::mouseClick(stopped->findChild<QAbstractButton*>("tryAgain"), Qt::LeftButton);
    EXPECT_EQ(retried, 1);
}

// Lets a run fail for lack of memory, then feeds the coordinator's job and message into a failure
// stage whose callbacks and links only count or record. The last click goes through the real model
// instead.
TEST_F(RunStagesTest, AnEngineOutOfMemoryShowsTheFailureStageAndItsWaysForward)
{
    makeModel({{"STAGE_TICKS", "2"}, {"STAGE_TICK", "0.05"}, {"STAGE_FAIL", "memory"}});
    ProgressStageView& view = showProgress();
    startRun();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->coordinator().phase().kind == generation::GenerationPhase::Kind::failed; }, 20000));
    // The failure stage below derives its texts from this value: bakingTextures reads "Stopped
    // while painting texture", and the three stages before it are listed as reached.
    EXPECT_EQ(model->coordinator().failedStage(), GenerationStage::bakingTextures);
    static_cast<void>(view);
    // Deletes the progress stage, which leaves view dangling; the failure stage gets a new host.
    host.reset();

    int edits = 0, retries = 0, fallbacks = 0, logsOpened = 0;
    QUrl reported;
    ui::FailureStageContent content;
    content.job = model->coordinator().currentJob();
    content.failed = true;
    content.message = model->coordinator().phase().message;
    content.edit = [&] { ++edits; };
    content.retry = [&] { ++retries; };
    content.fallback = [&] { ++fallbacks; };
    FailureStageView::Links links;
    // Recorders stand in for the default links, so the clicks can be counted without opening a
    // folder or a browser.
    links.openLogsFolder = [&] { ++logsOpened; };
    links.reportIssue = [&](const QUrl& page) { reported = page; };
    host = std::make_unique<QWidget>();
    host->resize(980, 700);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // stability-sf3d is listed ahead of stability-triposr, so choosing the first other engine
    // instead of the one with the smallest need would fail the check on lighter.
    auto* failure = new FailureStageView(*model, catalogue({"microsoft-trellis2-4b", "stability-sf3d", "stability-triposr"}),
                                         content, links, host.get());
    layout->addWidget(failure);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    QApplication::processEvents();

    EXPECT_EQ(failure->title(), "Stopped while painting texture");
    EXPECT_EQ(labelText(*failure, "failureTitle"), "Stopped while painting texture");
    QStringList reached;
    // findChildren follows the order of the child objects, so the comparison checks the order of
    // the stages as well as their names.
    for (auto* row : failure->findChildren<QLabel*>("reachedStageRow"))
        reached.append(row->text());
    EXPECT_EQ(reached, QStringList({"Loading the engine", "Building shape", "Refining shape"}));
    EXPECT_EQ(failure->findChild<QLabel*>("failedStageRow")->text(), "Painting texture");
    EXPECT_FALSE(failure->logLines().isEmpty()) << "the coordinator's lines of this job";
    const auto lighter = failure->lighterEngine();
    ASSERT_TRUE(lighter);
    EXPECT_EQ(lighter->id, "stability-triposr") << "the ready engine needing the least";
    auto* startOver = failure->findChild<QAbstractButton*>("startOverLighter");
    ASSERT_TRUE(startOver);
    EXPECT_TRUE(failure->findChild<QAbstractButton*>("editAndRetry")->property("primary").toBool());
    EXPECT_FALSE(failure->findChild<QAbstractButton*>("tryAgain")->property("primary").toBool());
    inBothAppearances([&](bool) { saveViewScreenshot(*host, "generate", "failure-memory"); });

    // Each way forward leads where it says.
    QTest::mouseClick(failure->findChild<QAbstractButton*>("editAndRetry"), Qt::LeftButton);
    QTest::mouseClick(failure->findChild<QAbstractButton*>("tryAgain"), Qt::LeftButton);
    QTest::mouseClick(failure->findChild<QAbstractButton*>("fallbackEngine"), Qt::LeftButton);
    QTest::mouseClick(failure->findChild<QAbstractButton*>("openLogsFolder"), Qt::LeftButton);
    QTest::mouseClick(failure->findChild<QAbstractButton*>("reportIssue"), Qt::LeftButton);
    // Exact counts, taken after all five clicks, reveal a button joined to another one's callback
    // or connected twice.
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(fallbacks, 1);
    EXPECT_EQ(logsOpened, 1);
    EXPECT_TRUE(reported.toString().endsWith("/report/sculptory")) << reported.toString().toStdString();

    // "Start over with" brings the job's photo back, selects the lighter engine and starts:
    // the first run of that engine asks for its licence terms first.
    QTest::mouseClick(failure->findChild<QAbstractButton*>("startOverLighter"), Qt::LeftButton);
    EXPECT_EQ(model->settings().selectedGeneratorID(), "stability-triposr");
    EXPECT_TRUE(model->generator().originalImage());
    // The start may halt at the licence terms, the memory question or the subject preview, or be
    // preparing or generating already. Each of these states shows that the start was taken up.
    EXPECT_TRUE(model->generator().licenseAgreementRequest() || model->coordinator().phase().isGenerating()
                || model->generator().memoryConfirmation() || model->generator().subjectPreview()
                || model->generator().isPreparingSubject());
}

// A job opened from the history: no stages (not the coordinator's), the last 40 non-empty
// lines of its logs.txt; a job whose photo is gone cannot start over.
TEST_F(RunStagesTest, AFailedJobFromTheHistory)
{
    makeModel();
    core::GenerationJob job;
    job.id = "old";
    job.name = "Old";
    job.status = core::JobStatus::failed;
    job.generatorID = "microsoft-trellis2-4b";
    job.errorMessage = "The process was killed (out of memory).";
    job.jobFolderPath = temp.makeDir("jobs/old");
    // This file is never written; the attempt to start over at the end depends on it being absent.
    job.inputImagePath = temp.filePath("gone.png");
    QByteArray log;
    QStringList written;
    for (int i = 1; i <= 100; ++i) {
        log += "line " + QByteArray::number(i) + "\n";
        written.append(QString("line %1").arg(i));
        if (i % 10 == 5) {
            log += "   \n\n";
            written.append("   ");
        }
    }
    temp.writeFile("jobs/old/logs.txt", log);

    ui::FailureStageContent content;
    content.job = job;
    content.failed = true;
    content.message = *job.errorMessage;
    FailureStageView* failure = showFailure(content);
    // The spy is attached after the view is shown but before the event loop turns again. This
    // works as long as the view reports the loaded log through the loop and not from within its
    // constructor.
    QSignalSpy loaded(failure, &FailureStageView::fileLogLoaded);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(failure->title(), "Generation didn't finish");
    EXPECT_FALSE(failure->findChild<QWidget*>("stagesReached"));
    const QStringList lines = failure->logLines();
    EXPECT_EQ(lines, written.mid(written.size() - 40)) << "the last 40 non-empty lines; spaces count";
    EXPECT_TRUE(lines.contains("   "));
    QApplication::processEvents();
    inBothAppearances([&](bool) { saveViewScreenshot(*host, "generate", "failure-history"); });

    const QString before = model->settings().selectedGeneratorID();
    // Called directly instead of through a button, so the check does not depend on whether the
    // stage offers one for this job.
    failure->startOverLighter();
    EXPECT_EQ(model->settings().selectedGeneratorID(), before) << "nothing changes when the photo cannot be read";
    EXPECT_TRUE(model->generator().presentedError());
    EXPECT_FALSE(model->coordinator().phase().isGenerating());
}

namespace {

// Receives the links handed to the desktop's browser.
class BrowserRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // setUrlHandler calls this by the name "open" through Qt's meta-object system, so it must stay
    // a slot taking one QUrl. Q_OBJECT inside a .cpp file is also why the .moc include closes the
    // file.
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

// "Report This Issue…" shows the maker's issue page in the in-app browser sheet, titled
// "Report an Issue"; where no web view can start, the page opens in the desktop's browser.
TEST_F(RunStagesTest, ReportThisIssueOpensTheBrowserSheet)
{
    makeModel();
    // A copy, since viewSlots() hands out a reference to state shared with other tests.
    const ui::ViewSlots saved = ui::viewSlots();
    QString sheetTitle;
    QUrl sheetPage;
    bool webViewStarts = true;
    ui::viewSlots().browserSheet = [&](app::AppModel&, const QString& title, const QUrl& url, QWidget* window) -> QDialog* {
        // Null is how the slot says that no web view can start; the stage must then turn to the
        // desktop's browser.
        if (!webViewStarts)
            return nullptr;
        sheetTitle = title;
        sheetPage = url;
        // The window as parent lets host find the sheet. The slot sets neither the object name nor
        // the modality and does not show the dialog, so the checks below test what the stage does
        // with it.
        auto* sheet = new QDialog(window);
        sheet->setWindowTitle(title);
        return sheet;
    };
    BrowserRecorder browser;
    // Catches https links only, so the report page has to use that scheme to be recorded.
    QDesktopServices::setUrlHandler("https", &browser, "open");

    ui::FailureStageContent content;
    content.failed = true;
    content.message = "The engine stopped.";
    FailureStageView* failure = showFailure(content);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));

    QTest::mouseClick(failure->findChild<QAbstractButton*>("reportIssue"), Qt::LeftButton);
    auto* sheet = host->findChild<QDialog*>("reportIssueSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheetTitle, "Report an Issue");
    EXPECT_EQ(sheetPage, failure->reportPage());
    EXPECT_TRUE(browser.opened.isEmpty());
    // A window-modal dialog blocks its parent window, so it is closed before the button there is
    // clicked again.
    sheet->close();

    webViewStarts = false;
    QTest::mouseClick(failure->findChild<QAbstractButton*>("reportIssue"), Qt::LeftButton);
    // Comparing the whole list also proves that the page was opened just once.
    EXPECT_EQ(browser.opened, QList<QUrl>{failure->reportPage()});

    // The handler points to browser, a local object, so it is taken out while that still exists.
    QDesktopServices::unsetUrlHandler("https");
    // The replaced slot refers to this test's local variables and must not stay behind after them.
    ui::viewSlots() = saved;
}

#include "RunStagesTest.moc"
