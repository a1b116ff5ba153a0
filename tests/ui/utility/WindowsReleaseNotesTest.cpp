#include "ui/utility/windows/ReleaseNotes.h"

#include <gtest/gtest.h>

#include <QSet>

#include <map>

namespace sculptory::ui::windows {
namespace {

TEST(ReleaseNotes, VersionComparison)
{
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

TEST(ReleaseNotes, TableShape)
{
    const QList<ReleaseNote>& all = ReleaseNotes::all();
    ASSERT_EQ(all.size(), 325);
    EXPECT_EQ(all.first().version, "0.9.326");
    EXPECT_EQ(all.last().version, "0.8.0");
    QSet<QString> versions;
    std::map<qsizetype, int> rowsByCount;
    int highlights = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const ReleaseNote& note = all[i];
        SCOPED_TRACE(note.version.toStdString());
        EXPECT_FALSE(versions.contains(note.version));
        versions.insert(note.version);
        if (i + 1 < all.size()) {
            EXPECT_TRUE(ReleaseNotes::isVersion(note.version, all[i + 1].version)) << "newest first";
        }
        EXPECT_EQ(QSet<QString>(note.highlights.cbegin(), note.highlights.cend()).size(), note.highlights.size());
        for (const QString& highlight : note.highlights) {
            EXPECT_GE(highlight.toUtf8().size(), 17);
            EXPECT_LE(highlight.toUtf8().size(), 432);
        }
        ++rowsByCount[note.highlights.size()];
        highlights += int(note.highlights.size());
    }
    EXPECT_FALSE(versions.contains("0.9.161"));
    EXPECT_FALSE(versions.contains("0.9.2"));
    EXPECT_EQ(highlights, 589);
    EXPECT_EQ(rowsByCount, (std::map<qsizetype, int>{{1, 168}, {2, 86}, {3, 49}, {4, 12}, {5, 7}, {6, 2}, {7, 1}}));
}

TEST(ReleaseNotes, QuotedRows)
{
    const auto row = [](const QString& version) {
        for (const ReleaseNote& note : ReleaseNotes::all())
            if (note.version == version)
                return note.highlights;
        return QStringList();
    };
    EXPECT_EQ(row("0.9.326"),
              QStringList({"Fixed holes in TRELLIS.2 models. A cleanup step before texturing was deleting real parts of "
                           "the model, such as objects a figure holds, and leaving jagged gaps in clothing. Models now "
                           "keep their full shape. Regenerate a model to get the fix.",
                           "For the fastest texturing, update the TRELLIS.2 engine with the Update button next to it in "
                           "Settings."}));
    EXPECT_EQ(row("0.9.12"), QStringList({QString::fromUtf8("Browse every version\u2019s What\u2019s New any time: "
                                                            "Settings \u2192 About \u2192 What\u2019s New.")}));
    EXPECT_EQ(row("0.9.9"),
              QStringList({"Fixed this What's New sheet opening empty on launch. What you're reading is the proof."}));
    EXPECT_EQ(row("0.9.6"), QStringList({"Drop images straight onto the Library. Multiple files queue up one after another.",
                                         "This What's New sheet: each update tells you what changed."}));
    EXPECT_EQ(row("0.9.1"), QStringList({"Library cards show a render of the generated model, not the source photo.",
                                         "Power saver mode; live RAM/CPU/GPU usage with graphs in the status bar.",
                                         "Back button when opening a model from the Library."}));
    EXPECT_EQ(row("0.9.207").size(), 6);
    EXPECT_EQ(row("0.9.206").size(), 6);
    EXPECT_EQ(row("0.9.136").size(), 7);
}

TEST(ReleaseNotes, NotesSince)
{
    const auto versions = [](const QString& lastSeen) {
        QStringList list;
        for (const ReleaseNote& note : ReleaseNotes::notes(lastSeen))
            list << note.version;
        return list;
    };
    const QStringList all = versions("");
    ASSERT_EQ(all.size(), 325);
    EXPECT_EQ(all.first(), "0.9.326");
    EXPECT_EQ(all.last(), "0.8.0");
    EXPECT_EQ(versions("abc"), all) << "every row is newer than a version that reads as 0";
    EXPECT_TRUE(versions("0.9.326").isEmpty());
    EXPECT_TRUE(versions("0.9.326-beta").isEmpty());
    EXPECT_TRUE(versions("1.0").isEmpty());
    EXPECT_EQ(versions("0.9.325"), QStringList{"0.9.326"});
    const QStringList since160 = versions("0.9.160");
    ASSERT_EQ(since160.size(), 165);
    EXPECT_EQ(since160.first(), "0.9.326");
    EXPECT_EQ(since160.last(), "0.9.162");
    EXPECT_EQ(versions("0.9.1"), all.mid(0, 323));
}

} // namespace
} // namespace sculptory::ui::windows
