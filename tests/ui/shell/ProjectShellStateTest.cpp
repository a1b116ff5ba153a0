/*
 * Checks the path from the program's state to what its shell shows. An input snapshot is reduced
 * to one display, and that display decides the sidebar's selection and the three project stages.
 * Separately, a sidebar source is turned into ordered rows, whose subtitles may depend on the
 * current time, and a list model takes such rows and reports the difference to its views. Apart
 * from the list model, the tests call static functions with hand-built values, so no window is
 * needed.
 */
#include "ui/shell/ProjectShellState.h"
#include "ui/shell/SidebarListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sculptory::ui;
using sculptory::core::GenerationJob;
using sculptory::core::JobStatus;
using sculptory::core::MeshStats;
using Input = ProjectShellInput;

namespace {

Input::JobRef job(const QString& id, JobStatus status, bool imported = false)
{
    return {id, status, imported};
}

// The job is created now, so a completed one reads "Today" unless the test moves createdAt.
GenerationJob sourceJob(const QString& id, const QString& name, JobStatus status, bool imported = false,
                        std::optional<std::int64_t> triangles = std::nullopt)
{
    GenerationJob job;
    job.id = id;
    job.name = name;
    job.status = status;
    if (imported)
        job.imported = true;
    job.createdAt = QDateTime::currentDateTime();
    // Without a triangle count the mesh stats stay unset, and the subtitle then has the day alone
    // instead of a count of zero.
    if (triangles)
        job.meshStats = MeshStats{*triangles, 2048, 1000};
    return job;
}

} // namespace

// Each input sets two or more competing facts, or leaves out the job a phase would need, so the
// table fixes the precedence: the library screen, then the viewed job, then the phase. The
// composer replaces a run in progress but not a failure.
TEST(ProjectShell, DisplayFollowsScreenViewedJobThenPhase)
{
    struct Case {
        const char* name;
        Input input;
        ProjectDisplay expected;
    };
    // The phase and the viewed job would each give another display; the library screen has to beat
    // both.
    Input library;
    library.screen = Input::Screen::library;
    library.scope = LibraryScope::drafts;
    library.phase = Input::Phase::generating;
    library.viewedJob = job("a", JobStatus::completed);

    Input viewedDuringRun;
    viewedDuringRun.phase = Input::Phase::generating;
    viewedDuringRun.currentJob = job("run", JobStatus::running);
    viewedDuringRun.viewedJob = job("done", JobStatus::completed, true);

    // No run is going on here, so a viewed job still marked running is shown as stopped, with the
    // failure flag off.
    Input viewedRunning;
    viewedRunning.viewedJob = job("v", JobStatus::running);

    Input failedWithComposer;
    failedWithComposer.phase = Input::Phase::failed;
    failedWithComposer.composerActive = true;
    failedWithComposer.currentJob = job("f", JobStatus::failed);

    // With no job to show, a finished phase falls back to the empty display.
    Input finishedNoJob;
    finishedNoJob.phase = Input::Phase::finished;

    Input generatingComposer;
    generatingComposer.phase = Input::Phase::generating;
    generatingComposer.composerActive = true;

    Input generatingNoJob;
    generatingNoJob.phase = Input::Phase::generating;

    // The photo alone brings up the composer, without composerActive being set.
    Input idleImage;
    idleImage.hasImage = true;

    Input cancelled;
    cancelled.phase = Input::Phase::cancelled;

    const Case cases[] = {
        {"library wins", library, ProjectDisplay::library(LibraryScope::drafts)},
        {"viewed job wins over a run", viewedDuringRun, ProjectDisplay::finished("done", true)},
        {"viewed running job is a stop", viewedRunning, ProjectDisplay::stopped(QString("v"), false)},
        {"failed ignores composer", failedWithComposer, ProjectDisplay::stopped(QString("f"), true)},
        {"finished without a job", finishedNoJob, ProjectDisplay::empty()},
        {"composer over a run", generatingComposer, ProjectDisplay::composer()},
        {"run without a job", generatingNoJob, ProjectDisplay::running(std::nullopt)},
        {"idle with a photo", idleImage, ProjectDisplay::composer()},
        {"idle", Input{}, ProjectDisplay::empty()},
        {"cancelled without a job", cancelled, ProjectDisplay::stopped(std::nullopt, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProjectShell::display(c.input), c.expected);
    }
}

TEST(ProjectShell, SelectionAndStagesPerDisplay)
{
    EXPECT_EQ(ProjectShell::selection(ProjectDisplay::empty()), SidebarSelection::composer());
    // A run that has no job yet selects nothing in the sidebar, unlike the empty display, which
    // selects the composer row.
    EXPECT_EQ(ProjectShell::selection(ProjectDisplay::running(std::nullopt)), std::nullopt);
    EXPECT_EQ(ProjectShell::selection(ProjectDisplay::stopped(QString("j"), true)), SidebarSelection::job("j"));
    EXPECT_EQ(ProjectShell::selection(ProjectDisplay::library(LibraryScope::imported)),
              SidebarSelection::library(LibraryScope::imported));

    // The library and an imported model have no stages at all, so the result is an empty optional.
    // The cases below dereference theirs directly because their displays always have stages.
    EXPECT_FALSE(ProjectShell::stages(ProjectDisplay::library(LibraryScope::all), ProjectStage::model));
    EXPECT_FALSE(ProjectShell::stages(ProjectDisplay::finished("j", true), ProjectStage::model));

    // The stage passed in decides which item is marked for a finished job: generate here, so its
    // first flag is set and the model's is not.
    const auto finished = *ProjectShell::stages(ProjectDisplay::finished("j", false), ProjectStage::generate);
    EXPECT_EQ(finished[0], (StageItem{ProjectStage::source, false, true, true, false}));
    EXPECT_EQ(finished[1], (StageItem{ProjectStage::generate, true, true, true, false}));
    EXPECT_EQ(finished[2], (StageItem{ProjectStage::model, false, true, false, false}));

    // Without a job the source stage is done but cannot be opened; the same stop with a job,
    // below, enables it. The error on the generate stage follows the display's failure flag.
    const auto stoppedNoJob = *ProjectShell::stages(ProjectDisplay::stopped(std::nullopt, true), ProjectStage::model);
    EXPECT_FALSE(stoppedNoJob[0].isEnabled);
    EXPECT_TRUE(stoppedNoJob[0].isDone);
    EXPECT_TRUE(stoppedNoJob[1].hasError);
    EXPECT_FALSE(stoppedNoJob[2].isEnabled);
    const auto cancelledWithJob = *ProjectShell::stages(ProjectDisplay::stopped(QString("j"), false), ProjectStage::model);
    EXPECT_TRUE(cancelledWithJob[0].isEnabled);
    EXPECT_FALSE(cancelledWithJob[1].hasError);

    // The model stage is passed in, yet a run marks generate and the composer marks source: the
    // choice has no effect in these displays.
    const auto running = *ProjectShell::stages(ProjectDisplay::running(QString("r")), ProjectStage::model);
    EXPECT_EQ(running[0], (StageItem{ProjectStage::source, false, false, true, false}));
    EXPECT_EQ(running[1], (StageItem{ProjectStage::generate, true, true, false, false}));
    const auto composer = *ProjectShell::stages(ProjectDisplay::composer(), ProjectStage::model);
    EXPECT_EQ(composer[0], (StageItem{ProjectStage::source, true, true, false, false}));
    // Only the stage is given, so every flag is expected at its default.
    EXPECT_EQ(composer[1], (StageItem{ProjectStage::generate}));
}

// The source overlaps on purpose: the running job is also in the job list, the open draft is also
// among the drafts, and "stale" is marked running though it is not the running job. Each has to
// end up as at most one row.
TEST(SidebarProjects, RowsInOrderWithSubtitlesAndSearch)
{
    SidebarSource source;
    const QUuid q1 = QUuid::createUuid();
    const QUuid q2 = QUuid::createUuid();
    source.composerName = "Teapot";
    source.composerSubtitle = "New · 1 photo";
    source.runningJobID = "run";
    source.runningPercent = 42;
    source.runningStage = "Baking textures";
    source.queue = {{q1, "Next one"}, {q2, "Later one"}};
    source.drafts = {{"d1", "Old draft", 1}, {"d2", "Open draft", 3}, {"d3", "Empty draft", 0}};
    source.openDraftID = "d2";
    source.jobs = {sourceJob("run", "Running mug", JobStatus::running),
                   sourceJob("c", "Chair", JobStatus::completed, false, 12'400),
                   sourceJob("i", "Scan", JobStatus::completed, true),
                   sourceJob("i2", "Bare", JobStatus::failed, true),
                   sourceJob("f", "Vase", JobStatus::failed),
                   sourceJob("x", "Lamp", JobStatus::cancelled),
                   sourceJob("stale", "Ghost", JobStatus::running)};
    source.importedFormats = {{"i", "USDZ"}, {"c", "GLB"}}; // a generated job names no format

    const auto rows = SidebarProjects::rows(source, "");
    QStringList summary;
    for (const auto& row : rows)
        summary << row.id.key() + "|" + row.name + "|" + SidebarProjects::subtitle(row, QDateTime::currentDateTime());
    // The order is composer, running job, queue, drafts, then the other jobs in the order given.
    // Draft "d2" is missing because it is open. The 12'400 triangles are cut to "12k", the import
    // without a known format says just "Imported" although it failed, and "stale" reads
    // "Interrupted".
    const QStringList expected{
        "composer|Teapot|New · 1 photo",
        "job:run|Running mug|Baking textures · 42%",
        "queued:" + q1.toString(QUuid::WithoutBraces) + "|Next one|Queued · next",
        "queued:" + q2.toString(QUuid::WithoutBraces) + "|Later one|Queued",
        "draft:d1|Old draft|Draft · 1 photo",
        "draft:d3|Empty draft|Draft · 0 photos",
        "job:c|Chair|12k tris · Today",
        "job:i|Scan|Imported · USDZ",
        "job:i2|Bare|Imported",
        "job:f|Vase|Failed",
        "job:x|Lamp|Stopped",
        "job:stale|Ghost|Interrupted",
    };
    EXPECT_EQ(summary, expected);
    EXPECT_EQ(rows[1].kind, SidebarProject::Kind::running);
    EXPECT_EQ(rows[1].percent, 42);
    // Queue positions count from 1, so the second queued row has position 2; the first is the one
    // called "next".
    EXPECT_EQ(rows[3].position, 2);
    // An interrupted job shares the failed kind and differs only in its subtitle.
    EXPECT_EQ(rows.last().kind, SidebarProject::Kind::failed);

    // "Paused" takes the place of the stage name; when the stage is empty, its separator goes too
    // and the percentage stands alone.
    source.isPaused = true;
    EXPECT_EQ(SidebarProjects::rows(source, "")[1].subtitle, "Paused · 42%");
    source.isPaused = false;
    source.runningStage.clear();
    EXPECT_EQ(SidebarProjects::rows(source, "")[1].subtitle, "42%");
    // The id matches no job, so the running row disappears while "run" moves to the ordinary jobs:
    // one row lost, one gained, and the total stays at 12.
    source.runningJobID = "missing";
    EXPECT_EQ(SidebarProjects::rows(source, "").size(), rows.size()); // no running row, "run" listed as a job

    // A query of blanks counts as no query.
    EXPECT_EQ(SidebarProjects::rows(source, " \t ").size(), SidebarProjects::rows(source, "").size());
    // The query is trimmed and compared without regard to case, so "  CHA " finds "Chair".
    const auto chair = SidebarProjects::rows(source, "  CHA ");
    ASSERT_EQ(chair.size(), 1);
    EXPECT_EQ(chair[0].name, "Chair");
    EXPECT_TRUE(SidebarProjects::rows(source, "tris").isEmpty()); // subtitles are not searched
}

TEST(SidebarProjects, FinishedJobSaysItsTrianglesAndDayRelativeToNow)
{
    // A fixed time keeps the day words independent of the day the test runs. Days are calendar
    // days: 01:00 today is "Today", while 23:59 the evening before is "Yesterday" though only
    // about ten hours have passed. Six days back still gets a weekday, "Fri"; seven days back
    // would repeat today's weekday, so it gets the date, as does a day in the future.
    const QDateTime now(QDate(2026, 3, 12), QTime(10, 0)); // a Thursday
    struct Case {
        std::optional<std::int64_t> triangles;
        QDateTime createdAt;
        const char* words;
    };
    for (const Case& c : {
             Case{950, now.addSecs(-9 * 3600), "950 tris · Today"},
             Case{12'999, QDateTime(QDate(2026, 3, 11), QTime(23, 59)), "12k tris · Yesterday"},
             Case{std::nullopt, QDateTime(QDate(2026, 3, 9), QTime(8, 0)), "Mon"},
             Case{1'000, QDateTime(QDate(2026, 3, 6), QTime(8, 0)), "1k tris · Fri"},
             Case{std::nullopt, QDateTime(QDate(2026, 3, 5), QTime(8, 0)), "Mar 5"},
             Case{std::nullopt, QDateTime(QDate(2026, 3, 14), QTime(8, 0)), "Mar 14"}, // a clock set back
         }) {
        GenerationJob job = sourceJob("c", "Chair", JobStatus::completed, false, c.triangles);
        job.createdAt = c.createdAt;
        const SidebarProject row = SidebarProjects::row(job);
        // A finished row keeps its own subtitle empty, because its day depends on when it is
        // asked; the words are made from the time passed in.
        EXPECT_TRUE(row.subtitle.isEmpty());
        EXPECT_EQ(SidebarProjects::subtitle(row, now), QString::fromUtf8(c.words)) << c.words;
    }
    // Other rows say their own subtitle whatever the day.
    const SidebarProject failed = SidebarProjects::row(sourceJob("f", "Vase", JobStatus::failed));
    EXPECT_EQ(SidebarProjects::subtitle(failed, now), "Failed");
    // A failed row carries no summary, so the time passed in cannot change its words.
    EXPECT_FALSE(failed.summary);
}

TEST(SidebarProjects, CountsHoldEveryScope)
{
    // The size is checked before any scope is read, since reading a missing key with [] could add
    // it and hide the gap.
    auto counts = SidebarProjects::counts({}, 0);
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[LibraryScope::all], 0);
    // "All" counts the two jobs and leaves out the four drafts; the imported job is counted under
    // both "all" and "imported".
    counts = SidebarProjects::counts({sourceJob("a", "A", JobStatus::completed, true), sourceJob("b", "B", JobStatus::failed)}, 4);
    EXPECT_EQ(counts[LibraryScope::all], 2);
    EXPECT_EQ(counts[LibraryScope::drafts], 4);
    EXPECT_EQ(counts[LibraryScope::imported], 1);
    EXPECT_EQ(libraryScopeFromRaw(u"imported"), LibraryScope::imported);
    // Raw scope names are case-sensitive, and an unknown one gives no scope rather than a default.
    EXPECT_EQ(libraryScopeFromRaw(u"All"), std::nullopt);
}

// A new list of rows is applied as a diff: whatever the lists, the model ends up holding the
// new one, and it tells views what came, went or changed in a way the model tester accepts.
TEST(SidebarListModel, NewRowsAreAppliedAsADiff)
{
    // The name defaults to the id and the other fields are fixed, so two rows with the same id are
    // equal unless a name is passed. That is how the last case gets a row with the same identity
    // but changed content.
    auto row = [](const char* id, const char* name = nullptr) {
        return SidebarProject{SidebarSelection::job(QString::fromLatin1(id)), QString::fromLatin1(name ? name : id),
                              QStringLiteral("Failed"), SidebarProject::Kind::failed};
    };
    auto rows = [&](std::initializer_list<const char*> ids) {
        QList<SidebarProject> list;
        for (const char* id : ids)
            list << row(id);
        return list;
    };
    struct Case {
        const char* what;
        QList<SidebarProject> before, after;
        int inserted, removed, changed;
    };
    // The counts are the smallest difference for each pair. Going from a, b, c, d to a, x, d keeps
    // the first and last rows, removes two and inserts one; a full reset would fail these cases.
    for (const Case& c : {
             Case{"the first rows", {}, rows({"a", "b", "c"}), 3, 0, 0},
             Case{"all gone", rows({"a", "b"}), {}, 0, 2, 0},
             Case{"a new one on top", rows({"a", "b"}), rows({"n", "a", "b"}), 1, 0, 0},
             Case{"two in the middle", rows({"a", "b", "c"}), rows({"a", "x", "y", "b", "c"}), 2, 0, 0},
             Case{"the middle replaced", rows({"a", "b", "c", "d"}), rows({"a", "x", "d"}), 1, 2, 0},
             Case{"none kept", rows({"a", "b"}), rows({"x", "y", "z"}), 3, 2, 0},
             Case{"renamed in place", rows({"a", "b"}), QList<SidebarProject>{row("a"), row("b", "Bee")}, 0, 0, 1},
         }) {
        SidebarListModel model(nullptr);
        // The tester is attached before the first rows arrive, so it watches both updates, and a
        // broken model rule ends the run at once.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(c.before);
        // The spies start after the first setRows(), so they see only the signals of the step from
        // before to after.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRows(c.after);
        // The loop reads the expected list by the model's row index, so the sizes have to match
        // first.
        ASSERT_EQ(model.rowCount(), c.after.size()) << c.what;
        for (int i = 0; i < model.rowCount(); ++i)
            EXPECT_EQ(model.index(i).data(SidebarListModel::ProjectRole).value<SidebarProject>(), c.after.at(i)) << c.what;
        // Arguments 1 and 2 of these signals are the first and last row, both included: rows 1 to
        // 2 count as 2 - 1 + 1 = 2. Summing rows instead of signals leaves the model free to split
        // a change into several signals.
        const auto count = [](const QSignalSpy& spy) {
            int rows = 0;
            for (const QList<QVariant>& signal : spy)
                rows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
            return rows;
        };
        EXPECT_EQ(count(inserted), c.inserted) << c.what;
        EXPECT_EQ(count(removed), c.removed) << c.what;
        // Changes are counted by signal, not by row, so the cases where no kept row differs also
        // require that no dataChanged is sent.
        EXPECT_EQ(changed.size(), c.changed) << c.what;
    }
}
