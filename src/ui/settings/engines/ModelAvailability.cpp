/*
 * Decides what state a model row is in, in two stages. availabilityFacts() collects what matters
 * from the row, settings, downloads and engine installer into a plain struct, and
 * decideAvailability() turns that struct into one kind with its text, without asking the model
 * anything. The first matching test wins, so the order of the tests is itself the rule.
 */
#include "ui/settings/engines/ModelAvailability.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "engines/EngineInstaller.h"
#include "storage/ModelDownloadManager.h"
#include "ui/settings/engines/EngineCatalog.h"

namespace sculptory::ui::settings {

using Kind = ModelAvailability::Kind;
using StateKind = storage::ModelInstallState::Kind;

// Blocks that no download can lift come before the download and engine states. For example, a row
// needing 24 GB on a 16 GB computer reports "Needs 24 GB of memory. This computer has 16 GB." even
// if its download has also failed.
ModelAvailability decideAvailability(const AvailabilityFacts& f)
{
    // Each flag has its own key: debug mode opens developerOnly rows, a developer setup opens
    // comingSoon ones. A row with both flags needs both.
    if ((f.developerOnly && !f.debugMode) || (f.comingSoon && !f.developerSetup))
        return ModelAvailability::plain(Kind::comingSoon);
    if (f.licenseFamily && !f.familyConfirmed)
        return ModelAvailability::with(Kind::restrictedHere,
                                       QStringLiteral("Not available where you are. Its licence excludes ")
                                           + core::LicenseTerritory::excludedPlacesShort(*f.licenseFamily)
                                           + QLatin1Char('.'));
    // Photo Scan is settled here either way, so the memory, download and engine tests below do not
    // apply to it.
    if (f.isPhotoScan)
        return f.photoScanSupported
                   ? ModelAvailability::plain(Kind::ready)
                   : ModelAvailability::with(Kind::unsupported,
                                             QStringLiteral("This computer can't run Photo Scan: COLMAP is not "
                                                            "installed. The AI models still work."));
    if (f.physicalGB < f.minimumGB)
        return ModelAvailability::with(Kind::insufficientMemory, QStringLiteral("Needs %1 GB of memory. This computer has %2 GB.")
                                                                     .arg(f.minimumGB)
                                                                     .arg(f.physicalGB));
    if (f.fullyInstalled)
        return ModelAvailability::plain(Kind::ready);
    // The row's own state is first in the list, so its download is reported ahead of a
    // dependency's. The percentage belongs to that one entry, not to the whole set.
    for (qsizetype i = 0; i < f.states.size(); ++i) {
        if (f.states[i].kind() == StateKind::downloading)
            return ModelAvailability{Kind::downloading, f.states[i].percent(), f.remaining.value(i), {}};
    }
    for (const storage::ModelInstallState& state : f.states) {
        if (state.kind() == StateKind::failed)
            return ModelAvailability::with(Kind::failed, state.failureText());
    }
    if (f.packInstalling)
        return ModelAvailability::plain(Kind::settingUpEngine);
    // A developer setup does not need the downloads, so missing ones are passed over and only the
    // engine is left to judge.
    if (!f.developerSetup) {
        for (const storage::ModelInstallState& state : f.states) {
            if (state.kind() != StateKind::installed)
                return ModelAvailability::plain(Kind::notDownloaded);
        }
    }
    if (!f.hasInstaller || f.packInstalled)
        return ModelAvailability::plain(Kind::settingUpEngine);
    return ModelAvailability::plain(f.releaseKnown ? Kind::needsEngine : Kind::settingUpEngine);
}

AvailabilityFacts availabilityFacts(const app::AppModel& model, const storage::ModelManifest& row)
{
    AvailabilityFacts f;
    f.developerOnly = row.developerOnly;
    f.comingSoon = row.comingSoon;
    f.debugMode = debugModeStored(model);
    f.developerSetup = storage::ModelDownloadManager::devEngineAvailable(row);
    f.licenseFamily = row.licenseFamily;
    f.familyConfirmed = row.licenseFamily
                        && model.settings().territoriesConfirmedOutside().contains(
                            core::LicenseTerritory::toRaw(*row.licenseFamily));
    f.isPhotoScan = row.engineKind == core::EngineKind::objectCapture;
    f.photoScanSupported = model.photoScanAvailable();
    f.physicalGB = storage::ModelDownloadManager::physicalMemoryGB();
    f.minimumGB = row.minUnifiedMemoryGB;
    f.fullyInstalled = model.generatorFullyInstalled(row);
    // The row goes first, then its dependencies. States and remaining texts are appended in the
    // same pass, because decideAvailability() pairs them by index.
    QList<storage::ModelManifest> rows{row};
    rows += requiredDependencies(model, row);
    for (const storage::ModelManifest& entry : rows) {
        f.states << model.modelDownloads().state(entry);
        f.remaining << model.modelDownloads().remainingText(entry);
    }
    // There may be no installer for this engine kind; the pack facts then keep their defaults.
    if (const engines::EngineInstaller* installer = model.engineInstaller(row.engineKind)) {
        f.hasInstaller = true;
        f.packInstalling = installer->state().isInstalling();
        f.packInstalled = installer->isInstalled();
        f.releaseKnown = installer->release().has_value();
    }
    return f;
}

ModelAvailability availability(const app::AppModel& model, const storage::ModelManifest& row)
{
    return decideAvailability(availabilityFacts(model, row));
}

} // namespace sculptory::ui::settings
