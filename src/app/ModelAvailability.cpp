/*
 * Answers whether a generator can run here in two stages: the current facts are copied out of the
 * model and its services, then a function that sees only those facts picks one answer. The order
 * of the tests in that function is the priority of the answers, since the first match returns. The
 * resulting value carries its kind plus a fraction, time left or text where the kind has one, and
 * is turned into a status line on request.
 */
#include "app/ModelAvailability.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "engines/EngineInstaller.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"

#include <cmath>

namespace sculptory::app {

using Kind = ModelAvailability::Kind;
using StateKind = storage::ModelInstallState::Kind;

// The constructor takes only a kind and a text, so the two download values are set afterwards; for
// other kinds they keep 0 and no value, which keeps the defaulted comparison meaningful.
ModelAvailability ModelAvailability::downloading(double fraction, std::optional<QString> timeLeft)
{
    ModelAvailability a(Kind::downloading);
    a.m_fraction = fraction;
    a.m_timeLeft = std::move(timeLeft);
    return a;
}

// An empty message is allowed here: statusText() puts a general sentence in its place.
ModelAvailability ModelAvailability::failed(QString message)
{
    return ModelAvailability(Kind::failed, std::move(message));
}

std::optional<QString> ModelAvailability::statusText() const
{
    switch (m_kind) {
    case Kind::ready: return std::nullopt;
    case Kind::downloading: {
        // A fraction that is no number reads as nothing done yet.
        const double percent = std::isfinite(m_fraction) ? std::trunc(m_fraction * 100) : 0;
        // Truncating instead of rounding keeps 100% for a fraction that has reached 1: 0.999 gives
        // 99.9 and shows as 99%.
        QString text = QStringLiteral("Downloading %1%").arg(static_cast<long long>(percent));
        if (m_timeLeft)
            text += QStringLiteral(", ") + *m_timeLeft;
        return text;
    }
    case Kind::failed: return m_text.isEmpty() ? QStringLiteral("Download needs attention") : m_text;
    case Kind::settingUpEngine: return QStringLiteral("Setting up the engine\u2026");
    case Kind::needsEngine: return QStringLiteral("Downloaded. Its engine still needs installing.");
    case Kind::notDownloaded: return QStringLiteral("Not downloaded");
    case Kind::comingSoon: return QStringLiteral("Coming soon");
    case Kind::insufficientMemory:
    case Kind::unsupported:
    case Kind::restrictedHere:
    case Kind::notOffered: return m_text;
    case Kind::notOnLinux: return QStringLiteral("Not available on Linux yet");
    case Kind::engineCheckFailed: return QStringLiteral("Its engine failed its check: ") + m_text;
    }
    // Every enumerator returns inside the switch; this covers a value outside the enum.
    return std::nullopt;
}

// Moving a test changes the answer whenever two of them apply. A generator that is short of memory
// and also not downloaded reports the memory, because that test comes first.
ModelAvailability decideAvailability(const AvailabilityFacts& f)
{
    // 1. Hidden: developer-only outside debug mode, announced without a developer setup.
    if ((f.developerOnly && !f.debugMode) || (f.comingSoon && !f.developerSetup))
        return ModelAvailability::comingSoon();
    // Without its runner script nothing else matters: the engine cannot run here.
    if (!f.isPhotoScan && !f.runnerPresent)
        return ModelAvailability::notOnLinux();
    // Nor, for an engine that runs on CUDA only, without the GPU: its weights or pack are not
    // what stands in the way.
    if (!f.isPhotoScan && f.lacksNeededGpu)
        return ModelAvailability::unsupported(QStringLiteral("Needs an NVIDIA GPU, which this computer does not have."));
    // 2. Withheld by the model licence's territory.
    if (f.licenseFamily && !f.familyConfirmed)
        return ModelAvailability::restrictedHere(QStringLiteral("Not available where you are. Its licence excludes ")
                                                 + core::LicenseTerritory::excludedPlacesShort(*f.licenseFamily)
                                                 + QLatin1Char('.'));
    // 3. Photo Scan needs nothing but the photogrammetry tools.
    if (f.isPhotoScan)
        return f.photoScanSupported
                   ? ModelAvailability::ready()
                   : ModelAvailability::unsupported(QStringLiteral(
                         "This computer can't run Photo Scan: COLMAP is not installed. The AI models still work."));
    // 4. Memory: equal passes.
    if (f.physicalGB < f.minimumGB)
        return ModelAvailability::insufficientMemory(
            QStringLiteral("Needs %1 GB of memory. This computer has %2 GB.").arg(f.minimumGB).arg(f.physicalGB));
    // 5.
    if (f.fullyInstalled)
        return ModelAvailability::ready();
    // 6. The first download under way wins over the first failed one.
    for (const AvailabilityFacts::Item& item : f.items) {
        // The value becomes the fraction that statusText() multiplies by 100. The whole list is
        // searched for a running download before any failure is looked at, so a failed generator
        // whose dependency is still downloading reads as downloading.
        if (item.state.kind() == StateKind::downloading)
            return ModelAvailability::downloading(item.state.percent(), item.timeLeft);
    }
    // The list starts with the generator, so its own failure message is preferred to that of a
    // dependency.
    for (const AvailabilityFacts::Item& item : f.items) {
        if (item.state.kind() == StateKind::failed)
            return ModelAvailability::failed(item.state.failureText());
    }
    // 7. The pack is being installed or checked; a pack that failed its check cannot run.
    if (f.packInstalling || f.packChecking)
        return ModelAvailability::settingUpEngine();
    // This follows the test for a running check, so a pack being checked again reads as being set
    // up even if an earlier failure is still in the facts.
    if (f.packInstalled && f.packCheckFailure)
        return ModelAvailability::engineCheckFailed(*f.packCheckFailure);
    // 8. Weights of the generator or a dependency missing: offered only when everything it
    // lacks has a source.
    for (const AvailabilityFacts::Item& item : f.items) {
        // A Photo Scan row is judged by its tools alone; a developer setup stands in for installed
        // weights only on the other rows.
        const bool present = item.isPhotoScan ? f.photoScanSupported
                                              : item.state.kind() == StateKind::installed || item.developerSetup;
        // One missing row settles the answer. The reason belongs to the generator as a whole, not
        // to the row that was found missing.
        if (!present)
            return f.unofferedReason ? ModelAvailability::notOffered(*f.unofferedReason)
                                     : ModelAvailability::notDownloaded();
    }
    // 9. Weights in place: the engine pack is what is left.
    if (!f.hasInstaller || f.packInstalled || !f.releaseKnown)
        return ModelAvailability::settingUpEngine();
    // From here on there is an installer, its release is known and the pack is not installed, so
    // the only question left is whether the pack can be had.
    if (f.unofferedReason)
        return ModelAvailability::notOffered(*f.unofferedReason);
    return ModelAvailability::needsEngine();
}

// Reads the state at the moment of the call and changes nothing. Fields that are not set here keep
// the defaults of the struct, which the rule is written to accept.
AvailabilityFacts availabilityFacts(const AppModel& model, const storage::ModelManifest& generator)
{
    using storage::ModelDownloadManager;
    const ModelDownloadManager& downloads = model.modelDownloads();
    AvailabilityFacts f;
    f.developerOnly = generator.developerOnly;
    f.comingSoon = generator.comingSoon;
    f.debugMode = model.settings().debugMode();
    f.developerSetup = ModelDownloadManager::devEngineAvailable(generator);
    f.licenseFamily = generator.licenseFamily;
    // Stays false for a generator without a licence family, which does no harm: the rule looks at
    // it only when a family is set.
    f.familyConfirmed = generator.licenseFamily
                        && model.settings().territoriesConfirmedOutside().contains(
                            core::LicenseTerritory::toRaw(*generator.licenseFamily));
    f.isPhotoScan = generator.engineKind == core::EngineKind::objectCapture;
    f.photoScanSupported = model.photoScanAvailable();
    f.physicalGB = ModelDownloadManager::physicalMemoryGB();
    f.minimumGB = generator.minUnifiedMemoryGB;
    f.fullyInstalled = model.generatorFullyInstalled(generator);

    // Dependencies are looked up in the manager's own catalogue, which tests may replace.
    QList<storage::ModelManifest> rows{generator};
    // The rows follow the order of the ids, after the generator itself, and the first catalogue
    // entry with a matching id is used. An id without an entry adds no row, so the rule does not
    // see it.
    for (const QString& id : generator.dependencyIDs) {
        for (const storage::ModelManifest& entry : downloads.catalog()) {
            if (entry.id == id) {
                rows << entry;
                break;
            }
        }
    }
    for (const storage::ModelManifest& row : rows) {
        // The values are matched to the fields of Item by position. The last two are both bool, so
        // swapping them would still compile and give wrong answers.
        f.items << AvailabilityFacts::Item{downloads.state(row), downloads.remainingText(row),
                                           ModelDownloadManager::devEngineAvailable(row),
                                           row.engineKind == core::EngineKind::objectCapture};
    }
    // Without an installer the pack fields stay false and empty; if the weights are in place but
    // the generator does not count as fully installed, the rule then ends in its "setting up"
    // answer.
    if (const engines::EngineInstaller* installer = model.engineInstaller(generator.engineKind)) {
        f.hasInstaller = true;
        f.packInstalling = installer->state().isInstalling();
        f.packInstalled = installer->isInstalled();
        f.releaseKnown = installer->release().has_value();
        f.packChecking = installer->packCheck().kind == engines::EnginePackCheck::Kind::checking;
        // The reason is copied only for a failed check, since the rule takes its mere presence as
        // the failure.
        if (installer->packCheck().kind == engines::EnginePackCheck::Kind::failed)
            f.packCheckFailure = installer->packCheck().detail;
    }
    f.runnerPresent = model.runnerScriptPresent(generator.engineKind);
    f.lacksNeededGpu = model.lacksNeededGpu(generator.engineKind);
    f.unofferedReason = model.unofferedReason(generator);
    return f;
}

ModelAvailability availability(const AppModel& model, const storage::ModelManifest& generator)
{
    return decideAvailability(availabilityFacts(model, generator));
}

} // namespace sculptory::app
