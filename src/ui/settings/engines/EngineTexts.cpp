/*
 * Builds the sentences the engine manager shows from values handed in as arguments, so none of
 * these functions keeps state or depends on being called in a certain order. Most assemble one
 * string from fixed phrases, manifest fields and formatted numbers. Where there may be nothing to
 * say, the result is an empty string or an empty optional, and the caller has to test for that
 * before placing it.
 */
#include "ui/settings/engines/EngineTexts.h"

#include "core/Formatting.h"
#include "storage/ModelManifest.h"

namespace sculptory::ui::settings::EngineTexts {

using core::EngineKind;

QString displayName(EngineKind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. A value without a case leaves the switch and gives an empty name.
    switch (kind) {
    case EngineKind::trellis2MLX: return QStringLiteral("TRELLIS.2");
    case EngineKind::objectCapture: return QStringLiteral("Photo Scan");
    case EngineKind::tripoSR: return QStringLiteral("TripoSR");
    case EngineKind::hunyuan3D: return QStringLiteral("Hunyuan3D-2");
    case EngineKind::sf3d: return QStringLiteral("Stable Fast 3D");
    case EngineKind::triposG: return QStringLiteral("TripoSG");
    case EngineKind::sam3DObjects: return QStringLiteral("SAM 3D Objects");
    case EngineKind::spar3d: return QStringLiteral("Stable Point-Aware 3D");
    case EngineKind::step1X: return QStringLiteral("Step1X-3D");
    case EngineKind::hi3DGen: return QStringLiteral("Hi3DGen");
    case EngineKind::pixal3D: return QStringLiteral("Pixal3D");
    case EngineKind::lato2: return QStringLiteral("ZOVI.2");
    }
    return {};
}

QString purpose(EngineKind kind)
{
    // Like displayName, this gives an empty string for a kind without a case, so a new engine
    // needs an entry in both functions.
    switch (kind) {
    case EngineKind::trellis2MLX: return QStringLiteral("Default. Textured image to 3D, on CUDA or the CPU.");
    case EngineKind::objectCapture: return QStringLiteral("Photogrammetry from your photos.");
    case EngineKind::tripoSR: return QStringLiteral("Fast draft.");
    case EngineKind::hunyuan3D: return QStringLiteral("High detail.");
    case EngineKind::sf3d: return QStringLiteral("Fast textured mesh.");
    case EngineKind::triposG: return QStringLiteral("Sharpest geometry, with texture.");
    case EngineKind::sam3DObjects: return QStringLiteral("Meta's SAM 3D objects.");
    case EngineKind::spar3d: return QStringLiteral("Point-aware, with materials.");
    case EngineKind::step1X: return QStringLiteral("Sharp, printable geometry from one photo.");
    case EngineKind::hi3DGen: return QStringLiteral("Normal-bridged sharp geometry from one photo.");
    case EngineKind::pixal3D: return QStringLiteral("Back-projected detail from one photo. Big-memory.");
    case EngineKind::lato2: return QStringLiteral("Artist topology with a vertex budget. Big-memory.");
    }
    return {};
}

QString updateAdds(const QStringList& capabilities)
{
    // Without this return an empty list would still produce the frame of the sentence, " Adds .".
    if (capabilities.isEmpty())
        return {};
    QStringList names;
    for (const QString& name : capabilities) {
        // Only identifiers with a friendlier wording are translated; others pass through as they
        // are. For example, "geometry_high" followed by "foo" becomes " Adds high-detail geometry,
        // foo."
        if (name == QLatin1String("geometry_only"))
            names << QStringLiteral("fast geometry-only export");
        else if (name == QLatin1String("geometry_high"))
            names << QStringLiteral("high-detail geometry");
        else
            names << name;
    }
    // The leading space lets a caller append the result straight to a preceding sentence, and the
    // empty result then adds no stray blank.
    return QStringLiteral(" Adds ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
}

std::optional<QString> storageSummary(bool configured, bool mounted, std::int64_t installedBytes,
                                      const std::optional<QString>& volumeName,
                                      const std::optional<std::int64_t>& freeBytes)
{
    // Both conditions are needed: a workspace can be configured while its drive is unplugged, and
    // then no figures are given at all.
    if (!configured || !mounted)
        return std::nullopt;
    // The fallback covers only a missing name. A name that is present but empty is used as it is.
    QString text = core::formatByteCount(installedBytes) + QStringLiteral(" on ")
                   + volumeName.value_or(QStringLiteral("Internal disk"));
    // This tests whether the value is known, not whether it is above zero, so a full drive still
    // gets its free-space part while an unknown amount leaves it out.
    if (freeBytes)
        text += QStringLiteral(" \u00B7 ") + core::formatByteCount(*freeBytes) + QStringLiteral(" free");
    return text;
}

std::optional<MemoryNote> memoryNote(const storage::ModelManifest& row, int physicalGB)
{
    // The three thresholds are tested from most to least severe and the first match wins, so their
    // order matters. With a minimum of 16, full features at 24 and 32 recommended, 12 GB gives
    // danger, 16 gives warning, 24 gives info and 32 gives no note.
    if (physicalGB < row.minUnifiedMemoryGB)
        return MemoryNote{MemoryNote::Level::danger,
                          QStringLiteral("This computer has %1 GB. This model needs %2 GB or more, so it is not available here.")
                              .arg(physicalGB)
                              .arg(row.minUnifiedMemoryGB)};
    // A row without a full-feature figure falls back to the minimum. The check above has already
    // ruled out less than that, so the warning cannot appear and the reduced-feature note is not
    // used.
    if (physicalGB < row.fullFeatureMemoryGB.value_or(row.minUnifiedMemoryGB))
        return MemoryNote{MemoryNote::Level::warning,
                          row.reducedFeatureNote + QStringLiteral(" This computer has %1 GB.").arg(physicalGB)};
    if (physicalGB < row.recommendedUnifiedMemoryGB)
        return MemoryNote{MemoryNote::Level::info,
                          QStringLiteral("Tight on this computer's %1 GB. %2 GB is recommended for smooth runs.")
                              .arg(physicalGB)
                              .arg(row.recommendedUnifiedMemoryGB)};
    return std::nullopt;
}

QString regionPromptMessage(const storage::ModelManifest& row)
{
    // The licence name and the excluded places both come from the licence family, so they always
    // belong together. A row without a family gets generic words that still read as a sentence:
    // "the publisher's licence, which does not permit use in certain places".
    const QString licence = row.licenseFamily ? core::LicenseTerritory::licenseName(*row.licenseFamily)
                                              : QStringLiteral("publisher's");
    const QString places = row.licenseFamily ? core::LicenseTerritory::excludedPlaces(*row.licenseFamily)
                                             : QStringLiteral("certain places");
    return row.name + QStringLiteral(" is covered by the ") + licence
           + QStringLiteral(" licence, which does not permit use in ") + places
           + QStringLiteral(", and that limit covers the models you generate with it. You can change your answer any "
                            "time in Settings.");
}

QString licencePromptMessage(const storage::ModelManifest& row)
{
    QString text = row.name + QStringLiteral(" is distributed under the ") + row.license
                   + QStringLiteral(" license by its publisher.");
    // The publisher's own note goes between the licence and the size, with its separating space
    // added only when there is a note.
    if (!row.licenseNote.isEmpty())
        text += QLatin1Char(' ') + row.licenseNote;
    // The size is rounded to whole gigabytes, so 14.6 is shown as 15 and anything below half a
    // gigabyte as 0.
    text += QStringLiteral(" Once installed it uses \u2248") + QString::asprintf("%.0f", row.approxSizeGB)
            + QStringLiteral(" GB on your drive (engine, weights, and everything it needs to run). Recommended memory: ")
            + QString::number(row.recommendedUnifiedMemoryGB) + QStringLiteral(" GB.");
    return text;
}

QString packSourcesMessage(const QString& engineName, const QString& sources)
{
    // The sources text is inserted unchanged between two line breaks, so the caller has to supply
    // the bullets and the breaks between hosts.
    return QStringLiteral("No ready-made ") + engineName
           + QStringLiteral(" engine is published for this computer, so Sculptory makes one here. It first looks up the "
                            "engine\u2019s packages and checks every file against the SHA-256 its source publishes, then "
                            "builds the engine from exactly those files.\n\nIt fetches from:\n")
           + sources
           + QStringLiteral("\n\nThe sizes are known only once the packages are looked up; an engine usually takes "
                            "several gigabytes. You can stop it at any time and go on later.");
}

QString licenceAgreeTitle(const storage::ModelManifest& row)
{
    // The stronger wording follows the same test as the extra note in licencePromptMessage, so the
    // button asks for agreement exactly when that note is part of the question.
    return row.licenseNote.isEmpty() ? QStringLiteral("Accept & Download") : QStringLiteral("I agree and download");
}

QString failureReport(const QString& failure, const std::optional<QString>& targetPackVersion,
                      const QString& diagnosticsSummary)
{
    // Lines are collected first and joined at the end; the empty strings in the list become the
    // blank lines that separate the heading, the error block and the diagnostics.
    QStringList lines{QStringLiteral("Sculptory engine install/update failed"), QString(),
                      QStringLiteral("Error: ") + failure};
    // A version that is missing and one that is empty are treated alike, so the report never has a
    // "Target pack:" line with nothing after it.
    if (targetPackVersion && !targetPackVersion->isEmpty())
        lines << QStringLiteral("Target pack: ") + *targetPackVersion;
    lines << QString() << diagnosticsSummary;
    return lines.join(QLatin1Char('\n'));
}

QString verifyingText(std::int64_t elapsedSeconds)
{
    // A negative time, as after the system clock is set back, counts as zero and cannot put minus
    // signs into the text.
    const std::int64_t seconds = std::max<std::int64_t>(0, elapsedSeconds);
    // Seconds are padded to two digits and minutes run on without hours: 75 gives 1:15, 65 gives
    // 1:05 and 3600 gives 60:00.
    return QStringLiteral("Verifying and installing\u2026 %1:%2")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace sculptory::ui::settings::EngineTexts
