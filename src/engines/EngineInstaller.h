#pragma once

#include "engines/EnginePackError.h"
#include "engines/EnginePackHold.h"
#include "engines/EnginePackRecords.h"
#include "engines/EnginePackSupply.h"

#include "storage/CancelToken.h"
#include "storage/DownloadRetry.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sculptory::engines {

// One engine pack: where it lives, which version is installed, and its observable state;
// installing it, checking it, moving it into the workspace and updating it. Lives on the GUI
// thread; downloads, checks, unpacking and moves run on the thread pool. The static lookups
// only read the file system and the workspace configuration file and may be called from any
// thread; the other static functions block and belong on worker threads.
//
// Pack folder layout: "{pack folder}/{version}/bin/python3.11" beside "pack.json"; names in
// the pack folder that begin with "." are bookkeeping (".staging", ".staging-{version}",
// ".update-{packVersion}") and never count as installed versions.
class EngineInstaller : public QObject {
    Q_OBJECT
public:
    using Release = EnginePackRelease;
    using State = EnginePackState;
    using PackStamp = EnginePackStamp;
    using PackUpdate = EnginePackUpdate;

    // The interpreter inside a pack root.
    static inline const QString kPythonRelativePath = QStringLiteral("bin/python3.11");

    // The release record of an engine's pack from the configured release source; none for
    // engines without a pack.
    static std::optional<Release> release(core::EngineKind kind);

    // The per-user data folder ("~/.local/share"); the application's own files live in its
    // "Sculptory" folder.
    static QString applicationSupport();
    // "{engine root}/Engines" of the configured workspace, or none when no workspace is
    // configured or its drive is not connected.
    static std::optional<QString> workspaceEnginesRoot();
    // The pack folder in use for a pack name: the workspace's when it holds a Python or when
    // the legacy folder holds none, else the legacy folder in the application's data folder.
    static QString enginesDirectory(const QString& packName);
    // The legacy pack folder, "{application data}/Sculptory/{packName}".
    static QString legacyEnginesDirectory(const QString& packName);
    // The Python of the newest version folder in a pack folder. Versions rank numerically
    // ("3.11" above "3.9"); hidden names are skipped.
    static std::optional<QString> newestPackPython(const QString& packFolder);

    // --- Install -------------------------------------------------------------------------

    // Free space an install needs on the pack folder's volume, in multiples of the archive's
    // size; an update needs less, since it unpacks beside the live pack without copying it.
    static constexpr double kInstallSpaceFactor = 12.0;
    static constexpr double kUpdateSpaceFactor = 5.0;

    // Free bytes on the volume holding `path` (or its nearest existing parent); none when
    // they cannot be measured.
    static std::optional<qint64> freeBytes(const QString& path);
    // The name of that volume (the last component of its mount point), or "this disk".
    static QString volumeName(const QString& path);
    // Whether two paths (or their nearest existing parents) lie on the same volume.
    static bool onSameVolume(const QString& a, const QString& b);

    // Verifies `archive` against `expectedSHA256` (hexadecimal, either case; required),
    // unpacks it into a fresh folder under "{enginesDir}/.staging", removes Mac metadata
    // files and moves the pack root (the folder holding "bin/python3.11", at the top or one
    // level down) to "{enginesDir}/{version}". Nothing of the archive is unpacked before its
    // digest matched. The extraction folder is gone afterwards, whatever happened.
    static std::optional<EnginePackError> extractAndInstall(const QString& archive, const QString& expectedSHA256,
                                                            const QString& version, const QString& enginesDir,
                                                            const storage::CancelToken& cancel = {});
    // Ends a pack builder a killed program left running (the one "{enginesDir}/.builder.json"
    // names, when that process still runs) and removes its work folders. Then removes what an
    // install or update killed part way left in "{enginesDir}/.staging": the
    // extraction folders ("extract-…", about the size of a pack each) and the downloaded
    // archives ("engine-{version}.tar.gz", "update-{version}.tar.gz", with their download
    // validators), except those an install of this process is using; then ".staging" itself
    // when nothing else is in it. Beside the packs, the tested copies (".check-{version}",
    // ".update-{version}") and half-placed packs (".staging-{version}") go too, each about a
    // pack's size, and a pack moved aside for a replacement that never came is put back;
    // none of this while an install or update of the pack is running in this process.
    static void removeInterruptedInstalls(const QString& enginesDir);
    // Moves (same volume) or copies a pack root to "{enginesDir}/{version}" by way of
    // ".staging-{version}"; a folder already there is replaced only once the new one is in place.
    static std::optional<EnginePackError> installDirImpl(const QString& root, const QString& version,
                                                         const QString& enginesDir);
    // Removes "._*" and ".DS_Store" entries anywhere below `folder`.
    static void stripAppleDoubles(const QString& folder);

    using Completion = std::function<void(const std::optional<EnginePackError>&)>;

    // Installs the current pack: the published `release` is downloaded; without one, the pack
    // is built on this computer from its lock (`setOffer`); without either, the install fails
    // with the offer's reason. Either way the archive is verified,
    // unpacked beside the installed version, self-tested and only then moved into place.
    // `done` follows on the GUI thread with none on success. Does nothing (and reports
    // success) without a release record.
    void installCurrentRelease(Completion done = {});
    // How the next install gets the pack: the release record (published or not), how a pack
    // is built here when no release publishes it, and why neither is possible.
    void setOffer(const EnginePackOffer& offer);
    const std::optional<EnginePackLocalBuild>& localBuild() const { return m_localBuild; }
    // Stops the running install or update; its completion reports the cancellation.
    void cancel();
    // An install or update is under way.
    bool isBusy() const { return m_busy; }

    // --- Self-test -----------------------------------------------------------------------

    // How long a probe may run before it is stopped and the pack fails its check.
    static constexpr std::chrono::milliseconds kSelfTestTimeout{std::chrono::minutes(5)};

    // The probe program the pack's Python runs for these capabilities: it imports torch,
    // numpy and trimesh, then the engine's own modules.
    static QString selfTestProgram(const QStringList& capabilities, const QStringList& engineModules = {});
    // Runs the probe with the Python at `pythonPath`, importing the engine modules the pack's
    // stamp names, then the "--check" of the runner script it names: none when the pack
    // passes, else a one-line reason (the runner's own sentence when its check fails). Blocks
    // until both end, are stopped by `cancel` or time out.
    static std::optional<QString> selfTestPack(const QString& pythonPath, const QStringList& capabilities,
                                               std::chrono::milliseconds timeout = kSelfTestTimeout,
                                               const storage::CancelToken& cancel = {});
    // Cleans and tests the installed pack with the capabilities of its stamp; `done` gets
    // none when nothing is installed or the pack passes. Remembers the answer (`packCheck`).
    void checkInstalledPack(std::function<void(std::optional<QString>)> done);
    // Checks the installed pack in the background unless its version was checked before (or
    // a check, install or update runs).
    void checkPackIfUnchecked();
    // What the self-test said of the installed version; `unchecked` when nothing is installed.
    const EnginePackCheck& packCheck() const { return m_packCheck; }

    // The remembered answers, "{pack folder}/.selftest.json": the answer for `version`, or
    // none when that version was never checked (or the file cannot be read).
    static std::optional<EnginePackCheck> readCheckRecord(const QString& packFolder, const QString& version);
    static void writeCheckRecord(const QString& packFolder, const QString& version, const EnginePackCheck& check);

    // --- Move into the workspace ---------------------------------------------------------

    // Moves a pack left in the legacy folder into the workspace's Engines folder, unless the
    // workspace already holds one; refreshes the state afterwards. Never fails loudly: a
    // failed move leaves the legacy pack in place for the next start.
    void migrateLegacyPackToWorkspace(std::function<void()> done = {});

    // --- Update --------------------------------------------------------------------------

    // Whether `latest` is newer than the installed pack described by its stamp.
    static PackUpdate packUpdate(bool installedPresent, const std::optional<PackStamp>& installedStamp,
                                 const std::optional<Release>& latest);
    // The folder name of an updated pack: `base` up to its first "-u", then "-u" and the pack version.
    static QString updateVersionDir(const QString& base, const QString& packVersion);
    // Replaces the live pack with `stagedDir` (renamed to `activeVersion`), then deletes the
    // other version folders that hold a Python. Hidden entries and folders without a Python stay.
    static std::optional<EnginePackError> promoteStagedUpdate(const QString& stagedDir, const QString& activeVersion,
                                                              const QString& enginesDir);

    // Downloads the release archive, verifies and unpacks it beside the live pack, runs the
    // self-test on it and promotes it. The promotion waits while a run of this pack holds
    // it (`isWaitingForRun`) and happens as soon as the run ends. The live pack is untouched
    // until then; on failure it stays as it was.
    void applyUpdate(const QUrl& url, const QString& expectedSHA256, const QString& packVersion,
                     const QStringList& capabilities, Completion done = {});
    // An update has passed its checks and waits for a run of this pack to end.
    bool isWaitingForRun() const { return m_holdRequest != 0; }

    // Deletes one version folder (a failure is ignored) and refreshes the state. Refused
    // with `inUse` while a run of this pack holds it: the engine would lose its files.
    std::optional<EnginePackError> remove(const QString& version);

    // The hold that keeps runs and promotions apart; the shared one unless a test sets its own.
    void setHold(EnginePackHold* hold) { m_hold = hold; }

    EngineInstaller(QString packName, std::optional<Release> release, QObject* parent = nullptr);
    // Stops running work and waits for it, so no worker outlives the installer.
    ~EngineInstaller() override;

    const QString& packName() const { return m_packName; }
    const std::optional<Release>& release() const { return m_release; }

    QString enginesDirectory() const { return enginesDirectory(m_packName); }
    QString stagingDirectory() const;
    std::optional<QString> installedPackPython() const { return newestPackPython(enginesDirectory()); }
    bool isInstalled() const { return installedPackPython().has_value(); }
    // The name of the version folder holding the installed Python.
    std::optional<QString> installedVersion() const;

    // How the download waits between tries after a drop (tests replace the sleep).
    void setRetryWait(storage::DownloadRetry::Wait wait) { m_retryWait = std::move(wait); }

    const State& state() const { return m_state; }
    // When checking and unpacking a downloaded archive began; none otherwise.
    const std::optional<QDateTime>& verifyStartedAt() const { return m_verifyStartedAt; }

signals:
    void stateChanged();
    void packCheckChanged();
    void verifyStartedAtChanged();
    void waitingForRunChanged();

private:
    // What the download half of an install or update needs to know.
    struct DownloadPlan {
        QUrl url;
        QString packFolder;
        QString archivePath; // inside the staging folder
        double spaceFactor;  // free space needed on the pack folder's volume, in archive sizes
        storage::DownloadRetry::Wait wait;
    };
    struct DownloadOutcome {
        std::optional<EnginePackError> error;
        bool started = false; // the space checks passed; the staging folder is being used
    };

    void setState(const State& state);
    void setPackCheck(const EnginePackCheck& check);
    void setVerifyStartedAt(const std::optional<QDateTime>& startedAt);
    // Derives the state from the disk again (ready with the installed version, or not
    // installed) and clears the verification time.
    void refreshState();

    // Starts an operation: a new cancel token and operation number.
    quint64 beginOperation();
    void endOperation();
    // The download half shared by install and update, run on a worker.
    static DownloadOutcome download(const DownloadPlan& plan, const storage::CancelToken& cancel,
                                    const std::function<void()>& started,
                                    const std::function<void(double)>& progress);
    void reportProgress(quint64 operation, double fraction);
    void downloadStarted(quint64 operation);

    void downloadRelease(quint64 operation, const Completion& done);
    void buildLocally(quint64 operation, const Completion& done);
    // Verifies, unpacks, self-tests and places an archive of the current release (worker side).
    static std::optional<EnginePackError> installArchive(const QString& archive, const QString& sha256,
                                                         const Release& release, const QString& packFolder,
                                                         const storage::CancelToken& cancel);
    void installFetchedArchive(const QString& archive, const QString& sha256, const QStringList& cleanUp,
                               const Completion& done);
    void finishInstall(const std::optional<EnginePackError>& error, const Completion& done);
    void promoteUpdate(quint64 operation, const QString& stagedDir, const QString& newVersion, const Completion& done);
    void finishUpdate(const std::optional<EnginePackError>& error, const Completion& done);

    QString m_packName;
    std::optional<Release> m_release;
    State m_state = State::notInstalled();
    EnginePackCheck m_packCheck;
    std::optional<EnginePackLocalBuild> m_localBuild;
    QString m_unofferedReason;
    QFuture<void> m_checkWork; // a background self-test of the installed pack
    std::optional<QDateTime> m_verifyStartedAt;

    bool m_busy = false;
    // Held from the start of an install or update to its end: the pack folder's hidden work
    // folders are then this operation's, not leftovers (removeInterruptedInstalls).
    std::shared_ptr<const void> m_packFolderInUse;
    quint64 m_operation = 0;            // number of the current operation
    quint64 m_downloadingOperation = 0; // the operation whose download may report progress
    storage::CancelToken m_cancel;
    QFuture<void> m_work; // the running step of the install or update
    EnginePackHold* m_hold = nullptr;
    EnginePackHold::RequestID m_holdRequest = 0;
    std::function<void()> m_cancelWaiting; // ends an update that waits for a run
    storage::DownloadRetry::Wait m_retryWait = storage::DownloadRetry::sleepCancellably;
};

} // namespace sculptory::engines
