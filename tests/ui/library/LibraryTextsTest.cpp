// Table tests of the Library's texts: card subtitles and live progress, status pills, queued
// pills, the filter label, the search sentence, the empty states, the delete confirmation,
// the draft labels, the offline banner and the print resolution.

#include "ui/library/LibraryTexts.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::ui::library;
using core::GenerationJob;
using core::GenerationPreset;
using core::GenerationStage;
using core::JobStatus;
using core::MeshStats;

namespace {

// A fixed offset of zero from UTC, so kNow is the same instant whatever time zone the test machine
// uses.
const QTimeZone kZone(0);
// The dates in the expected texts are counted from this instant: nine days back is Mar 2, one
// minute back is still the same day and reads "Today".
const QDateTime kNow(QDate(2026, 3, 11), QTime(15, 30), kZone); // a Wednesday

// The engine lookup handed to cardSubtitle. It knows a single ID; for others it returns nullopt,
// and the subtitle then leaves the engine part out.
std::optional<QString> names(const QString& id)
{
    if (id == QLatin1String("triposr"))
        return QStringLiteral("TripoSR");
    return std::nullopt;
}

// Builds the job the tests start from. The error message, mesh stats and generator ID stay at
// their defaults, and cases such as "failed without message" and "no stats" rely on that.
GenerationJob job(JobStatus status)
{
    GenerationJob j;
    j.id = "job-1";
    j.name = "Chair";
    j.createdAt = kNow.addDays(-9); // Mar 2
    j.status = status;
    j.preset = GenerationPreset::quality;
    j.jobFolderPath = "/w/Jobs/job-1";
    return j;
}

} // namespace

TEST(LibraryTexts, LiveProgressFollowsTheRunningJob)
{
    const GenerationJob running = job(JobStatus::running);
    // The snapshot holds whether a run is going, the job it belongs to, its progress, its stage
    // and the paused flag. The job ID must equal that of the job asked about, or there is no live
    // state.
    RunSnapshot run{true, QStringLiteral("job-1"), 42, GenerationStage::generatingMesh, false};
    EXPECT_EQ(liveProgress(running, run), (LiveProgress{42, "Generating mesh"}));
    // The stage is still generatingMesh here, so this shows that the pause wins over the stage
    // name.
    run.paused = true;
    EXPECT_EQ(liveProgress(running, run)->stage, "Paused");
    run.paused = false;
    // A run that has reported no stage yet reads "Starting". The pause is cleared first, because
    // its text would win.
    run.stage.reset();
    EXPECT_EQ(liveProgress(running, run)->stage, "Starting");
    run.stage = GenerationStage::exportingGLB;
    EXPECT_EQ(liveProgress(running, run)->stage, "Exporting model");

    // Not the current run, not generating, or not marked running: no live state.
    EXPECT_FALSE(liveProgress(running, RunSnapshot{true, QStringLiteral("other"), 42, {}, false}));
    EXPECT_FALSE(liveProgress(running, RunSnapshot{false, QStringLiteral("job-1"), 42, {}, false}));
    // The snapshot matches this job in full, yet the job's own status also has to be running.
    EXPECT_FALSE(liveProgress(job(JobStatus::completed), RunSnapshot{true, QStringLiteral("job-1"), 42, {}, false}));
}

TEST(LibraryTexts, CardSubtitleByState)
{
    // Takes the job by value and returns the changed copy, so a table row can build its job in
    // place.
    auto withEngine = [](GenerationJob j, const char* engine) {
        j.generatorID = QString::fromLatin1(engine);
        return j;
    };
    auto failed = job(JobStatus::failed);
    // The subtitle skips the blank lines at the start and drops what follows the first line with
    // text.
    failed.errorMessage = "\n\nOut of memory\nmore detail";
    auto failedBare = job(JobStatus::failed);
    auto textured = job(JobStatus::completed);
    // The first number is the triangle count, cut down to thousands: 12500 gives "12k". A second
    // number above zero makes the card read "Textured", and zero makes it "Shape only".
    textured.meshStats = MeshStats{12500, 2048, 1};
    auto shape = job(JobStatus::completed);
    shape.meshStats = MeshStats{999, 0, 1};
    auto imported = job(JobStatus::completed);
    imported.imported = true;
    // The engine decides here: the second stats number is zero, yet the card reads "Photo Scan"
    // and not "Shape only". 1999 triangles give "1k", which shows that the count is cut and not
    // rounded.
    auto scan = withEngine(job(JobStatus::completed), "apple-object-capture");
    scan.meshStats = MeshStats{1999, 0, 1};
    auto today = job(JobStatus::completed);
    today.createdAt = kNow.addSecs(-60);

    struct Case {
        const char* name;
        GenerationJob job;
        // Empty when no run is going for the job. A job marked running then counts as interrupted.
        std::optional<LiveProgress> live;
        QString expected;
    };
    const Case cases[] = {
        {"live with engine", withEngine(job(JobStatus::running), "triposr"), LiveProgress{42, "x"}, "TripoSR \u00B7 High Quality"},
        {"live, engine unknown", withEngine(job(JobStatus::running), "gone"), LiveProgress{42, "x"}, "High Quality"},
        {"interrupted", job(JobStatus::running), std::nullopt, "Stopped before it finished"},
        {"failed: first non-empty line", failed, std::nullopt, "Out of memory"},
        {"failed without message", failedBare, std::nullopt, "Failed"},
        {"cancelled", job(JobStatus::cancelled), std::nullopt, "Stopped \u00B7 Mar 2"},
        {"textured", textured, std::nullopt, "Textured \u00B7 12k tris \u00B7 Mar 2"},
        {"shape only", shape, std::nullopt, "Shape only \u00B7 999 tris \u00B7 Mar 2"},
        {"imported without stats", imported, std::nullopt, "Imported \u00B7 Mar 2"},
        {"photo scan", scan, std::nullopt, "Photo Scan \u00B7 1k tris \u00B7 Mar 2"},
        {"no stats, today", today, std::nullopt, "Today"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The current time is passed in, so "Today" does not depend on the clock of the test
        // machine.
        EXPECT_EQ(cardSubtitle(c.job, c.live, kNow, names), c.expected);
    }
    // The last argument says whether the job's files can be reached; false adds "files offline" to
    // the name.
    EXPECT_EQ(cardAccessibleName(textured, "S", false), "Chair, S, files offline");
    EXPECT_EQ(cardAccessibleName(textured, "S", true), "Chair, S");
    EXPECT_EQ(cardHelp(textured), "Double-click to open in the 3D viewer");
    EXPECT_EQ(cardHelp(failed), "Double-click to open this job\u2019s screen");
}

TEST(LibraryTexts, StatusPillsAndQueuedPills)
{
    // A completed job is the normal case and gets no pill, so the optional is empty.
    EXPECT_FALSE(statusPill(job(JobStatus::completed)));
    EXPECT_EQ(statusPill(job(JobStatus::cancelled))->text, "Stopped");
    // No run snapshot is passed, so a job marked running is taken as one whose run was cut off.
    EXPECT_EQ(statusPill(job(JobStatus::running))->text, "Interrupted");
    auto failed = job(JobStatus::failed);
    EXPECT_EQ(statusPill(failed)->help, "Failed");
    failed.errorMessage = "Out of memory\nwhile baking";
    // The help keeps the whole message with its line break, where the card's subtitle shows one
    // line of it.
    EXPECT_EQ(statusPill(failed)->help, "Out of memory\nwhile baking");
    EXPECT_EQ(statusPill(failed)->tint, PillSpec::Tint::danger);

    // The number is the place in the queue, counted from 1. The first place reads "next" in place
    // of its number.
    EXPECT_EQ(queuedPillText(1), "Queued \u00B7 next");
    EXPECT_EQ(queuedPillText(2), "Queued \u00B7 2");
    EXPECT_EQ(queuedPillText(12), "Queued \u00B7 12");
}

TEST(LibraryTexts, FilterLabelAndSearchSentence)
{
    using W = LibraryFilter::DateWindow;
    // No date window and no model means no filter, which is nullopt and not an empty text.
    EXPECT_FALSE(activeFilterLabel(W::any, std::nullopt));
    EXPECT_EQ(activeFilterLabel(W::week, std::nullopt), "Last 7 days");
    EXPECT_EQ(activeFilterLabel(W::any, QStringLiteral("TripoSR")), "TripoSR");
    EXPECT_EQ(activeFilterLabel(W::month, QStringLiteral("TripoSR")), "Last 30 days \u00B7 TripoSR");

    // The flags stand for engines and file types, in that order. The sentence lists what is
    // searched, then names what can still be turned on.
    EXPECT_EQ(searchScopeMessage(true, false),
              "Search looks at project names and engines. Turn on File types to search that too.");
    EXPECT_EQ(searchScopeMessage(false, false),
              "Search looks at project names. Turn on Engines or File types to search those too.");
    EXPECT_EQ(searchScopeMessage(true, true), "Search looks at project names, engines, and file types.");
    EXPECT_EQ(searchScopeMessage(false, true),
              "Search looks at project names and file types. Turn on Engines to search that too.");
}

TEST(LibraryTexts, EmptyResultsPickTheFirstCaseThatApplies)
{
    using A = EmptyStateContent::Action;
    LibraryFilter f;
    // The spaces around the query are dropped before it is quoted in the title.
    f.query = "  chair ";
    f.window = LibraryFilter::DateWindow::week; // the search wins over filters
    auto content = emptyResults(f, QStringLiteral("Last 7 days"), false, false);
    EXPECT_EQ(content.symbol, "magnifyingglass");
    EXPECT_EQ(content.title, "No models match \u201Cchair\u201D");
    EXPECT_TRUE(content.message.endsWith("Turn on Engines or File types to search those too."));
    EXPECT_EQ(content.primary, (EmptyStateContent::Button{"New Project\u2026", A::newProject}));
    EXPECT_EQ(content.secondary, (EmptyStateContent::Button{"Clear Search", A::clearSearch}));

    // A query of spaces counts as no search, so the date window set above now decides the case.
    f.query = "   ";
    content = emptyResults(f, QStringLiteral("Last 7 days"), true, false);
    EXPECT_EQ(content.title, "Nothing matches these filters");
    EXPECT_EQ(content.message, "No models match Last 7 days. Clear the filters to see everything.");
    EXPECT_FALSE(content.primary);
    EXPECT_EQ(content.secondary, (EmptyStateContent::Button{"Clear Filters", A::clearFilters}));
    f.window = LibraryFilter::DateWindow::any;
    // The filter is still active without a label, so the message falls back to "these filters".
    f.modelID = "gone"; // its model left the history: no label
    EXPECT_EQ(emptyResults(f, std::nullopt, true, false).message,
              "No models match these filters. Clear the filters to see everything.");

    // The model filter has to go first: active filters are checked before the scope, and would
    // hide the case below.
    f.modelID.reset();
    f.scope = LibraryFilter::Scope::imported;
    content = emptyResults(f, std::nullopt, true, false);
    EXPECT_EQ(content.title, "No imported models");
    EXPECT_EQ(content.primary, (EmptyStateContent::Button{"Open 3D File\u2026", A::openModelFile}));
    EXPECT_FALSE(content.secondary);

    f.scope = LibraryFilter::Scope::all;
    struct KindCase {
        LibraryFilter::Kind kind;
        QString title;
        bool showAll;
    };
    // Kind "all" has no wider choice to offer, so it gets no second button; the narrower kinds do.
    for (const auto& c : {KindCase{LibraryFilter::Kind::all, "No models yet", false},
                          KindCase{LibraryFilter::Kind::textured, "No textured models", true},
                          KindCase{LibraryFilter::Kind::shapeOnly, "No shape only models", true},
                          KindCase{LibraryFilter::Kind::photoScans, "No photo scans models", true},
                          KindCase{LibraryFilter::Kind::imported, "No imported models", true}}) {
        SCOPED_TRACE(c.title.toStdString());
        f.kind = c.kind;
        content = emptyResults(f, std::nullopt, true, false);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.secondary.has_value(), c.showAll);
    }
    // Reads the content left by the last pass of the loop, so the imported kind has to stay last
    // in the list.
    EXPECT_EQ(content.primary->action, A::openModelFile); // imported kind
}

TEST(LibraryTexts, DraftsScopeEmptyStates)
{
    // The arguments are the query, the number of matching drafts and the number of all drafts.
    // With no query and drafts present there is nothing to explain, even at zero matches.
    EXPECT_FALSE(emptyDrafts("", 0, 3));
    EXPECT_FALSE(emptyDrafts("cup", 1, 3));
    const auto none = emptyDrafts("", 0, 0);
    EXPECT_EQ(none->title, "No drafts");
    EXPECT_EQ(none->primary->title, "New Project\u2026");
    // Drafts exist but none match, so the way out is to clear the search and not to start a
    // project.
    const auto miss = emptyDrafts("  vase ", 0, 3);
    EXPECT_EQ(miss->title, "No drafts match \u201Cvase\u201D");
    EXPECT_EQ(miss->message, "Search looks at draft names.");
    EXPECT_FALSE(miss->primary);
    EXPECT_EQ(miss->secondary->title, "Clear Search");
}

TEST(LibraryTexts, DeleteConfirmationForOneAndMany)
{
    const auto one = deleteConfirmation({job(JobStatus::completed)});
    EXPECT_EQ(one.title, "Delete \u201C" "Chair\u201D?");
    EXPECT_EQ(one.message, "Removes the history entry and the job folder inside the workspace (job-1). Files you "
                           "exported elsewhere are not touched.");
    EXPECT_EQ(one.confirm, "Delete generation and files");
    // The title turns from the name to a count once there is more than one job; their statuses
    // play no part.
    const auto three = deleteConfirmation({job(JobStatus::completed), job(JobStatus::failed), job(JobStatus::cancelled)});
    EXPECT_EQ(three.title, "Delete 3 generations?");
    EXPECT_EQ(three.confirm, "Delete 3 generations and files");
}

TEST(LibraryTexts, DraftsBannerAndPrintResolution)
{
    EXPECT_EQ(draftPresetLabel("quality").title, "High Quality");
    EXPECT_EQ(draftPresetLabel("quality").symbol, "sparkles");
    EXPECT_EQ(draftPresetLabel("fast").symbol, "bolt");
    // An unknown preset text falls back to "Balanced".
    EXPECT_EQ(draftPresetLabel("nonsense").title, "Balanced");
    EXPECT_EQ(draftViewsText(0), "");
    // The text counts one more view than it is given: 2 gives "3 views", while 0 gives no text.
    EXPECT_EQ(draftViewsText(2), "\u00B7 3 views");
    EXPECT_EQ(matchingDraftsCaption(1), "1 matching draft");
    EXPECT_EQ(matchingDraftsCaption(3), "3 matching drafts");

    EXPECT_EQ(offlineTitle(QStringLiteral("Studio SSD")), "Studio SSD isn't connected");
    // Without a volume name the title speaks of the internal disk.
    EXPECT_EQ(offlineTitle(std::nullopt), "Internal disk isn't connected");
    EXPECT_TRUE(offlineMessage(5).startsWith("Your 5 models, engines and caches are on it."));
    // A single model is named without its number; zero takes the plural form.
    EXPECT_TRUE(offlineMessage(1).startsWith("Your model, engines and caches are on it."));
    EXPECT_TRUE(offlineMessage(0).startsWith("Your 0 models,"));

    EXPECT_EQ(printResolution("standard"), 160);
    EXPECT_EQ(printResolution("high"), 224);
    EXPECT_EQ(printResolution("ultra"), 288);
    // An unknown quality gets the resolution of "standard".
    EXPECT_EQ(printResolution("bogus"), 160);
}
