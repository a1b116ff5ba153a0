#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// Licence families whose terms exclude some places. The user answers once per family that
// they are outside those places; nothing in the application determines where the user is.
namespace sculptory::core::LicenseTerritory {

enum class Family { hunyuanFlashVDM, hunyuanCommunity2024 };

inline constexpr std::array kAllFamilies{Family::hunyuanFlashVDM, Family::hunyuanCommunity2024};

QString toRaw(Family family); // the case name
std::optional<Family> familyFromRaw(QStringView raw);

QString licenseName(Family family);            // "Tencent Hunyuan Community License"
QString excludedPlaces(Family family);         // in a sentence: "the European Union"
QString excludedPlacesShort(Family family);    // "EU, UK, South Korea"

// Whether an engine of `family` may not be used here: true unless the row has no family
// or the family's raw value is among the stored answers. Unknown raw values are ignored.
bool isRestricted(std::optional<Family> family, const QSet<QString>& confirmedOutside);

} // namespace sculptory::core::LicenseTerritory
