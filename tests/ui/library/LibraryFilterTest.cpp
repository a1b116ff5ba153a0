// Table tests of the Library's filter, relevance classes, sorts, texts and engine names, over
// libraries of records made here.

#include "ui/library/LibraryFilter.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::ui::library;
using core::GenerationJob;
using core::GenerationPreset;
using core::JobStatus;
using core::MeshStats;

namespace {

// A fixed clock at offset zero makes the date windows, weekday names and short dates below come
// out the same on whatever day and in whatever time zone the tests run.
const QTimeZone kZone(0);
const QDateTime kNow(QDate(2026, 3, 11), QTime(15, 30), kZone); // a Wednesday

// Builds a completed job with mesh stats, so a test changes only the fields it is about. The name
// doubles as the id; a test that has to tell like-named jobs apart sets the id itself. daysAgo
// steps back whole days from kNow, keeping 15:30. Passing std::nullopt means no engine, while
// leaving the argument out gives the default one.
GenerationJob job(const QString& name, int daysAgo = 0, std::optional<QString> engine = QStringLiteral("stability-triposr"))
{
    GenerationJob j;
    j.id = name;
    j.name = name;
    j.createdAt = kNow.addDays(-daysAgo);
    j.preset = GenerationPreset::balanced;
    j.status = JobStatus::completed;
    j.generatorID = engine;
    j.meshStats = MeshStats{1000, 1024, 10};
    return j;
}

// Keeps the order of the jobs, so comparing two lists of names checks both which jobs are present
// and how they are ordered.
QStringList names(const QList<GenerationJob>& jobs)
{
    QStringList out;
    for (const auto& j : jobs)
        out << j.name;
    return out;
}

// Applies the filter with kNow as the current time and modelName as the lookup from engine id to
// the engine name that a search can match.
QStringList run(const LibraryFilter& filter, const QList<GenerationJob>& jobs)
{
    return names(filter.apply(jobs, kNow, modelName));
}

} // namespace

TEST(LibraryFilter, ScopeAndKindSelectTheirJobs)
{
    auto textured = job("Textured");
    auto shape = job("Shape");
    shape.meshStats->textureSize = 0;
    // Failed keeps the mesh stats that job() gave it, so its absence from the textured row shows
    // that the status counts as well as the texture.
    auto failed = job("Failed");
    failed.status = JobStatus::failed;
    auto scan = job("Scan", 0, kPhotoScanID);
    scan.meshStats.reset();
    auto imported = job("Imported", 0, std::nullopt); // an opened model with a 1024-pixel texture
    imported.imported = true;
    // An import without a texture: it is listed under the imports but not under shape only, which
    // expects just Shape.
    auto plainImport = job("PlainImport", 0, std::nullopt);
    plainImport.imported = true;
    plainImport.meshStats->textureSize = 0;
    // The imported flag can be unset, true or false. An explicit false has to behave like unset,
    // so this job stays out of the imports and counts as textured.
    auto notImported = job("ExplicitFalse");
    notImported.imported = false;
    const QList<GenerationJob> all{textured, shape, failed, scan, imported, plainImport, notImported};

    // Scope and kind apply together: the imported scope holds two jobs, and adding the textured
    // kind leaves only Imported.
    struct Row { LibraryFilter::Scope scope; LibraryFilter::Kind kind; QStringList expected; };
    using S = LibraryFilter::Scope;
    using K = LibraryFilter::Kind;
    const Row rows[] = {
        {S::all, K::all, {"Textured", "Shape", "Failed", "Scan", "Imported", "PlainImport", "ExplicitFalse"}},
        {S::drafts, K::all, {}},
        {S::imported, K::all, {"Imported", "PlainImport"}},
        {S::all, K::textured, {"Textured", "Imported", "ExplicitFalse"}}, // textured imports count
        {S::all, K::shapeOnly, {"Shape"}},
        {S::all, K::photoScans, {"Scan"}},
        {S::all, K::imported, {"Imported", "PlainImport"}},
        {S::imported, K::textured, {"Imported"}},
    };
    for (const auto& row : rows) {
        LibraryFilter f;
        f.scope = row.scope;
        f.kind = row.kind;
        EXPECT_EQ(run(f, all), row.expected) << int(row.scope) << " " << int(row.kind);
    }
}

TEST(LibraryFilter, ModelAndDateWindow)
{
    // The ages sit on both sides of each bound. Counting back from 11 March, 29 days is 10
    // February, 30 days is 9 February, and 80 days is 21 December of the year before.
    const QList<GenerationJob> all{job("Now", 0), job("Yesterday", 1, std::nullopt), job("SixDays", 6),
                                   job("SevenDays", 7), job("TwentyNine", 29, QStringLiteral("vast-triposg")),
                                   job("Thirty", 30), job("LastYear", 80)};
    struct Row { LibraryFilter::DateWindow window; std::optional<QString> model; QStringList expected; };
    using W = LibraryFilter::DateWindow;
    // Today counts as the first day of a window: the week takes ages 0 to 6 and the month 0 to 29.
    // The year begins on 1 January instead, so the job 30 days old is in and the one 80 days old
    // is out. An unset model lets every engine through, while kUnknownModelID picks the job that
    // has no engine.
    const Row rows[] = {
        {W::any, std::nullopt, names(all)},
        {W::today, std::nullopt, {"Now"}},
        {W::week, std::nullopt, {"Now", "Yesterday", "SixDays"}},
        {W::month, std::nullopt, {"Now", "Yesterday", "SixDays", "SevenDays", "TwentyNine"}},
        {W::year, std::nullopt, {"Now", "Yesterday", "SixDays", "SevenDays", "TwentyNine", "Thirty"}},
        {W::any, kUnknownModelID, {"Yesterday"}},
        {W::any, QStringLiteral("vast-triposg"), {"TwentyNine"}},
        {W::week, QStringLiteral("stability-triposr"), {"Now", "SixDays"}},
    };
    for (const auto& row : rows) {
        LibraryFilter f;
        f.window = row.window;
        f.modelID = row.model;
        EXPECT_EQ(run(f, all), row.expected) << int(row.window);
    }
    // A job made exactly at the bound stays.
    auto atBound = job("AtBound");
    atBound.createdAt = *LibraryFilter::windowStart(W::today, kNow);
    LibraryFilter f;
    f.window = W::today;
    EXPECT_EQ(run(f, {atBound}), QStringList{"AtBound"});
    // The start of the year is midnight in the zone of the time passed in. With no window chosen
    // there is no bound, and the result is empty.
    EXPECT_EQ(LibraryFilter::windowStart(W::year, kNow), QDateTime(QDate(2026, 1, 1), QTime(0, 0), kZone));
    EXPECT_FALSE(LibraryFilter::windowStart(W::any, kNow));
}

TEST(LibraryFilter, SearchRanksByRelevanceClass)
{
    // The word in its name aside, Vase can be found by its engine, TripoSG, or by its USDZ path,
    // so the engine and file type switches can each be tested on one job.
    auto glbOnly = job("Vase", 0, QStringLiteral("vast-triposg"));
    glbOnly.usdzPath = QStringLiteral("/w/j/model.usdz");
    auto fast = job("Lamp");
    fast.preset = GenerationPreset::fast;
    auto importedFast = job("Cup", 0, std::nullopt);
    importedFast.preset = GenerationPreset::fast;
    importedFast.imported = true;
    const QList<GenerationJob> all{job("A chair"), job("Chair two"), job("Armchair"), glbOnly, fast, importedFast,
                                   job("Café chair")};

    struct Row { QString query; bool engines; bool types; QStringList expected; };
    // A name that begins with the query comes first, so Chair two overtakes A chair. The other
    // matches keep their list order: Armchair stays ahead of Café chair, although its match is in
    // the middle of a word. Blanks around the query are dropped, and a query of blanks alone
    // returns the whole list unchanged.
    const Row rows[] = {
        {"chair", true, false, {"Chair two", "A chair", "Armchair", "Café chair"}},
        {"  chair\t", true, false, {"Chair two", "A chair", "Armchair", "Café chair"}},
        {"   ", true, false, names(all)},
        {"triposg", true, false, {"Vase"}},
        {"triposg", false, false, {}},
        {"fast", true, false, {"Lamp"}},     // the imported cup's preset does not count
        {"usd", true, false, {}},
        {"usd", true, true, {"Vase"}},
        {"cafe", true, false, {}},           // diacritics count in the search
        {"CAFÉ", true, false, {"Café chair"}},
    };
    for (const auto& row : rows) {
        LibraryFilter f;
        f.query = row.query;
        f.searchEngines = row.engines;
        f.searchFileTypes = row.types;
        EXPECT_EQ(run(f, all), row.expected) << row.query.toStdString();
    }
}

// Disabled: the collator here compares "Model 10" before "model 2"; the numeric ordering needs a fix.
TEST(LibraryFilter, SortByNameIsNaturalAndStable)
{
    // These two names differ only in case, so they tie in the sort. The separate ids show which of
    // them came first.
    auto dupA = job("same");
    dupA.id = "first";
    auto dupB = job("Same");
    dupB.id = "second";
    const QList<GenerationJob> all{job("Model 10"), job("model 2"), dupA, job("Apple"), dupB};
    LibraryFilter f;
    // With the default sort the list comes back in the order it was given.
    EXPECT_EQ(run(f, all), names(all));
    f.sort = LibraryFilter::Sort::name;
    const auto sorted = f.apply(all, kNow, modelName);
    EXPECT_EQ(names(sorted), (QStringList{"Apple", "model 2", "Model 10", "same", "Same"}));
    // In a tie the job that came first in the input stays first.
    EXPECT_EQ(sorted.at(3).id, "first");
    // A query ignores the sort.
    f.query = "model";
    // Both names begin with the query, so neither ranks higher and they keep their list order,
    // even though the sort is still by name.
    EXPECT_EQ(run(f, all), (QStringList{"Model 10", "model 2"}));
}

TEST(LibraryFilter, NarrowingAndSummary)
{
    LibraryFilter f;
    EXPECT_FALSE(f.isNarrowing());
    EXPECT_EQ(f.summary(0, std::nullopt), "0 generations");
    EXPECT_EQ(f.summary(1, std::nullopt), "1 generation");
    EXPECT_EQ(f.summary(1250, std::nullopt), "1250 generations");
    // Neither a kind, a sort nor a query of blanks counts as narrowing.
    f.kind = LibraryFilter::Kind::textured;
    f.sort = LibraryFilter::Sort::name;
    f.query = " \t";
    EXPECT_FALSE(f.isNarrowing());
    f.query = " chair ";
    EXPECT_TRUE(f.isNarrowing());
    f.modelID = "stability-triposr";
    f.window = LibraryFilter::DateWindow::week;
    // The summary quotes the query without its outer blanks and takes the engine name from the
    // argument, not from modelID. The textured kind set above leaves no trace in the text.
    EXPECT_EQ(f.summary(3, QStringLiteral("TripoSR")),
              QString::fromUtf8("3 generations matching \"chair\" from TripoSR · last 7 days"));
    LibraryFilter g;
    g.window = LibraryFilter::DateWindow::year;
    EXPECT_TRUE(g.isNarrowing());
    EXPECT_EQ(g.summary(2, std::nullopt), QString::fromUtf8("2 generations · this year"));
}

TEST(LibraryFilter, SmallTexts)
{
    struct Tri { qint64 n; const char* text; };
    // Thousands are cut, not rounded: 1999 gives 1k and 12500 gives 12k.
    for (const Tri& t : {Tri{0, "0 tris"}, Tri{999, "999 tris"}, Tri{1000, "1k tris"}, Tri{1999, "1k tris"},
                         Tri{12500, "12k tris"}})
        EXPECT_EQ(LibraryFilter::triangleText(t.n), t.text);

    auto j = job("x");
    j.glbPath = "/w/a/model.glb";
    j.usdzPath = "/w/a/model.usdz";
    j.optimizedModelPath = "/w/a.d/optimized.glb";
    // One entry per path, in the order model, USDZ, optimized model; a repeated type is kept, so
    // GLB appears twice.
    EXPECT_EQ(LibraryFilter::fileTypes(j), (QStringList{"GLB", "USDZ", "GLB"}));
    // The dot in the folder name must not be taken for the start of an extension, and a file name
    // that ends in a dot has none either.
    j.glbPath = "/w/a.d/noext";
    j.usdzPath.reset();
    j.optimizedModelPath = "/w/a/trailing.";
    EXPECT_TRUE(LibraryFilter::fileTypes(j).isEmpty());

    struct Day { int daysAgo; const char* text; };
    // Counting back from Wednesday, 2 to 6 days give a weekday name. At 7 days that name would be
    // Wednesday again, so the text changes to month and day, as it does for a date in the future.
    for (const Day& d : {Day{0, "Today"}, Day{1, "Yesterday"}, Day{2, "Mon"}, Day{6, "Thu"}, Day{7, "Mar 4"},
                         Day{-3, "Mar 14"}})
        EXPECT_EQ(LibraryFilter::shortDate(kNow.addDays(-d.daysAgo), kNow), d.text) << d.daysAgo;
}

TEST(LibraryFilter, MatchRanges)
{
    using R = LibraryFilter::Range;
    EXPECT_TRUE(LibraryFilter::matchRanges(" ", "abc").isEmpty());
    // A range is a start and a length. The search goes on after the end of each match, so aaaa
    // holds two ranges and not three overlapping ones.
    EXPECT_EQ(LibraryFilter::matchRanges("aa", "aaaa"), (QList<R>{{0, 2}, {2, 2}}));
    // Matching for ranges ignores diacritics, unlike the filter's search above, where cafe does
    // not find Café.
    EXPECT_EQ(LibraryFilter::matchRanges("cafe", "My Café"), (QList<R>{{3, 4}}));
    EXPECT_EQ(LibraryFilter::matchRanges(" CH ", "chair Chair"), (QList<R>{{0, 2}, {6, 2}}));
    EXPECT_TRUE(LibraryFilter::matchRanges("zz", "chair").isEmpty());
}

TEST(LibraryFilter, EnumTitlesAndRawValues)
{
    EXPECT_EQ(LibraryFilter::title(LibraryFilter::Kind::shapeOnly), "Shape only");
    EXPECT_EQ(LibraryFilter::title(LibraryFilter::DateWindow::month), "Last 30 days");
    EXPECT_EQ(LibraryFilter::title(LibraryFilter::Sort::recent), "Recent");
    // Raw values are matched exactly, so the spaced and capitalised form gives no kind.
    EXPECT_EQ(LibraryFilter::kindFromRaw("photoScans"), LibraryFilter::Kind::photoScans);
    EXPECT_FALSE(LibraryFilter::kindFromRaw("Photo Scans"));
}

TEST(LibraryEngineNames, ModelNameCutsBeforeTheQualifier)
{
    EXPECT_EQ(modelName("stability-triposr"), "TripoSR");
    EXPECT_EQ(modelName("meta-sam-3d-objects"), "SAM 3D Objects");
    EXPECT_EQ(modelName("apple-object-capture"), "Photo Scan");
    // An id that is not known gives no name; the caller picks the fallback, as modelsInHistory
    // does with Earlier generations.
    EXPECT_FALSE(modelName("no-such-engine"));
    EXPECT_FALSE(modelName(""));
}

TEST(LibraryEngineNames, ModelsInHistory)
{
    EXPECT_TRUE(modelsInHistory({}).isEmpty());
    QList<GenerationJob> ten;
    for (int i = 0; i < 10; ++i)
        ten << job(QString::number(i));
    // Ten jobs of one engine make a single entry.
    EXPECT_EQ(modelsInHistory(ten), (QList<EngineEntry>{{"stability-triposr", "TripoSR"}}));

    // Jobs b and e both lack an engine and have to share one entry, while gone-engine has an id
    // but no known name.
    const QList<GenerationJob> history{job("a", 0, QStringLiteral("gone-engine")), job("b", 1, std::nullopt),
                                       job("c", 2, QStringLiteral("vast-triposg")), job("d", 3, QString()),
                                       job("e", 4, std::nullopt), job("f", 5, QStringLiteral("meta-sam-3d-objects"))};
    // Entries are sorted by name. Those that share the name Earlier generations stay separate,
    // since their ids differ, and follow the order in which the history first shows them.
    EXPECT_EQ(modelsInHistory(history), (QList<EngineEntry>{{"gone-engine", "Earlier generations"},
                                                            {kUnknownModelID, "Earlier generations"},
                                                            {"", "Earlier generations"},
                                                            {"meta-sam-3d-objects", "SAM 3D Objects"},
                                                            {"vast-triposg", "TripoSG"}}));
    // Code-point order: a capital Z before a small a.
    const auto byName = [](const QString& id) -> std::optional<QString> { return id; };
    // The lookup passed in returns the id itself, so the order does not depend on the real engine
    // names. The input has alpha first, so the expected order can only come from sorting.
    EXPECT_EQ(modelsInHistory({job("1", 0, QStringLiteral("alpha")), job("2", 0, QStringLiteral("Zeta"))}, byName),
              (QList<EngineEntry>{{"Zeta", "Zeta"}, {"alpha", "alpha"}}));
}
