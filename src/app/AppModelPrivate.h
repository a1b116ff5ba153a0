#pragma once

// The parts of the application model that only its own source files see.

#include "app/AppModel.h"

#include "core/GenerationEnums.h"
#include "app/system/NotificationService.h"
#include "app/system/NotificationSink.h"
#include "app/system/PowerInterfaces.h"
#include "storage/DownloadNotifier.h"
#include "engines/EnginePackRecords.h"
#include "engines/EnginePackSupply.h"

#include <QList>

#include <QString>

#include <QDateTime>

#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <vector>

namespace sculptory::engines {
class EngineInstaller;
class EnginePackHold;
} // namespace sculptory::engines

namespace sculptory::storage {
class DownloadNotifier;
}

namespace sculptory::app {

// The name a finished engine install is announced under: its catalogue row's.
QString engineDisplayName(core::EngineKind kind);

struct AppModel::Private {
    // When this model came to be, before any file it was handed was imported: what changed
    // since belongs to this run, never to a killed one.
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    core::UserDefaults* defaults = nullptr;
    engines::EnginePackHold* packHold = nullptr;
    storage::DownloadNotifier* notifier = nullptr;
    std::function<bool()> photogrammetrySupported;
    std::function<bool()> isOnBattery; // the power manager's answer unless overridden
    // The notification service and what it posts through, unless a test gives its own notifier.
    std::unique_ptr<NotificationSink> notificationSink;
    std::unique_ptr<CompletionSoundPlaying> sounds;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<storage::DownloadNotifier> ownNotifier;
    std::unique_ptr<PowerSourceProviding> ownPowerSource;
    std::unique_ptr<SleepPreventing> ownSleepPreventer;

    std::vector<std::unique_ptr<engines::EngineInstaller>> installers;
    QList<core::EngineKind> installerKinds; // beside `installers`, same order

    // Holds the generation queue while engines move; set once the coordinator is wired.
    std::function<void(bool)> setQueueMoveHold;
    // The folder of the job that runs now, and whether a run is under way (paused or not);
    // answered by the coordinator once it is wired.
    std::function<std::optional<QString>()> runningJobFolder;
    std::function<bool()> runInProgress;
    std::function<bool()> queueHasRequests;
    int engineMoveHolds = 0; // a move and the migration may hold at once

    // Where packs come from, and the runner scripts every engine needs.
    engines::EnginePackSupply packSupply;
    QString runnerScriptsFolder;
    // Engines whose pack the user agreed to lock and build here, from the sources shown.
    QList<core::EngineKind> packSourcesConfirmed;

    // The release record of an engine's pack under the release source now (the data file,
    // then the preferences).
    std::optional<engines::EnginePackRelease> currentRelease(core::EngineKind kind) const
    {
        return engines::releaseFor(kind, packSupply.releaseSource(*defaults));
    }

    // Pack updates asked for while generating or moving: the refusal promises they apply once
    // that work is over, so they start the moment it is.
    QList<core::EngineKind> deferredPackUpdates;

    // The composer's draft on its way to disk (its id and the edit it holds), so that the
    // same content is not written twice while the first write runs.
    std::optional<std::pair<QString, int>> draftInFlight;

    bool mainWindowAppeared = false;
    bool startUpJobsRun = false;
    bool migrating = false;      // engine packs move into the workspace
    // A screen was asked for (a file opened, a link) before the library had loaded: the
    // library no longer takes the window when it turns out to hold jobs.
    bool screenChosenBeforeLibrary = false;
    qsizetype migrationIndex = 0; // the installer whose pack moves next
    // Leftovers of killed pack installs are being removed; a migration, which copies the
    // pack folders, begins its first move once that is done.
    bool removingExtractions = false;
    bool migrationWaiting = false;
    bool photoScanCheckRunning = false;
};

} // namespace sculptory::app
