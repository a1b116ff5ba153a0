// Updating an installed engine pack beside the live one, and removing versions.

#include "engines/EngineInstaller.h"

#include "engines/PackVersionOrder.h"
#include "engines/detail/PackFiles.h"

#include "core/PathSafety.h"
#include "storage/DownloadErrors.h"
#include "storage/Sha256.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace sculptory::engines {

// The first matching case decides: no known release leaves an installed pack counted as up to
// date, and a missing pack is reported as not installed even when a release exists. An update is
// offered only for a strictly newer pack version, together with the capabilities it would add.
EngineInstaller::PackUpdate EngineInstaller::packUpdate(bool installedPresent,
                                                        const std::optional<PackStamp>& installedStamp,
                                                        const std::optional<Release>& latest)
{
    if (!latest || latest->packVersion.isEmpty())
        return installedPresent ? PackUpdate::upToDate() : PackUpdate::notInstalled();
    if (!installedPresent)
        return PackUpdate::notInstalled();

    std::optional<QString> from;
    QStringList installedCapabilities;
    // A pack without a stamp skips the version comparison, so any known release is offered: the
    // old version stays unset and every capability of the release counts as added.
    if (installedStamp) {
        // Equal versions and an installed version newer than the release both end here, so an
        // update never goes backwards.
        if (!packVersionLess(installedStamp->packVersion, latest->packVersion))
            return PackUpdate::upToDate();
        from = installedStamp->packVersion;
        installedCapabilities = installedStamp->capabilities;
    }
    QStringList adds;
    // Only additions are collected. With "a" installed and "a", "b" in the release, the result is
    // "b"; a capability the release drops is not mentioned.
    for (const QString& capability : latest->capabilities) {
        if (!installedCapabilities.contains(capability))
            adds.append(capability);
    }
    return PackUpdate::available(from, latest->packVersion, adds);
}

// Names the folder of an updated pack. An earlier update suffix is cut off first, so suffixes do
// not pile up: base "1.0" with pack version "3" gives "1.0-u3", and a later update to "4" gives
// "1.0-u4", not "1.0-u3-u4".
QString EngineInstaller::updateVersionDir(const QString& base, const QString& packVersion)
{
    const qsizetype marker = base.indexOf(QStringLiteral("-u"));
    const QString stem = marker < 0 ? base : base.left(marker);
    return stem + QStringLiteral("-u") + packVersion;
}

// Moves the staged folder to its final name, then deletes the other installed versions. The order
// matters: when the move fails, the function returns before anything else is deleted.
std::optional<EnginePackError> EngineInstaller::promoteStagedUpdate(const QString& stagedDir,
                                                                    const QString& activeVersion,
                                                                    const QString& enginesDir)
{
    // When the new name is the live folder's own (an update to the pack version already
    // installed), the live folder is only set aside and deleted once the move succeeded.
    const QString target = QDir(enginesDir).filePath(activeVersion);
    if (const std::optional<QString> failure = detail::replaceFolder(stagedDir, target)) {
        return EnginePackError::fromAppError(
            EnginePackError::Code::fileSystem,
            storage::DownloadErrors::fileError(QStringLiteral("move"), target, *failure));
    }
    const QFileInfoList entries =
        QDir(enginesDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // Names with a leading dot are working folders, such as ".staging" and ".locks", and have
        // to survive this sweep.
        if (name == activeVersion || name.startsWith(u'.'))
            continue;
        // Only a folder that holds a pack interpreter counts as a version; other files and folders
        // the user may keep here are left alone.
        if (QFileInfo::exists(QDir(entry.filePath()).filePath(kPythonRelativePath)))
            detail::removeQuietly(entry.filePath());
    }
    return std::nullopt;
}

// Runs in stages: download, then unpack and self-test in a hidden folder, then promotion. The
// first two run off this thread and come back to it through their completion callbacks. The live
// pack is untouched until promotion. The three refusals at the top report through `done` before an
// operation has begun, so they leave the state alone.
void EngineInstaller::applyUpdate(const QUrl& url, const QString& expectedSHA256, const QString& packVersion,
                                  const QStringList& capabilities, Completion done)
{
    const std::optional<QString> base = installedVersion();
    if (!base) {
        if (done)
            done(EnginePackError::notInstalled());
        return;
    }
    if (m_busy) {
        if (done)
            done(EnginePackError::inProgress());
        return;
    }
    if (!storage::Sha256::isHexDigest(expectedSHA256.toLower())) {
        if (done)
            done(EnginePackError::missingChecksum());
        return;
    }

    const quint64 operation = beginOperation();
    const QString packFolder = enginesDirectory();
    const DownloadPlan plan{url, packFolder,
                            QDir(packFolder).filePath(QStringLiteral(".staging/update-") + packVersion
                                                      + QStringLiteral(".tar.gz")),
                            kUpdateSpaceFactor, m_retryWait};
    // The archive is this update's from the first byte until the update has ended.
    auto archiveInUse = std::make_shared<const detail::StagingClaim>(plan.archivePath);
    // The new folder name derives from the version installed now, read before the download begins.
    const QString newVersion = updateVersionDir(*base, packVersion);
    const QString testFolderName = QStringLiteral(".update-") + packVersion;
    // The worker lambdas carry their own copy of the token, so they do not read the member from
    // another thread.
    const storage::CancelToken cancel = m_cancel;

    // The state stays as it is until the space checks have passed.
    auto started = [this, operation] {
        QMetaObject::invokeMethod(this, [this, operation] { downloadStarted(operation); }, Qt::QueuedConnection);
    };
    // Called from the download's thread, so the report is queued to this object's thread, along
    // with the number of the operation it belongs to.
    auto progress = [this, operation](double fraction) {
        QMetaObject::invokeMethod(this, [this, operation, fraction] { reportProgress(operation, fraction); },
                                  Qt::QueuedConnection);
    };
    m_work = detail::runOffThread<DownloadOutcome>(
        this, [plan, cancel, started, progress] { return download(plan, cancel, started, progress); },
        [=, this](DownloadOutcome outcome) {
            m_downloadingOperation = 0;
            if (outcome.error) {
                if (!outcome.started) {
                    // Nothing was touched: no state change, no clean-up.
                    endOperation();
                    if (done)
                        done(outcome.error);
                    return;
                }
                // The download had begun, so the operation ends through the common path, which
                // also clears the staging folder.
                finishUpdate(outcome.error, done);
                return;
            }
            setVerifyStartedAt(QDateTime::currentDateTimeUtc());
            setState(State::installing(0.9));
            const QString testFolder = QDir(packFolder).filePath(testFolderName);
            // The inner lambda holds the archive claim as well, so the claim outlasts the download
            // callback and covers the unpacking.
            m_work = detail::runOffThread<std::optional<EnginePackError>>(
                this,
                [=, claim = archiveInUse] {
                    // Unpacks into a dot-named folder beside the live versions. The later
                    // promotion is then a move inside the pack folder, and a sweep of old versions
                    // passes over it.
                    std::optional<EnginePackError> error =
                        extractAndInstall(plan.archivePath, expectedSHA256, testFolderName, packFolder, cancel);
                    // The archive is of no further use whether unpacking succeeded or not, and
                    // deleting it before the self-test frees its space early.
                    detail::removeQuietly(plan.archivePath);
                    if (error)
                        return error;
                    const QString python = QDir(testFolder).filePath(kPythonRelativePath);
                    // The self-test runs with the new pack's own Python, so a pack that cannot
                    // work on this computer is dropped before it can replace the live one.
                    if (const std::optional<QString> failure =
                            selfTestPack(python, capabilities, kSelfTestTimeout, cancel)) {
                        detail::removeQuietly(testFolder);
                        // Cancelling can also make the self-test fail, so the token is checked
                        // first; otherwise a cancelled update would be reported as a broken pack.
                        if (cancel.isCancelled())
                            return std::optional<EnginePackError>(EnginePackError::cancelled());
                        return std::optional<EnginePackError>(EnginePackError::selfTestFailed(*failure));
                    }
                    return std::optional<EnginePackError>();
                },
                [=, this](std::optional<EnginePackError> error) {
                    if (error) {
                        finishUpdate(error, done);
                        return;
                    }
                    promoteUpdate(operation, testFolder, newVersion, done);
                });
        });
}

// Asks the hold for the pack and does the move under the lease it grants. The grant can arrive
// inside the request call or later, and `m_cancelWaiting` tells the two apart: it is set before
// the request and cleared by the grant.
void EngineInstaller::promoteUpdate(quint64 operation, const QString& stagedDir, const QString& newVersion,
                                    const Completion& done)
{
    // The tested pack is ready; the live one may only go while no run of this pack uses it.
    const QString packFolder = QFileInfo(stagedDir).path();
    const storage::CancelToken cancel = m_cancel;
    m_cancelWaiting = [this, stagedDir, done] {
        // The request number is zeroed as it is withdrawn, so the wait no longer counts as pending
        // when the signal is emitted.
        m_hold->withdraw(std::exchange(m_holdRequest, 0));
        emit waitingForRunChanged();
        detail::removeQuietly(stagedDir);
        finishUpdate(EnginePackError::cancelled(), done);
    };
    const EnginePackHold::RequestID request =
        m_hold->requestPromotion(m_packName, [=, this](EnginePackHold::Lease lease) {
            // The request number is stored only after the request call has returned, so a value
            // other than zero means that this grant came late and the waiting state was announced.
            const bool waited = m_holdRequest != 0;
            m_holdRequest = 0;
            m_cancelWaiting = nullptr;
            if (waited)
                emit waitingForRunChanged();
            // The wait may have been long: the update may have been cancelled or another operation
            // begun since, and then the tested folder is discarded instead of promoted.
            if (operation != m_operation || cancel.isCancelled()) {
                detail::removeQuietly(stagedDir);
                finishUpdate(EnginePackError::cancelled(), done);
                return;
            }
            // Shared ownership lets the completion callback hold the lease, so the pack stays
            // reserved for the whole move on the worker thread.
            auto held = std::make_shared<EnginePackHold::Lease>(std::move(lease));
            m_work = detail::runOffThread<std::optional<EnginePackError>>(
                this,
                [=] {
                    std::optional<EnginePackError> error = promoteStagedUpdate(stagedDir, newVersion, packFolder);
                    // The promoted pack passed its self-test before it was staged.
                    if (!error)
                        writeCheckRecord(packFolder, newVersion, EnginePackCheck::passed());
                    return error;
                },
                [this, held, done](std::optional<EnginePackError> error) {
                    // The lease is given back before the update is reported as finished, so `done`
                    // does not run while this update still holds the pack.
                    held->release();
                    finishUpdate(error, done);
                });
        });
    // Granted at once when no run holds the pack; otherwise the grant above is still to come.
    if (m_cancelWaiting) {
        // Reached only when the grant has not come yet; the stored number is what cancelling needs
        // to withdraw the request.
        m_holdRequest = request;
        emit waitingForRunChanged();
    }
}

// Common end of an update whose download has started. The operation is closed and the state
// refreshed before `done` runs, so the callback sees the final state. After an error the whole
// staging folder goes, partial downloads included.
void EngineInstaller::finishUpdate(const std::optional<EnginePackError>& error, const Completion& done)
{
    endOperation();
    if (error)
        detail::removeQuietly(stagingDirectory());
    refreshState();
    if (done)
        done(error);
}

// Refuses while a run uses the pack, since deleting it would take files away from a live process.
std::optional<EnginePackError> EngineInstaller::remove(const QString& version)
{
    if (m_hold && m_hold->isRunning(m_packName))
        return EnginePackError::inUse();
    // Only a plain folder name is accepted; something like "../x" could otherwise lead the
    // deletion out of the engines folder.
    if (core::PathSafety::isSingleComponent(version))
        detail::removeQuietly(QDir(enginesDirectory()).filePath(version));
    refreshState();
    return std::nullopt;
}

} // namespace sculptory::engines
