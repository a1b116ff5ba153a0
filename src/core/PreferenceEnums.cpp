/*
 * Maps the preference enumerations to the strings kept in the preferences and back, and picks a
 * print quality from the machine's memory. Each enumeration has one table that serves both
 * directions, so the two cannot drift apart. The strings are a storage format: renaming one leaves
 * values already saved without a match.
 */
#include "core/PreferenceEnums.h"

#include "core/RawValue.h"

namespace sculptory::core {

namespace {

// A new case needs a row here as well as an entry in the header's list of all cases.
constexpr RawValueTable<SeedDefault, 2> kSeedDefaultRaw{{
    {SeedDefault::newEachTime, "newEachTime"},
    {SeedDefault::keepLast, "keepLast"},
}};

constexpr RawValueTable<MultiDropDefault, 3> kMultiDropDefaultRaw{{
    {MultiDropDefault::ask, "ask"},
    {MultiDropDefault::oneProject, "oneProject"},
    {MultiDropDefault::separateProjects, "separateProjects"},
}};

constexpr RawValueTable<InBetweenRetention, 4> kInBetweenRetentionRaw{{
    {InBetweenRetention::oneDay, "oneDay"},
    {InBetweenRetention::sevenDays, "sevenDays"},
    {InBetweenRetention::thirtyDays, "thirtyDays"},
    {InBetweenRetention::keepForever, "forever"},
}};

constexpr RawValueTable<PrintQuality, 3> kPrintQualityRaw{{
    {PrintQuality::standard, "standard"},
    {PrintQuality::high, "high"},
    {PrintQuality::ultra, "ultra"},
}};

} // namespace

QString toRaw(SeedDefault value) { return rawValueOf(kSeedDefaultRaw, value); }
std::optional<SeedDefault> seedDefaultFromRaw(QStringView raw) { return caseForRawValue(kSeedDefaultRaw, raw); }

QString toRaw(MultiDropDefault value) { return rawValueOf(kMultiDropDefaultRaw, value); }
std::optional<MultiDropDefault> multiDropDefaultFromRaw(QStringView raw)
{
    return caseForRawValue(kMultiDropDefaultRaw, raw);
}

QString toRaw(InBetweenRetention value) { return rawValueOf(kInBetweenRetentionRaw, value); }
std::optional<InBetweenRetention> inBetweenRetentionFromRaw(QStringView raw)
{
    return caseForRawValue(kInBetweenRetentionRaw, raw);
}

QString toRaw(PrintQuality value) { return rawValueOf(kPrintQualityRaw, value); }
std::optional<PrintQuality> printQualityFromRaw(QStringView raw) { return caseForRawValue(kPrintQualityRaw, raw); }

PrintQuality printQualityForMemory(int memoryGB)
{
    // Tested from the highest tier down, since 64 also passes the test for 32. Thus 64 gives ultra
    // (resolution 2 * 64 + 160 = 288), 63 and 32 give high (224), and 31 or less, zero included,
    // gives standard (160).
    if (memoryGB >= 64)
        return PrintQuality::ultra;
    if (memoryGB >= 32)
        return PrintQuality::high;
    return PrintQuality::standard;
}

} // namespace sculptory::core
