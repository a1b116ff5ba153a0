/*
 * Builds the application's services, wires them together and keeps the state the whole window
 * shares. The constructor settles the options, builds the services, connects them, and then starts
 * reading the library and, unless told to wait, the start-up jobs. After that, control runs mostly
 * through signals: changes in runs, the queue, installers, downloads, engine moves and retopology
 * come together in busyChanged, which prompts waiting program and pack updates. Restoring the
 * queue waits for the main window to appear with onboarding complete.
 */
#include "app/AppModel.h"

#include "app/AppModelPrivate.h"
#include "app/CoordinatorPowerClient.h"
#include "app/NotificationDownloadNotifier.h"
#include "app/PhotoScanBackend.h"
#include "app/UpdaterService.h"
#include "app/system/FreedesktopNotifications.h"
#include "app/system/LogindSleepPreventer.h"
#include "app/system/ThemeSoundPlayer.h"
#include "app/system/PowerManager.h"
#include "app/system/ResourceMonitor.h"
#include "app/system/SystemLoadMonitor.h"
#include "app/system/UPowerSource.h"

#include "core/AppError.h"
#include "core/AppSettings.h"
#include "core/ErrorCatalog.h"
#include "core/KeyboardShortcutStore.h"
#include "core/UserDefaults.h"
#include "engines/BackendMigration.h"
#include "engines/EngineInstaller.h"
#include "engines/EnginePackHold.h"
#include "engines/InstalledPacks.h"
#include "engines/TrellisGenerationBackend.h"
#include "generation/BuiltinCutoutEngine.h"
#include "generation/DraftStore.h"
#include "generation/GeneratorViewModel.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "mesh/RetopoActivity.h"
#include "mesh/Retopologizer.h"
#include "storage/EngineLocationMover.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "storage/PhotogrammetrySupport.h"
#include "storage/StorageMonitor.h"

#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

namespace sculptory::app {

namespace {

// The pack of each installer, in the fixed installer order.
constexpr std::array kInstallerKinds{
    core::EngineKind::trellis2MLX, core::EngineKind::sf3d,         core::EngineKind::spar3d,
    core::EngineKind::tripoSR,     core::EngineKind::triposG,      core::EngineKind::sam3DObjects,
    core::EngineKind::step1X,      core::EngineKind::hi3DGen,      core::EngineKind::pixal3D,
    core::EngineKind::lato2,
};

// Returns true only when the field was written, so a setter that emits on true stays silent for an
// equal value and two bound properties cannot keep triggering each other.
template <typename T>
bool assignIfChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

AppModel::AppModel(QObject* parent) : AppModel(Options{}, parent) {}

// Whatever the options leave out is replaced by the real service, so a default Options gives the
// full application and a test replaces just the parts it names.
AppModel::AppModel(Options options, QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    m_hostingTests = options.hostingTests;
    m_applicationSupportPath =
        options.applicationSupportPath.isEmpty() ? AppModel::defaultApplicationSupportPath() : options.applicationSupportPath;
    d->defaults = options.defaults ? options.defaults : &core::UserDefaults::standard();
    d->packHold = options.packHold ? options.packHold : &engines::EnginePackHold::shared();
    // Finished runs, downloads and installs are announced through the notification service
    // (which posts nothing in a test host); a test may hand in its own download notifier.
    d->notificationSink = std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus());
    d->sounds = std::make_unique<ThemeSoundPlayer>();
    // The closure asks for the application state when it is called, so the answer follows the
    // window gaining and losing focus instead of being fixed at start-up.
    d->notifications = std::make_unique<NotificationService>(
        *d->defaults, *d->notificationSink, *d->sounds,
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, m_hostingTests);
    // An own notifier is made only when none was handed in. The pointer used from here on refers
    // to one or the other, so a notifier from the options must stay alive as long as this model
    // uses it.
    if (!options.notifier)
        d->ownNotifier = std::make_unique<NotificationDownloadNotifier>(*d->notifications);
    d->notifier = options.notifier ? options.notifier : d->ownNotifier.get();
    d->photogrammetrySupported =
        options.photogrammetrySupported ? options.photogrammetrySupported : &storage::PhotogrammetrySupport::isAvailable;

    // The order matters: the hooks connect objects that buildServices creates, and the backend
    // migration needs both the settings and the finished list of backends.
    buildServices(options);
    installHooks();
    migrateStoredBackendChoice();
    // Only the stored word "name" changes the sort; a missing or unknown value leaves the field's
    // initial value. The field is set directly because going through setLibrarySort would write
    // the same value back.
    if (d->defaults->stringValue(QString::fromLatin1(kLibrarySortKey)) == QLatin1String("name"))
        m_librarySort = LibrarySort::name;
    startLibraryLoad();
    if (!options.startUpJobsWaitForCall)
        runStartUpJobs();
}

QString AppModel::defaultApplicationSupportPath()
{
    // Named for the product whatever the application name of the process (tests have theirs).
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With the usual Linux data folder this gives ~/.local/share/Sculptory.
    return QDir(base).filePath(QStringLiteral("Sculptory"));
}

core::UserDefaults& AppModel::defaults() const
{
    return *d->defaults;
}

AppModel::~AppModel()
{
    // Background work reports back through queued calls guarded by QPointer; nothing waits here.
}

// Creates the services in order of need: the workspace comes before the storage monitor and the
// coordinator, the coordinator before the composer and the power client. Moving a block up can
// hand a null pointer to a later constructor. The options are taken by reference because the list
// of backends is moved out of them.
void AppModel::buildServices(Options& options)
{
    core::UserDefaults& defaults = *d->defaults;

    UpdaterService::Options updaterOptions;
    updaterOptions.defaults = &defaults;
    updaterOptions.publicKey = options.updatePublicKey;
    updaterOptions.currentVersion = options.currentVersion;
    // Checking begins in runStartUpJobs, after the hooks have told the updater how to find out
    // whether the application is busy.
    updaterOptions.startChecking = false; // with the other start-up jobs
    m_drafts = std::make_unique<generation::DraftStore>(m_applicationSupportPath);
    m_updater = std::make_unique<UpdaterService>(updaterOptions);
    m_resources = std::make_unique<ResourceMonitor>();
    m_systemLoad = std::make_unique<SystemLoadMonitor>();
    m_retopoActivity = std::make_unique<mesh::RetopoActivity>(
        mesh::Retopologizer::Tools::forApplication());
    m_engineLocation = std::make_unique<storage::EngineLocationMover>();

    d->packSupply = options.packSupply ? *options.packSupply : engines::EnginePackSupply::system({});
    // The kinds and the installers are appended in step, so an index into one list is valid in the
    // other; the offers below and engineInstaller both rely on this. Each kind in the table must
    // have a pack name, since the result of packNameFor is dereferenced unchecked.
    for (core::EngineKind kind : kInstallerKinds) {
        auto installer = std::make_unique<engines::EngineInstaller>(*engines::packNameFor(kind), d->currentRelease(kind));
        installer->setHold(d->packHold);
        // This list borrows the pointer while d->installers owns the object. Moving the unique_ptr
        // afterwards leaves the installer at the same address.
        m_installers.append(installer.get());
        d->installerKinds.append(kind);
        d->installers.push_back(std::move(installer));
    }

    m_shortcuts = std::make_unique<core::KeyboardShortcutStore>(defaults);
    const QList<storage::ModelManifest> generators = storage::ModelManifest::generators();
    // The first generator in the manifest is handed over with the defaults; an empty manifest
    // gives an empty id.
    m_settings = std::make_unique<core::AppSettings>(defaults, generators.isEmpty() ? QString() : generators.first().id);

    storage::ExternalWorkspaceManager::Options workspaceOptions;
    workspaceOptions.defaults = &defaults;
    workspaceOptions.watchMounts = options.watchMounts;
    m_workspace = std::make_unique<storage::ExternalWorkspaceManager>(m_applicationSupportPath, workspaceOptions);
    m_storage = std::make_unique<storage::StorageMonitor>(m_workspace.get());

    // Backends from the options replace the whole built-in set of three; they are not added to it.
    if (options.backends.empty()) {
        m_backends.push_back(std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mlx));
        m_backends.push_back(std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mps));
        m_backends.push_back(std::make_shared<PhotoScanBackend>(d->photogrammetrySupported));
    } else {
        m_backends = std::move(options.backends);
    }
    d->runnerScriptsFolder = options.runnerScriptsFolder;
    // The scripts folder is chosen in three steps: the one in the options wins, then the first
    // runner backend that names one, then the default folder. The cast picks out the runner
    // backends, as a photo scan backend has no runner host to ask.
    for (const auto& backend : m_backends) {
        if (d->runnerScriptsFolder.isEmpty())
            if (const auto* runner = dynamic_cast<const engines::TrellisGenerationBackend*>(backend.get()))
                d->runnerScriptsFolder = runner->host().scriptsFolder;
    }
    if (d->runnerScriptsFolder.isEmpty())
        d->runnerScriptsFolder = engines::RunnerHost::defaultScriptsFolder();
    // A pack built here carries the runner scripts the program runs.
    if (d->packSupply.runnersFolder.isEmpty())
        d->packSupply.runnersFolder = d->runnerScriptsFolder;
    // The offers wait for this second pass because the pack supply gets its runners folder only
    // just above, after the installers were made.
    for (qsizetype i = 0; i < m_installers.size(); ++i)
        m_installers[i]->setOffer(packOffer(d->installerKinds[i]));

    // The history is read in the background; the first screen is chosen once it is in.
    m_history = std::make_unique<generation::GenerationHistoryStore>(m_applicationSupportPath);

    // The coordinator receives plain pointers to the workspace, storage, history and settings,
    // which this model goes on owning. The backends are copied as shared pointers, so both sides
    // hold the same objects.
    generation::GenerationCoordinator::Services services;
    services.workspace = m_workspace.get();
    services.storage = m_storage.get();
    services.history = m_history.get();
    services.settings = m_settings.get();
    services.backends = m_backends;
    services.defaults = &defaults;
    services.packHold = d->packHold;
    m_coordinator = std::make_unique<generation::GenerationCoordinator>(std::move(services));

    // The cutout engine is shared: this model keeps one reference and the composer is wired with
    // the same object.
    m_cutoutEngine = options.cutoutEngine ? options.cutoutEngine : std::make_shared<generation::BuiltinCutoutEngine>();
    generation::GeneratorViewModel::Services composer = generation::GeneratorViewModel::Services::wiredTo(
        *m_coordinator, *m_drafts, defaults, *m_settings, m_cutoutEngine, m_workspace.get());
    // Passed as a question and not as a value, so each call gets the current answer. The download
    // manager below gets the same question.
    composer.photoScanSupported = [this] { return photoScanAvailable(); };
    m_generator = std::make_unique<generation::GeneratorViewModel>(std::move(composer));

    storage::ModelDownloadManager::Options downloadOptions;
    downloadOptions.defaults = &defaults;
    downloadOptions.notifier = d->notifier;
    downloadOptions.photogrammetrySupported = [this] { return photoScanAvailable(); };
    // The manager's own default catalog stays in place unless the options bring one.
    if (options.modelCatalog)
        downloadOptions.catalog = *options.modelCatalog;
    downloadOptions.physicalMemoryGB = options.physicalMemoryGB;
    m_modelDownloads = std::make_unique<storage::ModelDownloadManager>(*m_workspace, downloadOptions);

    // A source from the options is used as it is and stays with the caller. Otherwise one that
    // asks UPower over the system bus is made and owned here; the sleep preventer below follows
    // the same pattern with logind.
    PowerSourceProviding* source = options.powerSource;
    if (!source) {
        d->ownPowerSource = std::make_unique<UPowerSource>(QDBusConnection::systemBus());
        source = d->ownPowerSource.get();
    }
    SleepPreventing* preventer = options.sleepPreventer;
    if (!preventer) {
        d->ownSleepPreventer = std::make_unique<LogindSleepPreventer>(QDBusConnection::systemBus());
        preventer = d->ownSleepPreventer.get();
    }
    m_powerClient = std::make_unique<CoordinatorPowerClient>(*m_coordinator);
    m_power = std::make_unique<PowerManager>(*m_settings, *m_powerClient, *source, *preventer);
    // The closure holds a plain pointer to the power manager, so it must not be called once
    // m_power has been destroyed.
    d->isOnBattery = [power = m_power.get()] { return power->isOnBattery(); };
}

// Connects the services without making them know each other: closures answer questions at the
// moment they are asked, while signals pass on changes. It needs all the services in place and
// belongs to construction alone, since a second call would double each connection.
void AppModel::installHooks()
{
    generation::GenerationCoordinator* coordinator = m_coordinator.get();
    generation::GeneratorViewModel* generator = m_generator.get();
    // An open composer counts as active only once it holds an image; an empty one does not.
    coordinator->setIsComposerActive(
        [generator] { return generator->showComposer() && generator->originalImage() != nullptr; });
    coordinator->setDismissComposer([generator] { generator->setShowComposer(false); });
    d->runInProgress = [coordinator] { return coordinator->phase().isGenerating(); };
    d->queueHasRequests = [coordinator] { return !coordinator->queue().isEmpty(); };
    d->setQueueMoveHold = [coordinator](bool on) { coordinator->setEngineMoveHold(on); };
    // Gives a folder only while a run is generating and has a current job, so a job that is merely
    // queued or already over yields nothing.
    d->runningJobFolder = [coordinator]() -> std::optional<QString> {
        if (!coordinator->phase().isGenerating() || !coordinator->currentJob())
            return std::nullopt;
        return coordinator->currentJob()->jobFolderPath;
    };
    // The power manager answers the coordinator's battery question; `setIsOnBattery` may
    // override that answer for the backends' power-saver flag.
    QPointer<AppModel> self(this);
    // The guarded pointer turns the call into a no-op once the model is gone. needsAutosave is
    // asked at this moment, so a composer that needs no saving leaves no draft.
    generator->setAutosaveBeforeReplacing([self] {
        if (self && self->m_generator->needsAutosave())
            self->saveComposerAsDraft();
    });
    coordinator->setRunEnded([self] {
        if (self)
            self->pruneInBetweenFiles();
    });
    connect(coordinator, &generation::GenerationCoordinator::phaseChanged, this, &AppModel::busyChanged);
    // Each finished job is passed to the notifications whatever its outcome, but the completion
    // sound is kept for jobs that completed.
    connect(coordinator, &generation::GenerationCoordinator::jobFinished, this, [this](const core::GenerationJob& job) {
        d->notifications->notifyFinished(job);
        if (job.status == core::JobStatus::completed)
            d->notifications->playCompletionSoundIfEnabled();
    });
    connect(coordinator, &generation::GenerationCoordinator::queueChanged, this, &AppModel::busyChanged);
    // A deleted project frees its folder: the figures of what the workspace holds follow.
    connect(m_history.get(), &generation::GenerationHistoryStore::jobRemoved, this, [this](const QString& id) {
        // Without this the version chosen for a deleted job would stay in the map until the
        // program ends.
        m_chosenVersions.remove(id);
        m_storage->refreshFolderSizes(m_settings->modelFolderURL());
    });

    // The updater waits for everything a relaunch would cut off, and a waiting update goes
    // in the moment the last of it ends, whatever that was.
    m_updater->setIsBusy([this] { return m_hostingTests || isBusy(); });
    // The queued connection delays the call until control is back in the event loop. The service
    // that emitted the change has then finished its own update, and isBusy is not asked in the
    // middle of it. The pack updates in the next connection wait in the same way.
    connect(this, &AppModel::busyChanged, m_updater.get(), &UpdaterService::installPendingUpdateIfReady,
            Qt::QueuedConnection);
    connect(this, &AppModel::busyChanged, this, &AppModel::applyDeferredPackUpdates, Qt::QueuedConnection);
    for (engines::EngineInstaller* installer : m_installers)
        connect(installer, &engines::EngineInstaller::stateChanged, this, &AppModel::busyChanged);
    // Readiness follows an installer's state and also its pack check. The check is not connected
    // to busyChanged, as its result alone does not announce a change in the work going on.
    for (engines::EngineInstaller* installer : m_installers) {
        connect(installer, &engines::EngineInstaller::stateChanged, this, &AppModel::engineReadinessChanged);
        connect(installer, &engines::EngineInstaller::packCheckChanged, this, &AppModel::engineReadinessChanged);
    }
    connect(m_modelDownloads.get(), &storage::ModelDownloadManager::statesChanged, this, &AppModel::busyChanged);
    // A generator waiting for its weights rather than its pack is adopted as soon as the last
    // of them is in.
    connect(m_modelDownloads.get(), &storage::ModelDownloadManager::statesChanged, this,
            &AppModel::adoptPendingGeneratorIfReady);
    connect(m_engineLocation.get(), &storage::EngineLocationMover::phaseChanged, this, &AppModel::busyChanged);
    connect(m_retopoActivity.get(), &mesh::RetopoActivity::stateChanged, this, &AppModel::busyChanged);
    connect(m_settings.get(), &core::AppSettings::onboardingCompleteChanged, this, &AppModel::startScreenChanged);
}

// Replaces the stored backend id with the one that resolve picks for the backends present in this
// run, taking debug mode into account. The ids come from m_backends, so a set handed in through
// the options is matched against its own ids.
void AppModel::migrateStoredBackendChoice()
{
    QStringList ids;
    for (const auto& backend : m_backends)
        ids.append(backend->id());
    m_settings->setSelectedBackendID(
        engines::BackendMigration::resolve(m_settings->selectedBackendID(), m_settings->debugMode(), ids));
}

// Runs the jobs at most once, and not at all in a test host. The constructor calls it unless
// startUpJobsWaitForCall is set, in which case the caller must do so.
void AppModel::runStartUpJobs()
{
    if (m_hostingTests || d->startUpJobsRun)
        return;
    // Set before the first job, so a call that comes back here from one of them returns at once.
    d->startUpJobsRun = true;
    m_updater->startScheduledChecks();
    checkPhotoScanAvailability();
    checkUncheckedPacks();
    refreshBackendHealth();
    repairTextureStatsOnce();
    pruneInBetweenFiles();
    removeExportLeftovers();
    removeInterruptedPackExtractions();
}

// Takes effect once, on the first appearance after onboarding is complete. An earlier appearance
// returns before the flag is set, so the restore is still to come and a later call can do it.
void AppModel::mainWindowDidAppear()
{
    if (m_hostingTests || !m_settings->onboardingComplete() || d->mainWindowAppeared)
        return;
    d->mainWindowAppeared = true;
    // The restore stops engines an earlier instance left running and resumes the queue; the
    // migration that follows holds the queue until the packs have moved.
    m_coordinator->restoreOnLaunch();
    migrateEnginePacksToWorkspace();
}

// Returns null for a kind that has no entry in kInstallerKinds, so callers must check the result.
// The installer remains owned by this model.
engines::EngineInstaller* AppModel::engineInstaller(core::EngineKind kind) const
{
    const qsizetype index = d->installerKinds.indexOf(kind);
    return index < 0 ? nullptr : m_installers.at(index);
}

// Nothing returned means that a workspace is configured and its volume is mounted. The missing
// configuration is tested first because the second error takes its wording from it: the volume's
// name or, without one, the workspace path.
std::optional<core::AppError> AppModel::workspaceUnavailableError() const
{
    const std::optional<core::WorkspaceConfig> config = m_workspace->config();
    if (!config) {
        return core::AppError(QStringLiteral("No workspace selected"),
                              QStringLiteral("Sculptory keeps its projects in a workspace folder, and none is "
                                             "selected yet."),
                              QStringLiteral("Choose a workspace folder in Settings \u203A Storage, then try again."),
                              {core::AppError::FollowUp::openSettings});
    }
    if (!m_workspace->isVolumeMounted())
        return core::ErrorCatalog::ssdDisconnected(config->volumeName().value_or(config->workspacePath));
    return std::nullopt;
}

// --- Window-wide state ---------------------------------------------------------------------

AppModel::StartScreen AppModel::startScreen() const
{
    // The tests run in order of precedence: unfinished onboarding hides everything else, then
    // loading hides the chosen screen. With onboarding complete and the history still being read,
    // the result is loading even if the library was already chosen.
    if (!m_settings->onboardingComplete())
        return StartScreen::onboarding;
    if (!m_libraryLoaded)
        return StartScreen::loading;
    return m_activeScreen == MainScreen::library ? StartScreen::library : StartScreen::editor;
}

void AppModel::setActiveScreen(MainScreen screen)
{
    // The start screen is derived from the active one, so its old value must be taken before the
    // assignment. While the library loads, both values are loading, and a change of screen emits
    // activeScreenChanged alone.
    const StartScreen before = startScreen();
    // Records that a choice was made early, even when it names the screen that is already active.
    if (!m_libraryLoaded)
        d->screenChosenBeforeLibrary = true;
    if (assignIfChanged(m_activeScreen, screen))
        emit activeScreenChanged();
    if (startScreen() != before)
        emit startScreenChanged();
}

void AppModel::setRuntimeHealth(const core::BackendHealth& health)
{
    if (assignIfChanged(m_runtimeHealth, health))
        emit runtimeHealthChanged();
}

// Generates setters that do nothing beyond assigning and announcing a change. One that must also
// store or derive something is written out by hand, as setActiveScreen and setLibrarySort are.
#define SCULPTORY_SETTER(name, type, field, signal)                                                                  \
    void AppModel::name(type value)                                                                                \
    {                                                                                                              \
        if (assignIfChanged(field, value))                                                                         \
            emit signal();                                                                                         \
    }

SCULPTORY_SETTER(setShowLogConsole, bool, m_showLogConsole, showLogConsoleChanged)
SCULPTORY_SETTER(setLibraryScope, LibraryScope, m_libraryScope, libraryScopeChanged)
SCULPTORY_SETTER(setLibrarySearch, const QString&, m_librarySearch, librarySearchChanged)
SCULPTORY_SETTER(setLibraryKind, LibraryKind, m_libraryKind, libraryKindChanged)
SCULPTORY_SETTER(setLibrarySearchEngines, bool, m_librarySearchEngines, librarySearchEnginesChanged)
SCULPTORY_SETTER(setLibrarySearchFileTypes, bool, m_librarySearchFileTypes, librarySearchFileTypesChanged)
SCULPTORY_SETTER(setStopConfirmationPending, bool, m_stopConfirmationPending, stopConfirmationPendingChanged)
SCULPTORY_SETTER(setExportSheetRequest, const std::optional<ExportKind>&, m_exportSheetRequest,
                 exportSheetRequestChanged)
SCULPTORY_SETTER(setFinishedStageView, ProjectStage, m_finishedStageView, finishedStageViewChanged)
SCULPTORY_SETTER(setCropModeActive, bool, m_cropModeActive, cropModeActiveChanged)
SCULPTORY_SETTER(setShowInfoRequest, int, m_showInfoRequest, showInfoRequestChanged)
SCULPTORY_SETTER(setRequestedSettingsPane, const std::optional<SettingsPane>&, m_requestedSettingsPane,
                 requestedSettingsPaneChanged)
SCULPTORY_SETTER(setPendingActiveGenerator, const std::optional<QString>&, m_pendingActiveGenerator,
                 pendingActiveGeneratorChanged)
SCULPTORY_SETTER(setEngineInstallFailure, const std::optional<QString>&, m_engineInstallFailure,
                 engineInstallFailureChanged)

#undef SCULPTORY_SETTER

std::optional<QString> AppModel::chosenVersion(const QString& jobID) const
{
    // An absent entry gives nullopt, which differs from a stored empty path. The const lookup does
    // not insert an entry for an unknown job.
    const auto found = m_chosenVersions.constFind(jobID);
    return found == m_chosenVersions.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

// Passing nullopt forgets the choice instead of storing an empty one. No signal is emitted here,
// so views are not told of the change by this call.
void AppModel::setChosenVersion(const QString& jobID, const std::optional<QString>& modelPath)
{
    if (modelPath)
        m_chosenVersions.insert(jobID, *modelPath);
    else
        m_chosenVersions.remove(jobID);
}

void AppModel::setLibrarySort(LibrarySort sort)
{
    if (!assignIfChanged(m_librarySort, sort))
        return;
    // The value is stored before the signal goes out, so a listener that reads the defaults finds
    // the new order. The word "name" is the one the constructor recognises at the next start;
    // "recent" leaves the initial order in place.
    d->defaults->setValue(QString::fromLatin1(kLibrarySortKey),
                          sort == LibrarySort::name ? QStringLiteral("name") : QStringLiteral("recent"));
    emit librarySortChanged();
}

} // namespace sculptory::app

#include "moc_AppModel.cpp"
