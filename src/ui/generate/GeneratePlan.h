#pragma once

#include "core/OutputMode.h"
#include "storage/ModelOption.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the generate card says about the next run, and how the engine picker searches and
// groups the engines. Pure: the same arguments give the same text (list joining follows the
// locale given).
namespace sculptory::ui::GeneratePlan {

// The engine picker's groups, in their order.
enum class EngineGroup { installed = 0, getMore = 1, cantUse = 2 };
inline constexpr EngineGroup kAllEngineGroups[] = {EngineGroup::installed, EngineGroup::getMore, EngineGroup::cantUse};
std::optional<EngineGroup> engineGroupFromRaw(int raw);
QString groupTitle(EngineGroup group);

// An on/off option: its choice values are exactly the set {"on", "off"}.
bool isToggle(const storage::ModelOption& option);

// How the settings differ from the engine's defaults at `memoryGB`, as short lower-case
// phrases: one per option whose current value is not its effective default, then the mesh,
// then "a fixed seed".
QStringList customChanges(const QList<storage::ModelOption>& options, const QMap<QString, QString>& selected,
                          int memoryGB, core::OutputMode outputMode, bool fixedSeed);

// "Custom: Balanced with high quality texture and a fixed seed."; none without changes.
std::optional<QString> customSummary(const std::optional<QString>& base, const QStringList& changes,
                                     const QLocale& locale = QLocale());

// "≈ 42 s · about 16 GB memory"; the memory part alone without a time.
QString estimate(std::optional<double> seconds, int memoryGB);

// The typical time beside an engine in the picker: "89 s" below 90 seconds (truncated),
// else whole minutes rounded half away from zero ("2 min").
QString pickerTime(double seconds);

// Whether an engine matches the picker's search, and the reason shown when only its tagline did.
struct Match {
    bool matches = false;
    std::optional<QString> reason;

    friend bool operator==(const Match&, const Match&) = default;
};
Match match(const QString& query, const QString& name, const QString& tagline);

} // namespace sculptory::ui::GeneratePlan
