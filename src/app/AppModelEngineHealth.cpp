// Engine readiness and installs of the application model.

#include "app/AppModel.h"
#include "app/AppModelPrivate.h"
#include "app/EngineReadiness.h"
#include "app/ModelAvailability.h"

#include "core/AppSettings.h"
#include "core/LongWorkPool.h"
#include "engines/EngineInstaller.h"
#include "engines/GenerationBackend.h"
#include "storage/DownloadNotifier.h"
#include "storage/EngineLocationMover.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "storage/WeightsSource.h"
#include "engines/EngineLaunch.h"
#include "engines/EnginePackSupply.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::app {

namespace {

// Shown when a pack install is asked for during a move. That request is dropped rather than
// queued, so the sentence tells the user to ask again.
const QString kMovingSentence =
    QStringLiteral("The engines are moving to a new folder. Install again once the move finishes.");

bool isInstalled(const storage::ModelInstallState& state)
{
    return state.kind() == storage::ModelInstallState::Kind::installed;
}

} // namespace

// The first generator row of this kind gives the name, so where rows share an engine their order
// decides. A kind without a generator row gets the general wording.
QString engineDisplayName(core::EngineKind kind)
{
    for (const storage::ModelManifest& row : storage::ModelManifest::generators()) {
        if (row.engineKind == kind)
            return row.name;
    }
    return QStringLiteral("The engine");
}

// Rows are matched by id alone. A row the catalogue does not know comes back unchanged, so callers
// always have something to download or to ask the state of.
storage::ModelManifest AppModel::downloadRow(const storage::ModelManifest& row) const
{
    // The download manager's catalogue decides how a row installs.
    for (const storage::ModelManifest& known : m_modelDownloads->catalog()) {
        if (known.id == row.id)
            return known;
    }
    return row;
}

// Built afresh from the settings on every call, so a changed setting counts from the next check
// on. It is empty only when no workspace is configured, and callers use that as their test for a
// workspace.
std::optional<engines::BackendContext> AppModel::backendContext() const
{
    const std::optional<core::WorkspaceConfig> config = m_workspace->config();
    if (!config)
        return std::nullopt;
    engines::BackendContext context;
    context.workspace = *config;
    context.modelFolder = m_settings->modelFolderURL();
    context.memoryMode = EngineReadiness::memoryMode(m_settings->memoryModeRaw());
    context.mockTuning.durationScale = m_settings->mockFastForward() ? 0.16 : 1.0;
    context.mockTuning.failAtStage = core::generationStageFromRaw(m_settings->mockFailStageRaw());
    // The battery query is optional. It is tested before the call because calling an empty
    // std::function throws. Either the setting or running on battery turns power saving on.
    context.powerSaver = m_settings->powerSaver() || (d->isOnBattery && d->isOnBattery());
    return context;
}

// Tries the selected backend, then the fixed fallback id, then whichever comes first. The last
// step needs m_backends to hold at least one entry, since front() on an empty list is undefined.
engines::GenerationBackend& AppModel::activeBackend() const
{
    for (const auto& backend : m_backends) {
        if (backend->id() == m_settings->selectedBackendID())
            return *backend;
    }
    for (const auto& backend : m_backends) {
        if (backend->id() == QLatin1String("trellis2-mlx"))
            return *backend;
    }
    return *m_backends.front();
}

// Fills in the model folder only while the setting is empty, so a folder that was already chosen
// is never replaced. The volume must be mounted, because the candidate is looked up on disk.
void AppModel::detectModelFolder()
{
    if (!m_settings->modelFolderPath().isEmpty() || !m_workspace->isVolumeMounted())
        return;
    const std::optional<core::WorkspaceConfig> config = m_workspace->config();
    if (!config)
        return;
    const QString candidate = QDir(config->modelsPath).filePath(QStringLiteral("TRELLIS2"));
    // The folder counts only if pipeline.json is in it; a bare folder of the right name is not
    // adopted.
    if (QFileInfo::exists(QDir(candidate).filePath(QStringLiteral("pipeline.json"))))
        m_settings->setModelFolderPath(candidate);
}

void AppModel::refreshBackendHealth()
{
    // This has to come before the context is built, because backendContext() copies the model
    // folder from the settings.
    detectModelFolder();
    // Every refresh takes a new number; a result is stored only while its number is still
    // the newest, so an older check finishing late (say, of the backend chosen before a
    // switch) never overwrites a newer answer.
    const quint64 sequence = ++m_healthSequence;
    const std::optional<engines::BackendContext> context = backendContext();
    // The new number is already taken at this point, so a check still running from when there was
    // a workspace can't overwrite this answer when it finishes.
    if (!context) {
        setRuntimeHealth({core::BackendHealth::State::unavailable, QStringLiteral("No workspace selected")});
        return;
    }
    auto* watcher = new QFutureWatcher<core::BackendHealth>(this);
    // Connected before setFuture, so that even a future that is already finished is not missed.
    // With this model as the context object, the result is handled on the model's thread and not
    // at all once the model is gone.
    connect(watcher, &QFutureWatcher<core::BackendHealth>::finished, this, [this, watcher, sequence] {
        watcher->deleteLater();
        // Say check 4 is running when a switch starts check 5: when 4 finishes, its number no
        // longer matches and its result is dropped. A cancelled future is skipped because it may
        // hold no result to read.
        if (sequence == m_healthSequence && !watcher->isCanceled())
            setRuntimeHealth(watcher->result());
    });
    watcher->setFuture(activeBackend().healthCheck(*context));
}

// Joins the last stored runtime check with what is installed for the selected generator. Without a
// workspace, or when the selected id matches no generator, the runtime check is returned as it is.
core::BackendHealth AppModel::backendHealth() const
{
    if (!backendContext())
        return m_runtimeHealth;
    const std::optional<storage::ModelManifest> generator =
        storage::ModelManifest::generator(m_settings->selectedGeneratorID());
    if (!generator)
        return m_runtimeHealth;
    const bool ready = generatorFullyInstalled(*generator);
    std::optional<QString> blocker;
    if (!ready) {
        const ModelAvailability why = availability(*this, *generator);
        using Kind = ModelAvailability::Kind;
        // Only these four reasons are passed on as a blocker. For any other reason the blocker
        // stays empty and forGenerator has just the not-ready flag to go by.
        if (why.kind() == Kind::notOnLinux || why.kind() == Kind::notOffered || why.kind() == Kind::engineCheckFailed
            || why.kind() == Kind::unsupported)
            blocker = why.statusText();
    }
    return EngineReadiness::forGenerator(generator->engineKind, ready, m_runtimeHealth,
                                         EngineReadiness::shortName(generator->name), blocker);
}

bool AppModel::generatorFullyInstalled(const storage::ModelManifest& row) const
{
    // An unconfirmed licence territory outweighs everything on disk: even a complete install does
    // not count as ready. installGenerator makes the same test before it fetches anything.
    if (row.licenseFamily
        && !m_settings->territoriesConfirmedOutside().contains(core::LicenseTerritory::toRaw(*row.licenseFamily)))
        return false;
    if (row.engineKind == core::EngineKind::objectCapture)
        return photoScanAvailable();
    // Ready means able to run now: the runner script, the weights and a pack that passed its
    // self-test. A developer's own setup stands in for weights and pack, never for the script.
    if (!runnerScriptPresent(row.engineKind) || lacksNeededGpu(row.engineKind))
        return false;
    if (storage::ModelDownloadManager::devEngineAvailable(row))
        return true;
    if (!isInstalled(m_modelDownloads->state(row)))
        return false;
    const auto& states = m_modelDownloads->states();
    for (const storage::ModelManifest& dependency : row.requiredDependencies()) {
        // A dependency with no entry in the states counts as not installed.
        const auto found = states.constFind(dependency.id);
        if (found == states.cend() || !isInstalled(*found))
            return false;
    }
    // Hunyuan3D has no pack: it runs only from a developer's setup (above). TRELLIS.2 is held
    // to the same rule as every other engine: its conditioner and its pack too.
    const engines::EngineInstaller* installer = engineInstaller(row.engineKind);
    // An installed pack that has not been checked yet is not ready either; only a passed check
    // counts. An engine kind without an installer ends here as not ready.
    return installer && installer->state().kind() == engines::EnginePackState::Kind::ready
           && installer->packCheck().kind == engines::EnginePackCheck::Kind::passed;
}

bool AppModel::runnerScriptPresent(core::EngineKind kind) const
{
    if (kind == core::EngineKind::objectCapture)
        return true;
    // isFile() also turns down a folder that happens to have the script's name.
    return QFileInfo(QDir(d->runnerScriptsFolder).filePath(engines::engineRunnerProfile(kind).script)).isFile();
}

engines::EnginePackOffer AppModel::packOffer(core::EngineKind kind) const
{
    return engines::offerFor(kind, d->packSupply, d->packSupply.releaseSource(*d->defaults));
}

// Returns the local build whose sources the user still has to agree to, or nothing when no
// question is needed. Both install methods refuse to start while this returns something.
std::optional<engines::EnginePackLocalBuild> AppModel::packSourcesToConfirm(core::EngineKind kind) const
{
    const engines::EngineInstaller* installer = engineInstaller(kind);
    if (!installer || d->packSourcesConfirmed.contains(kind))
        return std::nullopt;
    // A working or unchecked pack will not be built again, so there is nothing to ask. One that
    // failed its check would be reinstalled, so the question comes up again.
    if (installer->isInstalled() && installer->packCheck().kind != engines::EnginePackCheck::Kind::failed)
        return std::nullopt;
    const engines::EnginePackOffer offer = packOffer(kind);
    if (offer.kind != engines::EnginePackOffer::Kind::localBuild || !offer.localBuild || !offer.localBuild->locksHere())
        return std::nullopt;
    // A lock made here before was agreed to then; building from it is like a committed lock.
    if (QFileInfo(offer.localBuild->madeLockFile(installer->enginesDirectory())).isFile())
        return std::nullopt;
    return offer.localBuild;
}

// A pack that is installed and passed its check outweighs the detected device: the engine is then
// taken to run here even if no CUDA device was found.
bool AppModel::lacksNeededGpu(core::EngineKind kind) const
{
    if (!engines::needsNvidiaGpu(kind) || d->packSupply.device == engines::ComputeDevice::cuda)
        return false;
    const engines::EngineInstaller* installer = engineInstaller(kind);
    return !(installer && installer->isInstalled() && installer->packCheck().kind == engines::EnginePackCheck::Kind::passed);
}

void AppModel::confirmPackSources(core::EngineKind kind)
{
    if (!d->packSourcesConfirmed.contains(kind))
        d->packSourcesConfirmed.append(kind);
}

// Gives the first reason why an install could not be completed, looking at the generator's
// weights, then its dependencies, then the pack. Parts already in place, or covered by a
// developer's setup, need no source and are skipped.
std::optional<QString> AppModel::unofferedReason(const storage::ModelManifest& generator) const
{
    if (generator.engineKind == core::EngineKind::objectCapture)
        return std::nullopt;
    QList<storage::ModelManifest> rows{downloadRow(generator)};
    for (const storage::ModelManifest& dependency : generator.requiredDependencies())
        rows << downloadRow(dependency);
    for (const storage::ModelManifest& row : rows) {
        if (isInstalled(m_modelDownloads->state(row)) || storage::ModelDownloadManager::devEngineAvailable(row))
            continue;
        const storage::WeightsSource source = storage::WeightsSource::of(row, *d->defaults);
        if (!source.isAvailable())
            return source.reason;
    }
    const engines::EngineInstaller* installer = engineInstaller(generator.engineKind);
    if (installer && !installer->isInstalled() && !storage::ModelDownloadManager::devEngineAvailable(generator)) {
        const engines::EnginePackOffer offer = packOffer(generator.engineKind);
        if (!offer.isOffered())
            return offer.reason;
    }
    return std::nullopt;
}

void AppModel::checkUncheckedPacks()
{
    // generatorFullyInstalled asks for a passed check, so an installed pack left unchecked would
    // keep its generator from being ready.
    for (engines::EngineInstaller* installer : m_installers)
        installer->checkPackIfUnchecked();
}

std::optional<double> AppModel::highDetailTextureProgress() const
{
    const QList<storage::ModelManifest> rows = storage::ModelManifest::highDetailTextureDeps();
    const auto& states = m_modelDownloads->states();
    bool anyDownloading = false;
    double sum = 0;
    for (const storage::ModelManifest& row : rows) {
        const auto found = states.constFind(row.id);
        if (found == states.cend())
            continue;
        if (found->isDownloading()) {
            anyDownloading = true;
            // Added up beside 1.0 for an installed row, so percent() is taken as a fraction from 0
            // to 1.
            sum += found->percent();
        } else if (isInstalled(*found)) {
            sum += 1.0;
        }
    }
    if (!anyDownloading || rows.isEmpty())
        return std::nullopt;
    return sum / double(rows.size());
}

// False means only that the licence territory is not confirmed. The other refusals return true and
// leave their reason in the engine install failure, so true does not mean that anything was
// started.
bool AppModel::installGenerator(const storage::ModelManifest& row)
{
    if (row.licenseFamily
        && !m_settings->territoriesConfirmedOutside().contains(core::LicenseTerritory::toRaw(*row.licenseFamily)))
        return false;
    // Nothing is fetched for an engine that could not be completed: gigabytes of weights
    // must not arrive only for the last file (or the pack) to have no source.
    if (!runnerScriptPresent(row.engineKind)) {
        setEngineInstallFailure(EngineReadiness::shortName(row.name) + QStringLiteral(" is not available on Linux yet."));
        return true;
    }
    if (const std::optional<QString> reason = unofferedReason(row)) {
        setEngineInstallFailure(*reason);
        return true;
    }
    // Nothing is fetched from sources the user was not shown.
    if (packSourcesToConfirm(row.engineKind)) {
        setEngineInstallFailure(EngineReadiness::shortName(row.name)
                                + QStringLiteral("'s engine is built on this computer from sources you have not "
                                                 "confirmed yet. Press Get to see them."));
        return true;
    }
    // Remembered before any download starts, so that whichever part finishes last finds the
    // generator to switch to.
    setPendingActiveGenerator(row.id);
    if (row.engineKind != core::EngineKind::objectCapture && !isInstalled(m_modelDownloads->state(row)))
        m_modelDownloads->download(row);
    const auto& states = m_modelDownloads->states();
    for (const storage::ModelManifest& listed : row.requiredDependencies()) {
        const storage::ModelManifest dependency = downloadRow(listed);
        if (dependency.engineKind == core::EngineKind::objectCapture)
            continue;
        // Dependencies already installed are left alone, so asking again fetches only what is not
        // there yet.
        const auto found = states.constFind(dependency.id);
        if (found == states.cend() || !isInstalled(*found))
            m_modelDownloads->download(dependency);
    }
    installEnginePack(row.engineKind);
    return true;
}

void AppModel::installEnginePack(core::EngineKind kind)
{
    engines::EngineInstaller* installer = engineInstaller(kind);
    // A pack that is there already, or whose install or update is under way, is left alone:
    // a second install would unpack into the same folder as the first. One that failed its
    // check is installed afresh.
    if (!installer || installer->isBusy())
        return;
    // An unchecked pack is left alone too; only a failed check leads to a new install.
    if (installer->isInstalled() && installer->packCheck().kind != engines::EnginePackCheck::Kind::failed)
        return;
    if (m_engineLocation->phase().isRunning() || d->migrating) {
        setEngineInstallFailure(kMovingSentence);
        return;
    }
    // Nothing is fetched from sources the user was not shown (Get shows them).
    if (packSourcesToConfirm(kind)) {
        setEngineInstallFailure(EngineReadiness::shortName(engineDisplayName(kind))
                                + QStringLiteral("'s engine is built on this computer from sources you have not "
                                                 "confirmed yet. Press Get to see them."));
        return;
    }
    // Clears the message of an earlier attempt, so that it does not stand beside an install that
    // is now running.
    setEngineInstallFailure(std::nullopt);
    // The offer is taken now: a release or a lock may have arrived since the start.
    installer->setOffer(packOffer(kind));
    // The install can outlast the model, so the callback holds a guarded pointer and does nothing
    // once the model is gone.
    QPointer<AppModel> self(this);
    installer->installCurrentRelease([self, kind](const std::optional<engines::EnginePackError>& error) {
        if (!self)
            return;
        if (!error) {
            if (self->d->notifier)
                self->d->notifier->notifyDownloadFinished(engineDisplayName(kind));
            // The weights may still be downloading at this moment. The generator then stays
            // pending and this call changes nothing.
            self->adoptPendingGeneratorIfReady();
        } else if (!error->isCancellation()) {
            self->setEngineInstallFailure(error->description());
        }
    });
}

// Can be called after any part arrives: it does nothing until the pending generator is fully
// installed, then selects it once.
void AppModel::adoptPendingGeneratorIfReady()
{
    if (!m_pendingActiveGenerator)
        return;
    const std::optional<storage::ModelManifest> generator = storage::ModelManifest::generator(*m_pendingActiveGenerator);
    if (!generator || !generatorFullyInstalled(*generator))
        return;
    // Copied first, because clearing the pending generator on the next line would destroy the id
    // it holds.
    const QString id = *m_pendingActiveGenerator;
    setPendingActiveGenerator(std::nullopt);
    m_settings->setSelectedGeneratorID(id);
}

void AppModel::checkPhotoScanAvailability()
{
    // One check at a time: a call during a running check is dropped, and the flag is cleared again
    // when that check finishes.
    if (d->photoScanCheckRunning)
        return;
    d->photoScanCheckRunning = true;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        d->photoScanCheckRunning = false;
        const bool available = watcher->result();
        if (m_photoScanAvailable != available) {
            m_photoScanAvailable = available;
            emit photoScanAvailabilityChanged();
        }
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), d->photogrammetrySupported));
}

} // namespace sculptory::app
