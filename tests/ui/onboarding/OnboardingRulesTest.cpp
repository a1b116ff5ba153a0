// The walkthrough's rules: the machine check, the memory sentence, the drive notes and the
// ready step's summary.

#include "ui/onboarding/OnboardingRules.h"

#include <gtest/gtest.h>

namespace sculptory::ui::onboarding {
namespace {

TEST(OnboardingRules, TheMachineCheckNeedsSixtyFourBitsMemoryAndOpenGL33)
{
    // The facts are, in order, processor name, 64-bit flag, memory in GB and an optional OpenGL
    // 3.3 answer. The rows with 7 and 8 GB pin the memory limit: 8 passes, 7 does not.
    struct Case {
        MachineFacts facts;
        bool supported;
        // Not simply the opposite of supported: while the graphics answer is unset both are false,
        // so the machine does not pass yet but nobody is told it failed.
        bool notice;
    };
    const QList<Case> cases{
        {{"cpu", true, 16, true}, true, false},
        {{"cpu", true, 16, std::nullopt}, false, false}, // still checking: no notice yet
        {{"cpu", true, 16, false}, false, true},
        {{"cpu", false, 16, true}, false, true},
        {{"cpu", true, 7, true}, false, true},
        {{"cpu", true, 8, true}, true, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(machineSupported(test.facts), test.supported);
        EXPECT_EQ(machineNotice(test.facts).has_value(), test.notice);
    }
}

TEST(OnboardingRules, MemorySentenceCountsTheEnginesThatDoNotFit)
{
    // Zero and one have wordings of their own; 3 shows a larger count written as a number.
    EXPECT_EQ(memorySentence(0), "Memory \u00b7 runs every engine");
    EXPECT_EQ(memorySentence(1), "Memory \u00b7 runs every engine but one");
    EXPECT_EQ(memorySentence(3), "Memory \u00b7 runs all but 3 engines");
}

TEST(OnboardingRules, TheRecommendedDriveIsExternalThenRoomier)
{
    // Each volume has a name, a path, its free bytes and an external flag. The functions under
    // test take or return an index into this list, so reordering it changes the expected numbers
    // below.
    const QList<VolumeInfo> volumes{{"Mac", "/", 400'000'000'000, false},
                                    {"Small", "/media/u/Small", 14'999'999'999, true},
                                    {"A", "/media/u/A", 100'000'000'000, true},
                                    {"B", "/media/u/B", 200'000'000'000, true},
                                    {"C", "/media/u/C", 200'000'000'000, true}};
    // Mac has the most room but loses to the externals; B and C tie at 200 GB, ahead of A's 100
    // GB, and index 3 is B.
    EXPECT_EQ(recommendedVolume(volumes), 3) << "an equal later one does not replace it";
    EXPECT_EQ(volumeNote(volumes, 0), "Internal disk");
    // Small is external but one byte short of 15 GB, and the shortage takes the place of
    // "External" in its note.
    EXPECT_EQ(volumeNote(volumes, 1), "Too full for engines (6 to 15 GB each)");
    EXPECT_EQ(volumeNote(volumes, 2), "External");
    EXPECT_EQ(volumeNote(volumes, 3), "External \u00b7 recommended");
    // The note depends on the whole list: the same Mac is "Internal disk" above, but recommended
    // when it stands alone.
    EXPECT_EQ(volumeNote({volumes[0]}, 0), "Recommended");
    // -1 means no volume has enough room, so check the result before using it as an index.
    EXPECT_EQ(recommendedVolume({volumes[1]}), -1);
    // Exactly 15 GB free is room enough.
    const QList<VolumeInfo> justEnough{{"Mac", "/", 400'000'000'000, false}, {"Edge", "/media/u/Edge", 15'000'000'000, true}};
    EXPECT_EQ(recommendedVolume(justEnough), 1);
    EXPECT_EQ(volumeNote(justEnough, 1), "External \u00b7 recommended");
}

TEST(OnboardingRules, ReadySummaryTable)
{
    struct Case {
        QStringList ready, pending;
        QString title, detail;
    };
    // Once anything is pending, the detail names only the pending engines. The title adds a
    // downloading count for 2 ready and 1 pending, but not for 1 and 1.
    const QList<Case> cases{
        {{}, {}, "0 engines ready",
         "You did not add a model, which is fine. You can add one any time from the model picker or Settings, and it "
         "downloads in the background."},
        {{"TripoSR"}, {}, "1 engine ready", "TripoSR is ready to use. Drop in a photo and generate."},
        {{"TripoSR"}, {"TRELLIS.2"}, "1 engine ready", "TRELLIS.2 continues in Activity."},
        {{"A", "B"}, {"C"}, "2 engines ready \u00b7 1 downloading", "C continues in Activity."},
        {{}, {"A", "B"}, "0 engines ready \u00b7 2 downloading", "A, B continues in Activity."},
        {{"A", "B"}, {}, "2 engines ready", "A and B are ready to use. Drop in a photo and generate."},
        {{"A", "B", "C"}, {}, "3 engines ready", "A, B and C are ready to use. Drop in a photo and generate."},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(readyEnginesTitle(test.ready.size(), test.pending.size()), test.title);
        EXPECT_EQ(readyEnginesDetail(test.ready, test.pending), test.detail);
    }
    // Photo Scan alone cannot work from one photo: the sentence says what it needs.
    EXPECT_EQ(readyEnginesDetail({"Photo Scan"}, {}, false),
              "Photo Scan is ready to use. Drop in at least 8 photos of one object from different angles and generate.");
    // The last argument selects the one-photo wording, although Photo Scan is still named among
    // the ready engines.
    EXPECT_EQ(readyEnginesDetail({"Photo Scan", "TripoSR"}, {}, true),
              "Photo Scan and TripoSR are ready to use. Drop in a photo and generate.");
    EXPECT_EQ(subjectList({}), "");
    // Steps count from zero but are shown from one, so step 2 of 4 reads "3 / 4".
    EXPECT_EQ(progressText(2, 4), "3 / 4");
}

} // namespace
} // namespace sculptory::ui::onboarding
