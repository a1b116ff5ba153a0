/*
 * Checks how version strings are compared and which release notes follow from a last seen version.
 * A table of version pairs pins down the comparison, the built-in notes are then checked for
 * order, uniqueness and form, and a small hand-made table shows where the list is cut off. The
 * order of the built-in rows is judged with the same isVersion that the first test covers, so a
 * failure there can bring down the later tests too.
 */
#include "ui/utility/windows/ReleaseNotes.h"

#include <gtest/gtest.h>

#include <QSet>


namespace sculptory::ui::windows {
namespace {

TEST(ReleaseNotes, VersionComparison)
{
    // "Newer" is strict, so many pairs stand in both orders: false both ways means the two read as
    // equal. "1.0-beta" equals "1.0" because the part after the dash is not compared, and "1.2a"
    // equals "1.0" because a part that is no number counts as 0. 9223372036854775807, the largest
    // signed 64-bit number, still beats 1, but a number too large for 64 bits does not.
    const struct {
        const char* candidate;
        const char* reference;
        bool newer;
    } cases[] = {
        {"1.2", "1.2.0", false},       {"1.2.0", "1.2", false},        {"0.9.10", "0.9.9", true},
        {"0.9.9", "0.9.10", false},    {"1.0", "1.0-beta", false},     {"1.0-beta", "1.0", false},
        {"1.0-beta.2", "1.0-beta.1", false}, {"1.0.1-rc", "1.0", true}, {"1.x", "1.0", false},
        {"1.0", "1.x", false},         {"1.2a", "1.0", false},         {"1.0", "1.2a", false},
        {"abc", "0", false},           {"0", "abc", false},            {"1.+2", "1.2", false},
        {"1.2", "1.+2", false},        {"1.+2", "1.1", true},          {"1..2", "1.2", false},
        {"1.2", "1..2", false},        {"-1.0", "1.0", false},         {"1.0", "-1.0", false},
        {"-1.1", "1.0", true},         {"", "0.0", false},             {"0.0", "", false},
        {"0.0.1", "", true},           {"2", "1.99.99", true},         {"1.++2", "1.0", false},
        {"1.-2", "1.0", false},        {"99999999999999999999", "1", false}, {"9223372036854775807", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.reference);
        EXPECT_EQ(ReleaseNotes::isVersion(c.candidate, c.reference), c.newer);
    }
}

// The notes are this program's own: one row per version it has had, newest first, the top
// row being the version this build says it is.
TEST(ReleaseNotes, OneRowPerVersionOfThisProgramNewestFirst)
{
    const QList<ReleaseNote>& all = ReleaseNotes::all();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first().version, QStringLiteral(SCULPTORY_VERSION)) << "a new version needs its release notes";
    QSet<QString> versions;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const ReleaseNote& note = all[i];
        SCOPED_TRACE(note.version.toStdString());
        EXPECT_FALSE(versions.contains(note.version));
        versions.insert(note.version);
        // The last row has no older neighbour to compare with.
        if (i + 1 < all.size()) {
            EXPECT_TRUE(ReleaseNotes::isVersion(note.version, all[i + 1].version)) << "newest first";
        }
        EXPECT_FALSE(note.highlights.isEmpty());
        // A set drops repeats, so equal sizes mean that no highlight appears twice within a
        // version.
        EXPECT_EQ(QSet<QString>(note.highlights.cbegin(), note.highlights.cend()).size(), note.highlights.size());
        for (const QString& highlight : note.highlights) {
            EXPECT_GE(highlight.size(), 17);
            EXPECT_LE(highlight.size(), 432);
            EXPECT_TRUE(highlight.endsWith('.')) << highlight.toStdString();
        }
    }
    EXPECT_FALSE(ReleaseNotes::isVersion(all.first().version, QStringLiteral(SCULPTORY_VERSION)))
        << "no notes for a version newer than this build";
}

TEST(ReleaseNotes, NotesSince)
{
    const QList<ReleaseNote> table = {
        {"1.2.0", {"Third."}}, {"1.1.10", {"Second."}}, {"1.1.9", {"First of the patch line."}}, {"1.0", {"The start."}},
    };
    // Keeps only the version strings, in the order notes() returns them, so each expectation below
    // reads as a slice of the table from its top.
    const auto versions = [&](const QString& lastSeen) {
        QStringList list;
        for (const ReleaseNote& note : ReleaseNotes::notes(table, lastSeen))
            list << note.version;
        return list;
    };
    const QStringList all{"1.2.0", "1.1.10", "1.1.9", "1.0"};
    EXPECT_EQ(versions(""), all);
    EXPECT_EQ(versions("abc"), all) << "every row is newer than a version that reads as 0";
    EXPECT_TRUE(versions("1.2.0").isEmpty());
    EXPECT_TRUE(versions("1.2.0-beta").isEmpty());
    EXPECT_TRUE(versions("2.0").isEmpty());
    EXPECT_EQ(versions("1.1.10"), QStringList{"1.2.0"});
    EXPECT_EQ(versions("1.1.9"), QStringList({"1.2.0", "1.1.10"})) << "parts compare as numbers";
    EXPECT_EQ(versions("1.0.0"), all.mid(0, 3)) << "a missing part counts as 0";

    // The overload without a table works on the program's own notes: a null last seen version
    // gives all of them, the current version none.
    EXPECT_EQ(ReleaseNotes::notes(QString()), ReleaseNotes::all());
    EXPECT_TRUE(ReleaseNotes::notes(QStringLiteral(SCULPTORY_VERSION)).isEmpty());
}

} // namespace
} // namespace sculptory::ui::windows
