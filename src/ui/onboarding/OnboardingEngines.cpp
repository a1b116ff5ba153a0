// The walkthrough's engine actions, which the engines step's buttons ask for: the engines
// offered in their order, a click on a row, Add (with the licence questions some engines need
// first), the install it starts and Try again after a failed install.

#include "app/AppModel.h"
#include "app/ModelAvailability.h"
#include "core/AppSettings.h"
#include "core/LicenseTerritory.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/InstallPrompts.h"
#include "ui/settings/showcase/ShowcaseExample.h"

namespace sculptory::ui::onboarding {

using Kind = app::ModelAvailability::Kind;

namespace {

bool familyConfirmed(const app::AppModel& model, const storage::ModelManifest& row)
{
    // A row without a licence family has nothing to confirm. The confirmation is stored per
    // family, so one answer covers every engine of that family.
    return !row.licenseFamily
        || model.settings().territoriesConfirmedOutside().contains(core::LicenseTerritory::toRaw(*row.licenseFamily));
}

bool licenceAgreed(const app::AppModel& model, const storage::ModelManifest& row)
{
    // Unlike the region, agreement is stored per engine id, so agreeing for one engine does not
    // cover another.
    return row.licenseNote.isEmpty() || model.settings().agreedModelLicenses().contains(row.id);
}

} // namespace

QList<storage::ModelManifest> OnboardingView::offeredEngines() const
{
    // Four buckets set the order: Photo Scan, the `trellis2MLX` engines, engines with showcase
    // examples, then the rest. The first match wins, so a `trellis2MLX` engine with examples stays
    // in the second. Within a bucket the order of `settings::generators` is kept.
    QList<storage::ModelManifest> groups[4];
    const bool debugMode = settings::debugModeStored(m_model);
    for (const storage::ModelManifest& row : settings::generators(m_model)) {
        if (row.developerOnly && !debugMode)
            continue;
        // An engine marked as coming soon is offered only where a development engine for it is
        // available.
        if (row.comingSoon && !storage::ModelDownloadManager::devEngineAvailable(row))
            continue;
        if (isPhotoScan(row))
            groups[0].append(row);
        else if (row.engineKind == core::EngineKind::trellis2MLX)
            groups[1].append(row);
        else if (!showcase::ShowcaseExample::examples(row.id).empty())
            groups[2].append(row);
        else
            groups[3].append(row);
    }
    return groups[0] + groups[1] + groups[2] + groups[3];
}

// Engines that are ready or on their way are just selected. Those still to be installed also go
// through `add`, and `restrictedHere` goes there without being selected.
void OnboardingView::choose(const storage::ModelManifest& row)
{
    switch (app::availability(m_model, row).kind()) {
    case Kind::ready:
    case Kind::downloading:
    case Kind::settingUpEngine: m_model.settings().setSelectedGeneratorID(row.id); return;
    case Kind::failed:
    case Kind::needsEngine:
    case Kind::engineCheckFailed:
    case Kind::notDownloaded:
        // Selects at once only when no question is pending, so an engine is not chosen before its
        // terms are accepted. Doing this before `add` also makes the tap count: `startInstall`
        // then finds this row selected instead of an older installed engine that it would keep.
        if (familyConfirmed(m_model, row) && licenceAgreed(m_model, row))
            m_model.settings().setSelectedGeneratorID(row.id);
        add(row);
        return;
    case Kind::restrictedHere: add(row); return;
    default: return;
    }
}

void OnboardingView::add(const storage::ModelManifest& row)
{
    const Kind kind = app::availability(m_model, row).kind();
    // Guards against kinds with nothing to install, such as an engine that is ready or already
    // downloading.
    if (kind != Kind::failed && kind != Kind::needsEngine && kind != Kind::notDownloaded && kind != Kind::restrictedHere
        && kind != Kind::engineCheckFailed)
        return;
    if (!m_model.workspace().isVolumeMounted())
        return;
    // At most one question is asked per call, the region before the licence, and asking ends the
    // call. An install starts only on a call that finds both settled.
    if (!familyConfirmed(m_model, row)) {
        m_prompts->askRegion(row);
        return;
    }
    if (!licenceAgreed(m_model, row)) {
        m_prompts->askLicence(row);
        return;
    }
    startInstall(row);
}

void OnboardingView::startInstall(const storage::ModelManifest& row)
{
    m_model.installGenerator(row);
    core::AppSettings& settings = m_model.settings();
    const std::optional<storage::ModelManifest> chosen = settings::row(m_model, settings.selectedGeneratorID());
    // Adding an engine takes over the selection unless the current choice is a fully installed
    // engine other than Photo Scan. Adding Photo Scan never changes the selection. With Photo Scan
    // selected, adding another engine therefore switches to it.
    const bool keep = isPhotoScan(row) || (chosen && !isPhotoScan(*chosen) && m_model.generatorFullyInstalled(*chosen));
    if (!keep)
        settings.setSelectedGeneratorID(row.id);
    rebuildLater();
}

void OnboardingView::tryAgain()
{
    // Cleared before the installs start, so a failure they report is not wiped by this call.
    m_model.setEngineInstallFailure(std::nullopt);
    for (const storage::ModelManifest& row : offeredEngines()) {
        // Limits the retry to engines whose own part is in place: COLMAP for Photo Scan, otherwise
        // an installed download or a development engine. Engines the user never added are thus not
        // started here.
        const bool present = isPhotoScan(row)
            ? m_model.photoScanAvailable()
            : (m_model.modelDownloads().state(row).kind() == storage::ModelInstallState::Kind::installed
               || storage::ModelDownloadManager::devEngineAvailable(row));
        if (!present || app::availability(m_model, row).kind() == Kind::ready || !familyConfirmed(m_model, row))
            continue;
        m_model.installGenerator(row);
    }
}

} // namespace sculptory::ui::onboarding
