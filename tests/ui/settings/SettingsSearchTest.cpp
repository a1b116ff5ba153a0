/*
 * Exercises the settings search through its functions alone, with no window. The tests pin the
 * words indexed for a pane, the match counts per pane, the choice of pane after a query changes,
 * and the ranges marked in a text. Two kinds of matching are kept apart: the counts ignore case
 * but not accents, while marks and row tests ignore both. A blank query is no search in either
 * kind.
 */
#include "ui/settings/SettingsSearch.h"

#include <gtest/gtest.h>

namespace sculptory::ui::settings {
namespace {

using Counts = QMap<Pane, int>;

TEST(SettingsSearch, ShortcutsListFollowsTheCommandAndFixedTitles)
{
    const QStringList& words = SettingsSearch::index().value(Pane::shortcuts);
    ASSERT_EQ(words.size(), 29);
    // The pane's own four words come first, so index 4 is the first command title.
    EXPECT_EQ(words.mid(0, 5), QStringList({"Shortcuts", "Keyboard", "Keys", "Restore Defaults", "New generation"}));
    EXPECT_EQ(words.at(18), "Show Info");
    EXPECT_EQ(words.last(), "Close a sheet or popover");
    EXPECT_EQ(SettingsSearch::index().size(), 8);
}

TEST(SettingsSearch, CountsPerPane)
{
    // Part of a word is enough to match: "engine" scores 14 over six panes, "engines" only 3 over
    // two.
    const struct {
        const char* query;
        // A pane without a match must be missing from the map; an entry with count 0 would make
        // the maps unequal.
        Counts expected;
    } cases[] = {
        {"engine",
         {{Pane::general, 1}, {Pane::generation, 2}, {Pane::models, 6}, {Pane::storage, 2}, {Pane::licence, 1},
          {Pane::backend, 2}}},
        {"stroke", {{Pane::shortcuts, 2}}},
        {"advanced", {{Pane::backend, 1}}},
        {"  Disk  ", {{Pane::storage, 2}}},
        {"LICEN", {{Pane::licence, 4}}},
        {"Keep", {{Pane::storage, 1}, {Pane::performance, 1}, {Pane::shortcuts, 1}}},
        {"engines", {{Pane::models, 2}, {Pane::storage, 1}}},
        {"DISK", {{Pane::storage, 2}}},
        {"Systém", {}},
        {"", {}},
        {" \t ", {}},
        {"xyzzy", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(SettingsSearch::matches(QString::fromUtf8(c.query)), c.expected);
    }
}

TEST(SettingsSearch, ChoosingThePaneToShow)
{
    EXPECT_FALSE(SettingsSearch::searching(" \t"));
    EXPECT_TRUE(SettingsSearch::searching(" x"));
    EXPECT_EQ(SettingsSearch::firstMatch(" \t"), std::nullopt);
    EXPECT_EQ(SettingsSearch::firstMatch("nothing-here"), std::nullopt);
    // Pasting "engine" while Performance shows moves to the first match in sidebar order.
    EXPECT_EQ(SettingsSearch::selectionAfterQueryChange(Pane::performance, "engine"), Pane::general);
    // "Keep" matches Shortcuts: the selection stays; Return moves to the first match.
    EXPECT_EQ(SettingsSearch::selectionAfterQueryChange(Pane::shortcuts, "Keep"), Pane::shortcuts);
    EXPECT_EQ(SettingsSearch::firstMatch("Keep"), Pane::storage);
    // Nothing matches: the selection stays.
    EXPECT_EQ(SettingsSearch::selectionAfterQueryChange(Pane::licence, "xyzzy"), Pane::licence);
}

TEST(SettingsSearch, MarksIgnoreCaseAndAccentsAndTrimSpaces)
{
    using Ranges = QList<std::pair<qsizetype, qsizetype>>;
    // Ranges are start and length, and do not overlap: after {0, 2} the scan goes on at 2, so
    // "aaa" has one letter left and no second match.
    EXPECT_EQ(SettingsSearch::matchRanges("aa", "aaaa"), (Ranges{{0, 2}, {2, 2}}));
    EXPECT_EQ(SettingsSearch::matchRanges("aa", "aaa"), (Ranges{{0, 2}}));
    EXPECT_EQ(SettingsSearch::matchRanges("  disk\t", "Disk usage, disk"), (Ranges{{0, 4}, {12, 4}}));
    // The range counts in the text as given, where the accented letter is one unit, not a letter
    // plus an accent.
    EXPECT_EQ(SettingsSearch::matchRanges("e", QStringLiteral("Caf\u00E9")), (Ranges{{3, 1}}));
    EXPECT_EQ(SettingsSearch::matchRanges(" \t", "anything"), Ranges{});
    EXPECT_TRUE(SettingsSearch::anyContains({"Title", QStringLiteral("R\u00E9sum\u00E9")}, "resume"));
    // An empty needle is contained in any string, so blank queries need this rule or every row
    // would match.
    EXPECT_FALSE(SettingsSearch::anyContains({"Title"}, "  "));
    // The row test is looser than the sidebar count: accents are folded.
    EXPECT_TRUE(SettingsSearch::matches(QStringLiteral("Syst\u00E9m")).isEmpty());
    EXPECT_TRUE(SettingsSearch::anyContains({"System"}, QStringLiteral("Syst\u00E9m")));
}

TEST(SettingsSearch, PaneRawValuesAndTitles)
{
    for (Pane pane : kAllPanes)
        EXPECT_EQ(paneFromRaw(paneRaw(pane)), pane);
    // Text that is no raw value gives no pane, not a default one.
    EXPECT_EQ(paneFromRaw(u"Models"), std::nullopt);
    EXPECT_EQ(paneTitle(Pane::models), "Engines");
    EXPECT_EQ(paneTitle(Pane::backend), "Advanced");
    EXPECT_EQ(SettingsSearch::markColour().resolve(false), QColor(0xF5, 0xDC, 0x74));
    EXPECT_EQ(SettingsSearch::rowTint().resolve(true), QColor(0x3A, 0x34, 0x20));
}

} // namespace
} // namespace sculptory::ui::settings
