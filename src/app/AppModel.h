#pragma once

#include "core/BackendHealth.h"
#include "core/GenerationEnums.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sculptory::core {
class AppError;
class AppSettings;
class KeyboardShortcutStore;
class UserDefaults;
} // namespace sculptory::core

namespace sculptory::storage {
class EngineLocationMover;
class ExternalWorkspaceManager;
class ModelDownloadManager;
class StorageMonitor;
class DownloadNotifier;
struct ModelManifest;
} // namespace sculptory::storage

namespace sculptory::engines {
class EngineInstaller;
class EnginePackHold;
class GenerationBackend;
struct BackendContext;
struct EnginePackLocalBuild;
struct EnginePackOffer;
struct EnginePackSupply;
struct EnginePackUpdate;
} // namespace sculptory::engines

namespace sculptory::mesh {
class RetopoActivity;
}

namespace sculptory::generation {
class CutoutEngine;
class DraftStore;
class GeneratorViewModel;
class GenerationCoordinator;
class GenerationHistoryStore;
} // namespace sculptory::generation

namespace sculptory::app {

class CoordinatorPowerClient;
class PowerManager;
class PowerSourceProviding;
class ResourceMonitor;
class SleepPreventing;
class SystemLoadMonitor;
class UpdaterService;

// The application's one model object: it builds and owns every long-lived service, holds the
// state the whole main window shares (which screen shows, the library's filter and search,
// requests to other windows, engine readiness) and answers whether the selected engine can
// run. Lives on the GUI thread for the life of the process; views take it in their
// constructor and bind to its change signals, which fire only when a value really changes.
//
// Building it never waits for a disk, an engine or the network: the history and the drafts
// are read on a worker thread (`isLibraryLoaded` turns true, and the first screen is chosen,
// once they are in), and the start-up jobs (health check, texture-statistics repair,
// pruning, orphan clean-up) run in the background unless the process hosts tests.
class AppModel : public QObject {
    Q_OBJECT

public:
    // The screen the main window shows.
    enum class MainScreen { editor, library };
    Q_ENUM(MainScreen)
    // What the main window shows first: the walkthrough until onboarding is complete, a
    // placeholder while the library is being read, then the editor (empty history) or the
    // library (at least one job).
    enum class StartScreen { onboarding, loading, editor, library };
    Q_ENUM(StartScreen)
    // The library's scope.
    enum class LibraryScope { all, drafts, imported };
    Q_ENUM(LibraryScope)
    // The stage shown for a finished project.
    enum class ProjectStage { source, generate, model };
    Q_ENUM(ProjectStage)
    // The library's kind filter and its sort order.
    enum class LibraryKind { all, textured, shapeOnly, photoScans, imported };
    Q_ENUM(LibraryKind)
    enum class LibrarySort { recent, name };
    Q_ENUM(LibrarySort)
    // The tab of the export sheet a request opens.
    enum class ExportKind { model, image, video };
    Q_ENUM(ExportKind)
    // The Settings window's panes, in their order ("models" is titled Engines).
    enum class SettingsPane { general, generation, models, storage, performance, shortcuts, licence, backend };
    Q_ENUM(SettingsPane)

    Q_PROPERTY(sculptory::core::BackendHealth runtimeHealth READ runtimeHealth NOTIFY runtimeHealthChanged)
    Q_PROPERTY(MainScreen activeScreen READ activeScreen WRITE setActiveScreen NOTIFY activeScreenChanged)
    Q_PROPERTY(StartScreen startScreen READ startScreen NOTIFY startScreenChanged)
    Q_PROPERTY(bool isLibraryLoaded READ isLibraryLoaded NOTIFY isLibraryLoadedChanged)
    Q_PROPERTY(bool showLogConsole READ showLogConsole WRITE setShowLogConsole NOTIFY showLogConsoleChanged)
    Q_PROPERTY(LibraryScope libraryScope READ libraryScope WRITE setLibraryScope NOTIFY libraryScopeChanged)
    Q_PROPERTY(QString librarySearch READ librarySearch WRITE setLibrarySearch NOTIFY librarySearchChanged)
    Q_PROPERTY(LibraryKind libraryKind READ libraryKind WRITE setLibraryKind NOTIFY libraryKindChanged)
    Q_PROPERTY(LibrarySort librarySort READ librarySort WRITE setLibrarySort NOTIFY librarySortChanged)
    Q_PROPERTY(bool librarySearchEngines READ librarySearchEngines WRITE setLibrarySearchEngines NOTIFY librarySearchEnginesChanged)
    Q_PROPERTY(bool librarySearchFileTypes READ librarySearchFileTypes WRITE setLibrarySearchFileTypes NOTIFY librarySearchFileTypesChanged)
    Q_PROPERTY(bool stopConfirmationPending READ stopConfirmationPending WRITE setStopConfirmationPending NOTIFY stopConfirmationPendingChanged)
    Q_PROPERTY(std::optional<sculptory::app::AppModel::ExportKind> exportSheetRequest READ exportSheetRequest WRITE setExportSheetRequest NOTIFY exportSheetRequestChanged)
    Q_PROPERTY(ProjectStage finishedStageView READ finishedStageView WRITE setFinishedStageView NOTIFY finishedStageViewChanged)
    Q_PROPERTY(bool cropModeActive READ cropModeActive WRITE setCropModeActive NOTIFY cropModeActiveChanged)
    Q_PROPERTY(int showInfoRequest READ showInfoRequest WRITE setShowInfoRequest NOTIFY showInfoRequestChanged)
    Q_PROPERTY(std::optional<sculptory::app::AppModel::SettingsPane> requestedSettingsPane READ requestedSettingsPane WRITE setRequestedSettingsPane NOTIFY requestedSettingsPaneChanged)
    Q_PROPERTY(std::optional<QString> pendingActiveGenerator READ pendingActiveGenerator WRITE setPendingActiveGenerator NOTIFY pendingActiveGeneratorChanged)
    Q_PROPERTY(std::optional<QString> engineInstallFailure READ engineInstallFailure WRITE setEngineInstallFailure NOTIFY engineInstallFailureChanged)

    // What the model reads of the machine. The defaults are the real ones; tests point them
    // at temporary folders, a loopback server and the fake engines.
    struct Options {
        // The application's data folder; QStandardPaths' AppDataLocation ("…/Sculptory")
        // when empty.
        QString applicationSupportPath;
        // The user's preferences; the process-wide standard store when null.
        core::UserDefaults* defaults = nullptr;
        // The process hosts tests: no health check, housekeeping, orphan clean-up or update
        // check starts on its own, and the update relaunch never happens.
        bool hostingTests = false;
        // The start-up jobs (the Photo Scan check, pack checks, the health check, the
        // texture-statistics pass, clean-ups, the first update check) wait for
        // runStartUpJobs(): the program calls it once its window's first frame is on screen,
        // so that none of them competes with that frame. When false they start at once.
        bool startUpJobsWaitForCall = false;
        // The generation backends, in order; the three standard ones when empty.
        std::vector<std::shared_ptr<engines::GenerationBackend>> backends;
        // Whether Photo Scan's tools work here; a check of "colmap" (run off the GUI
        // thread, once) when empty.
        std::function<bool()> photogrammetrySupported;
        // Receives the "ready to use" notice of finished installs; none when null.
        storage::DownloadNotifier* notifier = nullptr;
        // The hold between engine runs and pack promotions; the shared one when null.
        engines::EnginePackHold* packHold = nullptr;
        // Do not follow mounts and unmounts (tests).
        bool watchMounts = true;
        // The key release signatures are checked against (32 raw bytes); the built-in one
        // when empty. The running version compared with the feed; the application's when empty.
        QByteArray updatePublicKey;
        QString currentVersion;
        // The weights catalogue the download manager installs from, and this computer's
        // memory in GiB; the real ones when absent (tests).
        std::shared_ptr<const QList<storage::ModelManifest>> modelCatalog;
        std::optional<int> physicalMemoryGB;
        // The power source and the sleep preventer of the power manager; UPower and logind
        // on the system bus when null.
        PowerSourceProviding* powerSource = nullptr;
        SleepPreventing* sleepPreventer = nullptr;
        // The folder of runner scripts: an engine without its script here cannot run on this
        // computer. The first engine-runner backend's folder when empty.
        QString runnerScriptsFolder;
        // Where engine packs come from (the release data file, the device, the pack builder);
        // this installation's when null.
        std::shared_ptr<const engines::EnginePackSupply> packSupply;
        // What cuts subjects out of photos; the built-in engine when null (tests).
        std::shared_ptr<const generation::CutoutEngine> cutoutEngine;
    };

    explicit AppModel(QObject* parent = nullptr);
    explicit AppModel(Options options, QObject* parent = nullptr);
    ~AppModel() override;

    // "~/.local/share/Sculptory": the data folder (history, drafts, crash reports) when the
    // options name none.
    static QString defaultApplicationSupportPath();

    bool isHostingTests() const { return m_hostingTests; }
    const QString& applicationSupportPath() const { return m_applicationSupportPath; }

    // --- Owned services (built once, never replaced) ----------------------------------------

    core::AppSettings& settings() const { return *m_settings; }
    // The preferences store behind the settings (for keys read directly, such as links).
    core::UserDefaults& defaults() const;
    storage::ExternalWorkspaceManager& workspace() const { return *m_workspace; }
    storage::StorageMonitor& storage() const { return *m_storage; }
    generation::GenerationHistoryStore& history() const { return *m_history; }
    generation::DraftStore& drafts() const { return *m_drafts; }
    generation::GenerationCoordinator& coordinator() const { return *m_coordinator; }
    // The composer's state; wired to the coordinator, the drafts and the cutout engine.
    generation::GeneratorViewModel& generator() const { return *m_generator; }
    const std::shared_ptr<const generation::CutoutEngine>& cutoutEngine() const { return m_cutoutEngine; }
    UpdaterService& updater() const { return *m_updater; }
    ResourceMonitor& resources() const { return *m_resources; }
    SystemLoadMonitor& systemLoad() const { return *m_systemLoad; }
    PowerManager& power() const { return *m_power; }
    mesh::RetopoActivity& retopoActivity() const { return *m_retopoActivity; }
    storage::ModelDownloadManager& modelDownloads() const { return *m_modelDownloads; }
    storage::EngineLocationMover& engineLocation() const { return *m_engineLocation; }
    core::KeyboardShortcutStore& shortcuts() const { return *m_shortcuts; }
    // The ten engine-pack installers in their fixed order ("engine", "engine-sf3d",
    // "engine-spar3d", "engine-triposr", "engine-triposg", "engine-sam3d", "engine-step1x",
    // "engine-hi3dgen", "engine-pixal3d", "engine-lato2").
    const QList<engines::EngineInstaller*>& engineInstallers() const { return m_installers; }
    // The installer of an engine's pack; null for Photo Scan and Hunyuan3D.
    engines::EngineInstaller* engineInstaller(core::EngineKind kind) const;
    // The generation backends in their fixed order; never empty.
    const std::vector<std::shared_ptr<engines::GenerationBackend>>& backends() const { return m_backends; }

    // --- Window-wide state -------------------------------------------------------------------

    const core::BackendHealth& runtimeHealth() const { return m_runtimeHealth; }
    MainScreen activeScreen() const { return m_activeScreen; }
    void setActiveScreen(MainScreen screen);
    StartScreen startScreen() const;
    bool isLibraryLoaded() const { return m_libraryLoaded; }
    bool showLogConsole() const { return m_showLogConsole; }
    void setShowLogConsole(bool show);
    LibraryScope libraryScope() const { return m_libraryScope; }
    void setLibraryScope(LibraryScope scope);
    const QString& librarySearch() const { return m_librarySearch; }
    void setLibrarySearch(const QString& text);
    LibraryKind libraryKind() const { return m_libraryKind; }
    void setLibraryKind(LibraryKind kind);
    LibrarySort librarySort() const { return m_librarySort; }
    void setLibrarySort(LibrarySort sort);
    bool librarySearchEngines() const { return m_librarySearchEngines; }
    void setLibrarySearchEngines(bool on);
    bool librarySearchFileTypes() const { return m_librarySearchFileTypes; }
    void setLibrarySearchFileTypes(bool on);
    bool stopConfirmationPending() const { return m_stopConfirmationPending; }
    void setStopConfirmationPending(bool pending);
    const std::optional<ExportKind>& exportSheetRequest() const { return m_exportSheetRequest; }
    void setExportSheetRequest(const std::optional<ExportKind>& request);
    ProjectStage finishedStageView() const { return m_finishedStageView; }
    void setFinishedStageView(ProjectStage stage);
    bool cropModeActive() const { return m_cropModeActive; }
    void setCropModeActive(bool active);
    int showInfoRequest() const { return m_showInfoRequest; }
    void setShowInfoRequest(int counter);
    // The saved version each project shows, by job id, for this session: the model file of
    // the version, absent for the job's own model. The versions live in the job folder;
    // which one is chosen is not stored with the project. Not observed.
    std::optional<QString> chosenVersion(const QString& jobID) const;
    void setChosenVersion(const QString& jobID, const std::optional<QString>& modelPath);
    // The library's scroll anchor; not observed.
    const std::optional<QString>& libraryScrollAnchor() const { return m_libraryScrollAnchor; }
    void setLibraryScrollAnchor(const std::optional<QString>& anchor) { m_libraryScrollAnchor = anchor; }
    const std::optional<SettingsPane>& requestedSettingsPane() const { return m_requestedSettingsPane; }
    void setRequestedSettingsPane(const std::optional<SettingsPane>& pane);
    const std::optional<QString>& pendingActiveGenerator() const { return m_pendingActiveGenerator; }
    void setPendingActiveGenerator(const std::optional<QString>& generatorID);
    const std::optional<QString>& engineInstallFailure() const { return m_engineInstallFailure; }
    void setEngineInstallFailure(const std::optional<QString>& sentence);

    // --- Hooks the main window installs ------------------------------------------------------

    // Saves the composer's input as a draft (the draft it came from, or a new one) when it
    // holds work not saved yet; called before the composer's input is replaced, when another
    // project is opened and when quitting. Open cutout edits are applied first. The images
    // are written in the background; the composer counts as saved once they are, and a
    // failed write is reported through `draftSaveFailed` (the composer then still needs
    // saving).
    void saveComposerAsDraft();
    // The same, waiting until the draft is written; returns the failure, if any (quitting).
    std::optional<core::AppError> saveComposerAsDraftAndWait();
    // To be called once, when the main window is first shown: restores the coordinator's
    // interrupted work and moves engine packs left outside the workspace into it. Does
    // nothing in a test host or before onboarding is complete.
    void mainWindowDidAppear();
    // Starts the start-up jobs the options held back (see startUpJobsWaitForCall); only the
    // first call does anything, and nothing in a test host.
    void runStartUpJobs();
    // Takes in the history and the drafts where their workers have read them already, rather
    // than on the event loop's next turn: called before the main window is shown, so that the
    // views that follow them at once (the library, the first screen) are set before they are
    // laid out.
    void takeInFinishedLibraryReads();
    // Whether anything is under way that quitting or an update relaunch would cut off:
    // a generation (running or queued), an engine install or update, a weight download, an
    // engine move, a retopology or an export.
    bool isBusy() const;
    // A sentence naming what is under way, for the update's "waiting" text; none when idle.
    std::optional<QString> busyReason() const;
    // Whether an export runs; installed by the export service when it lands.
    void setExportInProgress(std::function<bool()> query) { m_exportInProgress = std::move(query); }
    // Overrides the power manager's answer whether the computer runs on battery (asks for
    // power-saving runs).
    void setIsOnBattery(std::function<bool()> query);

    // The error to show when something needs the workspace and it is not there: "No
    // workspace selected" without one, the drive's name when its drive is not connected;
    // none when the workspace is ready.
    std::optional<core::AppError> workspaceUnavailableError() const;

    // --- Engine health and installs ----------------------------------------------------------

    // What a backend receives for a health check or a run; none without a workspace.
    std::optional<engines::BackendContext> backendContext() const;
    // The backend that runs generations: the stored choice, else "trellis2-mlx", else the first.
    engines::GenerationBackend& activeBackend() const;
    // Re-derives `runtimeHealth`; returns at once. Only the newest refresh's result is kept.
    void refreshBackendHealth();
    // What the editor shows about the readiness of the selected generator.
    core::BackendHealth backendHealth() const;
    bool generatorFullyInstalled(const storage::ModelManifest& row) const;
    // The mean progress of the high-detail texture weights while one of them downloads.
    std::optional<double> highDetailTextureProgress() const;
    // Starts the weights and pack a generator needs; false when its licence territory is not
    // confirmed (then nothing starts). A generator that is not offered starts nothing either;
    // its reason becomes `engineInstallFailure`.
    bool installGenerator(const storage::ModelManifest& row);
    // Installs one engine pack; refused while engines move or the same pack installs. A pack
    // that failed its check is installed again.
    void installEnginePack(core::EngineKind kind);
    // Whether the runner script of an engine is here; without it the engine is not available
    // on this computer at all. Photo Scan needs none.
    bool runnerScriptPresent(core::EngineKind kind) const;
    // How an engine's pack can be had now (download, build here) or why not.
    engines::EnginePackOffer packOffer(core::EngineKind kind) const;
    // The build of an engine's pack that first locks its recipe here, fetching from sources
    // the user has not agreed to yet: Get shows them (engines::readPackSources) and asks
    // before anything is fetched. None when nothing needs asking.
    std::optional<engines::EnginePackLocalBuild> packSourcesToConfirm(core::EngineKind kind) const;
    // The user agreed to those sources; Get may fetch from them.
    void confirmPackSources(core::EngineKind kind);
    // The engine runs on CUDA only and this computer has no NVIDIA GPU. A pack of it that
    // passed its self-test here (which for a CUDA build reaches the GPU) says otherwise.
    bool lacksNeededGpu(core::EngineKind kind) const;
    // Why a generator is not offered for download: the first of its weights (itself, then its
    // dependencies) that has no source with checksums, else its pack when that can be had
    // neither way. None when everything it lacks can be fetched.
    std::optional<QString> unofferedReason(const storage::ModelManifest& generator) const;
    // Runs the self-test of every installed pack that was never checked, in the background.
    void checkUncheckedPacks();
    void adoptPendingGeneratorIfReady();
    // Whether Photo Scan's tools work here; false until the first check has answered.
    bool photoScanAvailable() const { return m_photoScanAvailable.value_or(false); }

    // --- Engine pack updates and moves -------------------------------------------------------

    engines::EnginePackUpdate packUpdate(core::EngineKind kind) const;
    void applyPackUpdate(core::EngineKind kind);
    // Moves packs left in the application's data folder into the workspace, one after
    // another, holding the engine folder as a move does; returns at once.
    void migrateEnginePacksToWorkspace();
    // Why the engines cannot be moved now; none when they can.
    std::optional<QString> engineMoveBusyReason() const;
    // Moves the engine root to `destination`; returns at once. A refused move changes nothing.
    void moveEngines(const QString& destination);

    // --- Housekeeping ------------------------------------------------------------------------

    // The library's sort order, kept across starts ("recent" or "name").
    static constexpr const char* kLibrarySortKey = "librarySort";
    // Set once a texture-statistics repair has examined every candidate's model file.
    static constexpr const char* kTextureStatsRepairedKey = "history.textureStatsRepaired.v1";

    // Removes in-between files older than the retention setting, in the background.
    void pruneInBetweenFiles();
    // Sets the recorded texture size of finished jobs whose model declares no texture to 0;
    // in the background, after the history is read, until one pass has examined every
    // candidate's model file. Start-up runs it; `housekeepingFinished` follows.
    void repairTextureStatsOnce();
    // Removes what engine-pack installs killed part way (unpacking or downloading) left in
    // every pack folder, in the background. Start-up runs it; `housekeepingFinished` follows.
    void removeInterruptedPackExtractions();
    // Removes, in the background, what exports cut short by a crash or a forced end left
    // behind: partial files in the export folders, stale print previews and lighter-copy work
    // folders in the jobs. Start-up runs it before any export can start; `housekeepingFinished`
    // follows.
    void removeExportLeftovers();

signals:
    void runtimeHealthChanged();
    void activeScreenChanged();
    void startScreenChanged();
    void isLibraryLoadedChanged();
    void showLogConsoleChanged();
    void libraryScopeChanged();
    void librarySearchChanged();
    void libraryKindChanged();
    void librarySortChanged();
    void librarySearchEnginesChanged();
    void librarySearchFileTypesChanged();
    void stopConfirmationPendingChanged();
    void exportSheetRequestChanged();
    void finishedStageViewChanged();
    void cropModeActiveChanged();
    void showInfoRequestChanged();
    void requestedSettingsPaneChanged();
    void pendingActiveGeneratorChanged();
    void engineInstallFailureChanged();
    // Something that counts for `isBusy` may have started or ended.
    void busyChanged();
    // Photo Scan's availability was checked (or checked again).
    void photoScanAvailabilityChanged();
    // An engine pack was installed, removed or checked: what is ready to run may have changed.
    void engineReadinessChanged();
    // A start-up or end-of-run housekeeping pass finished its file work (tests wait on it).
    void housekeepingFinished();
    // A migration of engine packs into the workspace ended.
    void packMigrationFinished();
    // The composer's draft could not be written.
    void draftSaveFailed(const sculptory::core::AppError& error);

public:
    // What the texture-statistics repair found (its own source file defines it).
    struct RepairFindings;

private:
    struct Private;

    void buildServices(Options& options);
    void installHooks();
    void saveDraft(std::function<void(const std::optional<core::AppError>&)> done);
    void startLibraryLoad();
    void libraryLoaded(bool hasJobs);
    void migrateStoredBackendChoice();
    void checkPhotoScanAvailability();
    void setRuntimeHealth(const core::BackendHealth& health);
    void detectModelFolder();
    void takeEngineMoveHolds(bool on);
    bool generationBusy() const;
    void applyDeferredPackUpdates();
    void migrateNextPack();
    void applyTextureRepairs(std::shared_ptr<const RepairFindings> findings);
    bool isGenerating() const;
    storage::ModelManifest downloadRow(const storage::ModelManifest& row) const;

    std::unique_ptr<Private> d;
    bool m_hostingTests = false;
    QString m_applicationSupportPath;

    // Owned services, in the order they are built.
    std::unique_ptr<core::KeyboardShortcutStore> m_shortcuts;
    std::unique_ptr<core::AppSettings> m_settings;
    std::unique_ptr<UpdaterService> m_updater;
    std::unique_ptr<ResourceMonitor> m_resources;
    std::unique_ptr<SystemLoadMonitor> m_systemLoad;
    std::unique_ptr<mesh::RetopoActivity> m_retopoActivity;
    std::unique_ptr<storage::EngineLocationMover> m_engineLocation;
    std::unique_ptr<storage::ExternalWorkspaceManager> m_workspace;
    std::unique_ptr<storage::StorageMonitor> m_storage;
    std::unique_ptr<storage::ModelDownloadManager> m_modelDownloads;
    QList<engines::EngineInstaller*> m_installers; // owned through d
    std::vector<std::shared_ptr<engines::GenerationBackend>> m_backends;
    std::unique_ptr<generation::DraftStore> m_drafts;
    std::unique_ptr<generation::GenerationHistoryStore> m_history;
    std::unique_ptr<generation::GenerationCoordinator> m_coordinator;
    std::shared_ptr<const generation::CutoutEngine> m_cutoutEngine;
    std::unique_ptr<generation::GeneratorViewModel> m_generator;
    std::unique_ptr<CoordinatorPowerClient> m_powerClient;
    std::unique_ptr<PowerManager> m_power;

    // Window-wide state.
    core::BackendHealth m_runtimeHealth{core::BackendHealth::State::unavailable, QStringLiteral("Checking\u2026")};
    MainScreen m_activeScreen = MainScreen::editor;
    bool m_libraryLoaded = false;
    bool m_showLogConsole = false;
    LibraryScope m_libraryScope = LibraryScope::all;
    QString m_librarySearch;
    LibraryKind m_libraryKind = LibraryKind::all;
    LibrarySort m_librarySort = LibrarySort::recent;
    bool m_librarySearchEngines = true;
    bool m_librarySearchFileTypes = false;
    bool m_stopConfirmationPending = false;
    std::optional<ExportKind> m_exportSheetRequest;
    ProjectStage m_finishedStageView = ProjectStage::model;
    bool m_cropModeActive = false;
    int m_showInfoRequest = 0;
    std::optional<QString> m_libraryScrollAnchor;
    QHash<QString, QString> m_chosenVersions;
    std::optional<SettingsPane> m_requestedSettingsPane;
    std::optional<QString> m_pendingActiveGenerator;
    std::optional<QString> m_engineInstallFailure;

    std::optional<bool> m_photoScanAvailable;
    std::function<bool()> m_exportInProgress;
    quint64 m_healthSequence = 0; // the newest refresh; older results are dropped
};

} // namespace sculptory::app
