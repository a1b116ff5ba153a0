#pragma once

// The small enumerations whose raw values the preferences store. Each raw value is the case
// name; matching is exact and case-sensitive. (`MemoryMode` has its own header.)

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::core {

// The seed new projects start with: a fresh one each time, or the last one used.
enum class SeedDefault { newEachTime, keepLast };

inline constexpr std::array kAllSeedDefaults{SeedDefault::newEachTime, SeedDefault::keepLast};

QString toRaw(SeedDefault value);
std::optional<SeedDefault> seedDefaultFromRaw(QStringView raw);

// What several dropped images do: ask, combine them as one project, or make one project each.
enum class MultiDropDefault { ask, oneProject, separateProjects };

inline constexpr std::array kAllMultiDropDefaults{MultiDropDefault::ask, MultiDropDefault::oneProject,
                                                  MultiDropDefault::separateProjects};

QString toRaw(MultiDropDefault value);
std::optional<MultiDropDefault> multiDropDefaultFromRaw(QStringView raw);

// How long the in-between files of finished runs stay before they are pruned.
// `keepForever` has the raw value "forever" (Qt takes the bare word as a macro).
enum class InBetweenRetention { oneDay, sevenDays, thirtyDays, keepForever };

inline constexpr std::array kAllInBetweenRetentions{InBetweenRetention::oneDay, InBetweenRetention::sevenDays,
                                                    InBetweenRetention::thirtyDays, InBetweenRetention::keepForever};

QString toRaw(InBetweenRetention value);
std::optional<InBetweenRetention> inBetweenRetentionFromRaw(QStringView raw);

// The detail of the watertight conversion behind STL and 3MF exports.
enum class PrintQuality { standard, high, ultra };

inline constexpr std::array kAllPrintQualities{PrintQuality::standard, PrintQuality::high, PrintQuality::ultra};

QString toRaw(PrintQuality value);
std::optional<PrintQuality> printQualityFromRaw(QStringView raw);

// The resolution handed to the export manager's print conversion: 160, 224 or 288.
constexpr int printResolution(PrintQuality quality) { return static_cast<int>(quality) * 64 + 160; }

// The tier a machine gets when the user has not chosen one: ultra from 64 GB of memory,
// high from 32 GB, standard below.
PrintQuality printQualityForMemory(int memoryGB);

} // namespace sculptory::core
