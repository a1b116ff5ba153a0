/*
 * Turns each licence family into its stored raw value and the fixed texts shown to the user, and
 * decides whether a family is still restricted. Both raw value directions read one table, and the
 * restriction check compares that same raw value with the stored answers, so changing a string
 * there makes earlier answers stop matching.
 */
#include "core/LicenseTerritory.h"

#include "core/RawValue.h"

namespace sculptory::core::LicenseTerritory {

namespace {

constexpr RawValueTable<Family, 2> kRaw{{
    {Family::hunyuanFlashVDM, "hunyuanFlashVDM"},
    {Family::hunyuanCommunity2024, "hunyuanCommunity2024"},
}};

} // namespace

QString toRaw(Family family) { return rawValueOf(kRaw, family); }
std::optional<Family> familyFromRaw(QStringView raw) { return caseForRawValue(kRaw, raw); }

QString licenseName(Family family)
{
    switch (family) {
    case Family::hunyuanFlashVDM: return QStringLiteral("Tencent Hunyuan FlashVDM Community License");
    case Family::hunyuanCommunity2024: return QStringLiteral("Tencent Hunyuan Community License");
    }
    // Reached only by a value outside the enumeration; with no default case, compilers can warn
    // about an unhandled family.
    return {};
}

QString excludedPlaces(Family family)
{
    switch (family) {
    case Family::hunyuanFlashVDM: return QStringLiteral("the European Union, the United Kingdom, or South Korea");
    case Family::hunyuanCommunity2024: return QStringLiteral("the European Union");
    }
    return {};
}

QString excludedPlacesShort(Family family)
{
    switch (family) {
    case Family::hunyuanFlashVDM: return QStringLiteral("EU, UK, South Korea");
    case Family::hunyuanCommunity2024: return QStringLiteral("European Union");
    }
    return {};
}

bool isRestricted(std::optional<Family> family, const QSet<QString>& confirmedOutside)
{
    // The family is tested first, so an empty optional is never dereferenced.
    return family && !confirmedOutside.contains(toRaw(*family));
}

} // namespace sculptory::core::LicenseTerritory
