/*
 * Turns an engine's availability and install facts into the text, tone, progress, size and action
 * of its row, and words its licence. make() prepares the shared pieces of text, settles built-in
 * engines, then picks one result by availability kind. The licence functions build on one another:
 * licenceTerms gathers the notes, classifyLicence treats a non-empty result as a restriction, and
 * licenceRestrictionLine words that class for the row. Nothing is kept between calls.
 */
#include "ui/settings/engines/EngineRowStatus.h"

#include "core/Formatting.h"
#include "storage/ModelManifest.h"

#include <QSet>

#include <cmath>

namespace sculptory::ui::settings {

using Kind = ModelAvailability::Kind;
using Tone = EngineRowStatus::Tone;
using Action = EngineRowStatus::Action;

namespace {

// Cuts instead of rounding, so 0.999 gives 99 and 100 appears only once the fraction reaches 1.
QString percent(double fraction)
{
    return QString::number(static_cast<long long>(std::trunc(fraction * 100)));
}

QString oneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

} // namespace

// The form is chosen from the unrounded value: 12.4 gives "12 GB" and 9.46 gives "9.5 GB".
QString EngineRowStatus::sizeText(double gb)
{
    return (gb >= 10 ? QString::asprintf("%.0f", gb) : oneDecimal(gb)) + QStringLiteral(" GB");
}

EngineRowStatus EngineRowStatus::make(const Inputs& in)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString kind = in.isGeometryOnly ? QStringLiteral("shape only") : QStringLiteral("textured");
    const QString catalogueSize = sizeText(in.approxSizeGB);
    // A byte count of 0 means there is no installed size to show, so the approximate catalogue
    // size takes its place.
    const QString installedSize = in.installedBytes > 0 ? core::formatByteCount(in.installedBytes) : catalogueSize;
    // Ends in a separator, so a line built on it must append a last part.
    const QString lead = in.tagline + dot + kind + dot;
    const QString needs = QStringLiteral("needs %1 GB").arg(in.neededGB);
    // Having exactly the needed memory is enough: 16 GB against 16 stays normal, 15 gives a
    // warning. The tone alone changes; the action stays available, unlike in the
    // insufficientMemory case.
    const Tone memoryTone = in.physicalGB < in.neededGB ? Tone::warning : Tone::normal;
    const ModelAvailability& a = in.availability;

    // Built-in engines are settled before the main switch and carry no size and no download
    // action. A kind without its own case here, such as notDownloaded, reads as ready.
    if (in.isBuiltIn) {
        switch (a.kind()) {
        case Kind::unsupported: return {a.text(), Tone::warning, std::nullopt, {}, Action::none, true};
        case Kind::comingSoon:
            return {in.tagline + QStringLiteral(" \u00B7 coming soon"), Tone::normal, std::nullopt, {}, Action::none, false};
        default:
            return {in.tagline + QStringLiteral(" \u00B7 uses COLMAP, installed on this computer"), Tone::normal, std::nullopt, {},
                    Action::ready, false};
        }
    }
    // There is no default label, so a compiler that checks enum switches can point out a Kind
    // added later without a row.
    switch (a.kind()) {
    case Kind::ready: return {lead + needs, memoryTone, std::nullopt, installedSize, Action::remove, false};
    case Kind::settingUpEngine:
        // A known fraction gives the row progress and a stop action: 0.425 reads "installing
        // engine 42%". Without one it has neither.
        if (in.runtimeInstallFraction)
            return {lead + QStringLiteral("installing engine ") + percent(*in.runtimeInstallFraction) + QLatin1Char('%'),
                    Tone::normal, in.runtimeInstallFraction, installedSize, Action::stop, false};
        return {lead + QStringLiteral("setting up the engine"), Tone::normal, std::nullopt, installedSize, Action::none, false};
    case Kind::needsEngine:
        return {lead + QStringLiteral("downloaded, its engine still needs installing"), Tone::warning, std::nullopt,
                installedSize, Action::installRuntime, false};
    case Kind::notDownloaded: return {lead + needs, memoryTone, std::nullopt, catalogueSize, Action::get, false};
    case Kind::comingSoon:
        return {in.tagline + QStringLiteral(" \u00B7 coming soon"), Tone::normal, std::nullopt, catalogueSize, Action::none, true};
    case Kind::downloading: {
        // Clamped so the amount stays between 0 and the full size. Both figures keep one decimal,
        // unlike sizeText: half of 12 GB reads "6.0 / 12.0 GB".
        const double clamped = std::clamp(a.fraction(), 0.0, 1.0);
        return {lead + QStringLiteral("downloading ") + percent(a.fraction()) + QLatin1Char('%'), Tone::normal, a.fraction(),
                oneDecimal(clamped * in.approxSizeGB) + QStringLiteral(" / ") + oneDecimal(in.approxSizeGB)
                    + QStringLiteral(" GB"),
                Action::stop, false};
    }
    case Kind::failed:
        return {lead + (a.text().isEmpty() ? QStringLiteral("download needs attention") : a.text()), Tone::danger,
                std::nullopt, catalogueSize, Action::retry, false};
    // The figure quoted is minMemoryGB, while the ready and notDownloaded lines show neededGB.
    case Kind::insufficientMemory:
        return {QStringLiteral("Needs %1 GB memory; this computer has %2 GB").arg(in.minMemoryGB).arg(in.physicalGB),
                Tone::warning, std::nullopt, catalogueSize, Action::none, true};
    case Kind::unsupported: return {a.text(), Tone::warning, std::nullopt, catalogueSize, Action::none, true};
    // Stays undimmed and offers changeTerritory, whereas unsupported is dimmed and has no action.
    case Kind::restrictedHere:
        return {a.text(), Tone::warning, std::nullopt, catalogueSize, Action::changeTerritory, false};
    case Kind::notOnLinux:
        return {in.tagline + QStringLiteral(" \u00B7 not available on Linux yet"), Tone::normal, std::nullopt, {},
                Action::none, true};
    case Kind::notOffered: return {a.text(), Tone::warning, std::nullopt, catalogueSize, Action::none, false};
    case Kind::engineCheckFailed:
        return {lead + QStringLiteral("its engine failed its check: ") + a.text(), Tone::danger, std::nullopt,
                installedSize, Action::retry, false};
    }
    // Reached only by a value that matches no case; the row is then blank and has no action.
    return {};
}

QList<storage::ModelManifest> EngineRowStatus::dependenciesToRemove(const storage::ModelManifest& engine,
                                                                  const QList<storage::ModelManifest>& dependencies,
                                                                  const QList<storage::ModelManifest>& others)
{
    QSet<QString> stillNeeded;
    for (const storage::ModelManifest& other : others) {
        // The list may contain the engine itself. Counting it would mark its own dependencies as
        // still needed, and none would be returned.
        if (other.id == engine.id)
            continue;
        for (const QString& id : other.dependencyIDs)
            stillNeeded.insert(id);
    }
    QList<storage::ModelManifest> result;
    // With dependencies A and B, and another engine naming B, the result is A alone.
    for (const storage::ModelManifest& dependency : dependencies) {
        if (!stillNeeded.contains(dependency.id))
            result << dependency;
    }
    return result;
}

EngineLicenceBadge classifyLicence(const storage::ModelManifest& engine, const QList<storage::ModelManifest>& dependencies)
{
    // Tested before the notes, so any notes on such an engine do not change its badge.
    if (engine.engineKind == core::EngineKind::objectCapture)
        return EngineLicenceBadge::partOfSystem;
    if (!licenceTerms(engine, dependencies).isEmpty())
        return EngineLicenceBadge::restricted;
    return EngineLicenceBadge::commercialUseAllowed;
}

std::optional<QString> licenceRestrictionLine(const storage::ModelManifest& engine,
                                              const QList<storage::ModelManifest>& dependencies)
{
    if (classifyLicence(engine, dependencies) != EngineLicenceBadge::restricted)
        return std::nullopt;
    // The family is read from the engine alone. When a dependency's note is what restricts it and
    // the engine has no family, this general sentence is used.
    if (!engine.licenseFamily)
        return QStringLiteral("Its licence limits how you may use what it makes");
    return QStringLiteral("Its licence does not permit use in ")
           + core::LicenseTerritory::excludedPlacesShort(*engine.licenseFamily);
}

QString licenceTerms(const storage::ModelManifest& engine, const QList<storage::ModelManifest>& dependencies)
{
    // The engine's own note comes first, then those of the dependencies in list order. An empty
    // result matters to classifyLicence, so no placeholder text may be added here.
    QStringList notes;
    if (!engine.licenseNote.isEmpty())
        notes << engine.licenseNote;
    for (const storage::ModelManifest& dependency : dependencies) {
        if (!dependency.licenseNote.isEmpty())
            notes << dependency.licenseNote;
    }
    return notes.join(QStringLiteral("\n\n"));
}

QString badgeText(EngineLicenceBadge badge)
{
    switch (badge) {
    case EngineLicenceBadge::commercialUseAllowed: return QStringLiteral("Commercial use allowed");
    case EngineLicenceBadge::restricted: return QStringLiteral("Restricted \u00B7 read terms");
    case EngineLicenceBadge::partOfSystem: return QStringLiteral("Uses COLMAP");
    }
    return {};
}

} // namespace sculptory::ui::settings
