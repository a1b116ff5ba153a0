/*
 * Pins down exact wording and raw names: error texts with their follow-up actions, byte counts,
 * durations, appearance values and the licence restriction. Texts are compared as whole strings,
 * so one changed character, a curly quote included, fails a test. The tests share no state and can
 * run in any order.
 */
#include "core/AppAppearance.h"
#include "core/ErrorCatalog.h"
#include "core/Formatting.h"
#include "core/LicenseTerritory.h"

#include <gtest/gtest.h>

using namespace sculptory::core;
using FollowUp = AppError::FollowUp;

namespace {

TEST(ErrorCatalog, TextsAndFollowUps)
{
    // 8,200,000,000 bytes reads as 8.2 GB because the units are decimal, which puts it below the
    // 10 GB limit the text names.
    const AppError low = ErrorCatalog::lowWorkspaceSpace(8'200'000'000, true);
    EXPECT_EQ(low.title(), "Not enough space on the workspace drive");
    EXPECT_EQ(low.explanation(), "Only 8.2 GB free. Generation is blocked below 10 GB.");
    EXPECT_EQ(low.followUps(), (QList<FollowUp>{FollowUp::openSettings, FollowUp::revealWorkspace}));

    const AppError disconnected = ErrorCatalog::ssdDisconnected("");
    EXPECT_EQ(disconnected.title(), "External SSD not connected");
    EXPECT_EQ(disconnected.explanation(), QString::fromUtf8("The workspace lives on \u201C\u201D, which is not mounted right now."));
    EXPECT_EQ(disconnected.followUps(), QList<FollowUp>{FollowUp::openSettings});

    const AppError notWritable = ErrorCatalog::workspaceNotWritable("/media/me/Studio/Sculptory");
    EXPECT_EQ(notWritable.explanation(), QString::fromUtf8("Sculptory can\u2019t write inside /media/me/Studio/Sculptory."));

    const AppError image = ErrorCatalog::imageUnreadable("photo.heic");
    EXPECT_EQ(image.title(), QString::fromUtf8("Couldn\u2019t read the image"));
    EXPECT_EQ(image.explanation(), QString::fromUtf8("\u201Cphoto.heic\u201D isn\u2019t a supported image, or the file is damaged."));
    EXPECT_EQ(image.suggestedFix(), "Use PNG, JPEG, HEIC, or TIFF. Transparent PNG works best.");
    EXPECT_TRUE(image.followUps().isEmpty());
    EXPECT_EQ(image.message(), image.explanation() + "\n\n" + image.suggestedFix());
}

TEST(ErrorCatalog, EveryErrorIsItsOwn)
{
    const AppError a = ErrorCatalog::imageUnreadable("a.png");
    const AppError b = ErrorCatalog::imageUnreadable("a.png");
    // Two errors built from the same argument get different ids and compare unequal, so a check
    // that they say the same has to compare their texts.
    EXPECT_NE(a.id(), b.id());
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.explanation(), b.explanation());
    EXPECT_EQ(label(FollowUp::revealOutputs), "Reveal Outputs");
}

TEST(Formatting, ByteCountsUseDecimalUnits)
{
    // Rounding can carry into the next unit: 999,499 stays 999 KB, while 999,999 rounds to 1000 KB
    // and so becomes 1 MB. Trailing zeros are dropped, and zero and one have wordings of their
    // own.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Zero KB"},          {1, "1 byte"},           {999, "999 bytes"},     {1000, "1 KB"},
        {180'000, "180 KB"},     {999'499, "999 KB"},     {999'999, "1 MB"},      {4'400'000, "4.4 MB"},
        {4'000'000, "4 MB"},     {8'200'000'000, "8.2 GB"}, {1'234'567'890, "1.23 GB"},
        {3'500'000'000'000, "3.5 TB"}, {-4'400'000, "-4.4 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(formatByteCount(bytes), QString::fromUtf8(text));
    }
}

TEST(Formatting, Durations)
{
    // Minutes start at 90 seconds, not 60, so 89.4 is still 89 s. The fraction is cut off: 120.9
    // counts as 120, and a remainder of zero seconds is left out, giving 2 min.
    const std::pair<double, const char*> cases[] = {
        {0, "0 s"}, {42.4, "42 s"}, {89.4, "89 s"}, {90, "1 min 30 s"}, {120.9, "2 min"}, {185, "3 min 5 s"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), QString::fromUtf8(text));
}

TEST(AppAppearance, RawValuesAreTheCaseNames)
{
    EXPECT_EQ(toRaw(AppAppearance::automatic), "auto");
    EXPECT_EQ(appAppearanceFromRaw(u"dark"), AppAppearance::dark);
    // Matching is case-sensitive, and an unknown spelling gives no value instead of a default.
    EXPECT_EQ(appAppearanceFromRaw(u"Dark"), std::nullopt);
}

TEST(LicenseTerritory, RestrictionFollowsTheStoredAnswers)
{
    using namespace LicenseTerritory;
    const QSet<QString> freshInstall;
    EXPECT_TRUE(isRestricted(Family::hunyuanFlashVDM, freshInstall));
    EXPECT_FALSE(isRestricted(std::nullopt, freshInstall));

    // An answer lifts the restriction for its own family only, and a name that matches no family
    // does no harm.
    const QSet<QString> answered{"hunyuanFlashVDM", "somethingElse"};
    EXPECT_FALSE(isRestricted(Family::hunyuanFlashVDM, answered));
    EXPECT_TRUE(isRestricted(Family::hunyuanCommunity2024, answered));

    EXPECT_EQ(familyFromRaw(u"hunyuanCommunity2024"), Family::hunyuanCommunity2024);
    EXPECT_EQ(excludedPlacesShort(Family::hunyuanFlashVDM), "EU, UK, South Korea");
    EXPECT_EQ(licenseName(Family::hunyuanCommunity2024), "Tencent Hunyuan Community License");
}

} // namespace
