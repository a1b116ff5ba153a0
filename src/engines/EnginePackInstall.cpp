// Installing an engine pack: download with progress, digest check, unpacking and promotion.

#include "engines/EngineInstaller.h"

#include "engines/detail/PackBuilderRun.h"
#include "engines/detail/PackFiles.h"

#include "storage/ArchiveExtractor.h"
#include "storage/DownloadErrors.h"
#include "storage/FileDownloader.h"
#include "storage/HttpFetch.h"
#include "storage/Sha256.h"
#include "storage/VolumeQueries.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUuid>

#include <memory>

namespace sculptory::engines {

namespace {

EnginePackError fileSystemError(const QString& action, const QString& path, const QString& detail)
{
    return EnginePackError::fromAppError(EnginePackError::Code::fileSystem,
                                         storage::DownloadErrors::fileError(action, path, detail));
}

// A failed install leaves no partial archive behind: the next install starts from scratch,
// so no bytes of an earlier, possibly different, archive are ever spliced into it.
void removeArchive(const QString& archivePath)
{
    detail::removeQuietly(archivePath);
    detail::removeQuietly(storage::FileDownloader::validatorPath(archivePath));
}

// The folder holding "bin/python3.11": the folder itself or one of its immediate children.
std::optional<QString> findPackRoot(const QString& folder)
{
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(EngineInstaller::kPythonRelativePath)))
        return folder;
    const QFileInfoList children = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& child : children) {
        if (child.isSymLink())
            continue;
        if (QFileInfo::exists(QDir(child.filePath()).filePath(EngineInstaller::kPythonRelativePath)))
            return child.filePath();
    }
    return std::nullopt;
}

const QString kExtractionPrefix = QStringLiteral("extract-");
// The share of a build's progress that locking its recipe here takes (most of the fetching
// is the build's).
constexpr double kLockShare = 0.25;
// Where a build on this computer works, inside the staging folder; a new build starts both afresh.
const QString kBuildOutFolder = QStringLiteral("build-out");
const QString kBuildWorkFolder = QStringLiteral("build-work");
// The builder's temporary folder (its TMPDIR), so nothing of a killed builder stays elsewhere.
const QString kBuildScratchFolder = QStringLiteral("build-tmp");
const QStringList kBuildFolders{kBuildOutFolder, kBuildWorkFolder, kBuildScratchFolder};
// The archives a release install ("engine-{version}.tar.gz") and an update
// ("update-{version}.tar.gz") download into the staging folder.
const QStringList kDownloadPatterns{QStringLiteral("engine-*.tar.gz"), QStringLiteral("update-*.tar.gz")};
// Work folders beside the packs: a tested copy of a new pack and a pack on its way into place.
const QStringList kInterruptedPackPatterns{QStringLiteral(".check-*"), QStringLiteral(".update-*"),
                                           QStringLiteral(".staging-*")};
// A replaced pack while its successor moves in: ".replaced-{version}-{uuid}" (detail::replaceFolder).
const QString kReplacedPrefix = QStringLiteral(".replaced-");
constexpr qsizetype kUuidLength = 36;

// An extraction folder, claimed for its lifetime and removed (with what is in it) at the end.
class ExtractionFolder {
public:
    explicit ExtractionFolder(QString path) : m_claim(std::move(path)) {}
    ~ExtractionFolder() { detail::removeQuietly(m_claim.path()); }
    ExtractionFolder(const ExtractionFolder&) = delete;
    ExtractionFolder& operator=(const ExtractionFolder&) = delete;

    const QString& path() const { return m_claim.path(); }

private:
    detail::StagingClaim m_claim;
};

std::optional<EnginePackError> spaceCheck(qint64 needBytes, const QString& path)
{
    const std::optional<qint64> free = EngineInstaller::freeBytes(path);
    if (!free || double(needBytes) <= double(*free))
        return std::nullopt;
    return EnginePackError::notEnoughSpace(EngineInstaller::volumeName(path), needBytes, *free);
}

} // namespace

std::optional<qint64> EngineInstaller::freeBytes(const QString& path)
{
    const std::optional<std::int64_t> free = storage::VolumeQueries::freeSpace(storage::VolumeQueries::existingAncestor(path));
    if (!free)
        return std::nullopt;
    return qint64(*free);
}

QString EngineInstaller::volumeName(const QString& path)
{
    const QStorageInfo volume(storage::VolumeQueries::existingAncestor(path));
    if (!volume.isValid())
        return QStringLiteral("this disk");
    const QString name = QFileInfo(volume.rootPath()).fileName();
    return name.isEmpty() ? QStringLiteral("this disk") : name;
}

bool EngineInstaller::onSameVolume(const QString& a, const QString& b)
{
    return storage::VolumeQueries::onSameVolume(a, b);
}

std::optional<EnginePackError> EngineInstaller::extractAndInstall(const QString& archive, const QString& expectedSHA256,
                                                                  const QString& version, const QString& enginesDir,
                                                                  const storage::CancelToken& cancel)
{
    // Downloaded code is never unpacked, let alone run, before its digest matched.
    const QString expected = expectedSHA256.toLower();
    if (!storage::Sha256::isHexDigest(expected))
        return EnginePackError::missingChecksum();
    const core::Result<QString> digest = storage::Sha256::hexOfFile(archive, cancel);
    if (cancel.isCancelled())
        return EnginePackError::cancelled();
    if (!digest || *digest != expected)
        return EnginePackError::checksumMismatch();

    const ExtractionFolder extraction(QDir(enginesDir).filePath(QStringLiteral(".staging/") + kExtractionPrefix
                                                               + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    const QString& extractFolder = extraction.path();
    if (!QDir().mkpath(extractFolder))
        return fileSystemError(QStringLiteral("create"), extractFolder, QStringLiteral("the folder could not be created"));

    storage::ArchiveExtractor extractor(archive);
    extractor.setCancelToken(cancel);
    if (!extractor.extractInto(extractFolder)) {
        switch (extractor.failure()) {
        case storage::ArchiveExtractor::Failure::cancelled:
            return EnginePackError::cancelled();
        case storage::ArchiveExtractor::Failure::unsafeEntry:
            return EnginePackError::unsafeArchive();
        default:
            break;
        }
        // Unpacking fails most often on a full disk; say so when the numbers show it.
        const qint64 archiveSize = QFileInfo(archive).size();
        if (archiveSize >= 1) {
            if (std::optional<EnginePackError> full = spaceCheck(qint64(archiveSize * kInstallSpaceFactor), enginesDir))
                return full;
        }
        return EnginePackError::extractFailed();
    }

    stripAppleDoubles(extractFolder);
    const std::optional<QString> root = findPackRoot(extractFolder);
    if (!root)
        return EnginePackError::badArchive();
    return installDirImpl(*root, version, enginesDir);
}

void EngineInstaller::removeInterruptedInstalls(const QString& enginesDir)
{
    const QDir staging(QDir(enginesDir).filePath(QStringLiteral(".staging")));
    if (!detail::StagingClaim::isClaimed(QDir::cleanPath(enginesDir))) {
        // A builder that outlived the program that started it still writes into the staging
        // folder: it ends before its folders go.
        detail::endRecordedBuilder(QDir(enginesDir).filePath(detail::kBuilderRecordName));
        for (const QString& name : kBuildFolders)
            detail::removeQuietly(staging.filePath(name));
    }
    const QStringList folders =
        staging.entryList({kExtractionPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : folders) {
        const QString path = staging.filePath(name);
        if (!detail::StagingClaim::isClaimed(path))
            detail::removeQuietly(path);
    }
    // A download is never resumed by a later install, which starts its archive afresh.
    for (const QString& name : staging.entryList(kDownloadPatterns, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString path = staging.filePath(name);
        if (detail::StagingClaim::isClaimed(path))
            continue;
        QFile::remove(path);
        QFile::remove(storage::FileDownloader::validatorPath(path));
    }
    staging.rmdir(staging.path()); // only when nothing else is left in it

    if (detail::StagingClaim::isClaimed(QDir::cleanPath(enginesDir)))
        return;
    const QDir packFolder(enginesDir);
    const QDir::Filters hiddenFolders = QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& name : packFolder.entryList(kInterruptedPackPatterns, hiddenFolders))
        detail::removeQuietly(packFolder.filePath(name));
    // A pack moved aside for its replacement (".replaced-{version}-{uuid}") is the installed
    // one when the replacement never took its place: put back, not removed.
    for (const QString& name : packFolder.entryList({kReplacedPrefix + QLatin1Char('*')}, hiddenFolders)) {
        const qsizetype versionLength = name.size() - kReplacedPrefix.size() - kUuidLength - 1;
        const QString version = versionLength > 0 ? name.mid(kReplacedPrefix.size(), versionLength) : QString();
        if (!version.isEmpty() && !QFileInfo::exists(packFolder.filePath(version))) {
            detail::renameItem(packFolder.filePath(name), packFolder.filePath(version)); // kept if it fails
            continue;
        }
        detail::removeQuietly(packFolder.filePath(name));
    }
}

std::optional<EnginePackError> EngineInstaller::installDirImpl(const QString& root, const QString& version,
                                                               const QString& enginesDir)
{
    if (!QDir().mkpath(enginesDir))
        return fileSystemError(QStringLiteral("create"), enginesDir, QStringLiteral("the folder could not be created"));
    const QString destination = QDir(enginesDir).filePath(version);
    const QString promotion = QDir(enginesDir).filePath(QStringLiteral(".staging-") + version);
    detail::removeQuietly(promotion);

    const std::optional<QString> placed = onSameVolume(root, enginesDir) ? detail::renameItem(root, promotion)
                                                                         : detail::copyTree(root, promotion);
    if (placed)
        return fileSystemError(QStringLiteral("move"), promotion, *placed);
    if (const std::optional<QString> failure = detail::replaceFolder(promotion, destination))
        return fileSystemError(QStringLiteral("move"), destination, *failure);
    return std::nullopt;
}

quint64 EngineInstaller::beginOperation()
{
    m_busy = true;
    m_packFolderInUse = std::make_shared<const detail::StagingClaim>(QDir::cleanPath(enginesDirectory()));
    m_cancel = storage::CancelToken();
    return ++m_operation;
}

void EngineInstaller::endOperation()
{
    m_busy = false;
    m_packFolderInUse.reset();
    m_downloadingOperation = 0;
}

EngineInstaller::DownloadOutcome EngineInstaller::download(const DownloadPlan& plan, const storage::CancelToken& cancel,
                                                           const std::function<void()>& started,
                                                           const std::function<void(double)>& progress)
{
    DownloadOutcome outcome;
    // The announced size decides the space checks; a server that announces none (or a
    // failed query) skips them, and a full disk then shows up when unpacking.
    qint64 announced = 0;
    if (const auto length = storage::HttpFetch::contentLength(plan.url, cancel); length && length->has_value())
        announced = **length;
    if (cancel.isCancelled()) {
        outcome.error = EnginePackError::cancelled();
        return outcome;
    }
    if (announced >= 1) {
        if ((outcome.error = spaceCheck(qint64(announced * plan.spaceFactor), plan.packFolder)))
            return outcome;
    }

    outcome.started = true;
    started();
    const QString staging = QFileInfo(plan.archivePath).path();
    if (!QDir().mkpath(staging)) {
        outcome.error = fileSystemError(QStringLiteral("create"), staging, QStringLiteral("the folder could not be created"));
        return outcome;
    }
    removeArchive(plan.archivePath);

    // A dropped connection resumes where it stopped (the downloader's validator keeps two
    // revisions apart); the archive is started afresh only by a new install.
    storage::FileDownloader downloader(plan.url, plan.archivePath);
    downloader.setCancelToken(cancel);
    downloader.setExpectedSize(announced);
    downloader.setProgressHandler([&](qint64 bytesOnDisk, qint64 total) {
        if (total <= 0)
            total = announced;
        if (total > 0)
            progress(std::clamp(double(bytesOnDisk) / double(total), 0.0, 1.0));
    });
    const core::Status status = storage::DownloadRetry::run(downloader, cancel, plan.wait);
    if (!status) {
        removeArchive(plan.archivePath);
        outcome.error = downloader.failure() == storage::FileDownloader::Failure::cancelled || cancel.isCancelled()
            ? EnginePackError::cancelled()
            : EnginePackError::fromAppError(EnginePackError::Code::downloadFailed, status.error());
    }
    return outcome;
}

void EngineInstaller::reportProgress(quint64 operation, double fraction)
{
    // A report that arrives after the download ended, was stopped or failed is stale.
    if (operation != m_downloadingOperation)
        return;
    setState(State::installing(fraction * 0.9));
}

void EngineInstaller::downloadStarted(quint64 operation)
{
    if (operation != m_operation || !m_busy)
        return;
    m_downloadingOperation = operation;
    setState(State::installing(0.0));
}

void EngineInstaller::installCurrentRelease(Completion done)
{
    if (!m_release) {
        if (done)
            done(std::nullopt);
        return;
    }
    if (m_busy || m_packCheck.kind == EnginePackCheck::Kind::checking) {
        if (done)
            done(EnginePackError::inProgress());
        return;
    }
    const quint64 operation = beginOperation();
    setState(State::installing(0.0));
    if (m_release->isPublished())
        downloadRelease(operation, done);
    else if (m_localBuild)
        buildLocally(operation, done);
    else
        finishInstall(m_unofferedReason.isEmpty() ? EnginePackError::missingChecksum()
                                                  : EnginePackError::notOffered(m_unofferedReason),
                      done);
}

std::optional<EnginePackError> EngineInstaller::installArchive(const QString& archive, const QString& sha256,
                                                               const Release& release, const QString& packFolder,
                                                               const storage::CancelToken& cancel)
{
    // The new pack is unpacked and tested beside the installed one, which it replaces only
    // once it passed: an engine that cannot run is never installed.
    const QString checkName = QStringLiteral(".check-") + release.version;
    const QString checkFolder = QDir(packFolder).filePath(checkName);
    detail::removeQuietly(checkFolder);
    if (std::optional<EnginePackError> error = extractAndInstall(archive, sha256, checkName, packFolder, cancel))
        return error;
    const QStringList capabilities =
        PackStamp::read(checkFolder).value_or(PackStamp{{}, {}, release.capabilities, 0, {}, {}}).capabilities;
    if (const std::optional<QString> failure =
            selfTestPack(QDir(checkFolder).filePath(kPythonRelativePath), capabilities, kSelfTestTimeout, cancel)) {
        detail::removeQuietly(checkFolder);
        return cancel.isCancelled() ? EnginePackError::cancelled() : EnginePackError::installCheckFailed(*failure);
    }
    if (std::optional<EnginePackError> error = installDirImpl(checkFolder, release.version, packFolder)) {
        detail::removeQuietly(checkFolder);
        return error;
    }
    writeCheckRecord(packFolder, release.version, EnginePackCheck::passed());
    return std::nullopt;
}

void EngineInstaller::installFetchedArchive(const QString& archive, const QString& sha256, const QStringList& cleanUp,
                                            const Completion& done)
{
    setVerifyStartedAt(QDateTime::currentDateTimeUtc());
    setState(State::installing(0.9));
    const storage::CancelToken cancel = m_cancel;
    m_work = detail::runOffThread<std::optional<EnginePackError>>(
        this,
        [archive, sha256, release = *m_release, packFolder = enginesDirectory(), cleanUp, cancel] {
            std::optional<EnginePackError> error = installArchive(archive, sha256, release, packFolder, cancel);
            for (const QString& path : cleanUp)
                detail::removeQuietly(path);
            return error;
        },
        [this, done](std::optional<EnginePackError> error) { finishInstall(error, done); });
}

void EngineInstaller::downloadRelease(quint64 operation, const Completion& done)
{
    const QString packFolder = enginesDirectory();
    const DownloadPlan plan{m_release->url, packFolder,
                            QDir(packFolder).filePath(QStringLiteral(".staging/engine-") + m_release->version
                                                      + QStringLiteral(".tar.gz")),
                            kInstallSpaceFactor, m_retryWait};
    // The archive is this install's from the first byte until the install has ended.
    auto archiveInUse = std::make_shared<const detail::StagingClaim>(plan.archivePath);
    const storage::CancelToken cancel = m_cancel;
    m_downloadingOperation = operation;
    auto started = [] {};
    auto progress = [this, operation](double fraction) {
        QMetaObject::invokeMethod(this, [this, operation, fraction] { reportProgress(operation, fraction); },
                                  Qt::QueuedConnection);
    };
    m_work = detail::runOffThread<DownloadOutcome>(
        this, [plan, cancel, started, progress] { return download(plan, cancel, started, progress); },
        [this, plan, done, archiveInUse, sha256 = m_release->sha256](DownloadOutcome outcome) {
            m_downloadingOperation = 0;
            if (outcome.error) {
                finishInstall(outcome.error, done);
                return;
            }
            const QString staging = QFileInfo(plan.archivePath).path();
            installFetchedArchive(plan.archivePath, sha256, {storage::FileDownloader::validatorPath(plan.archivePath),
                                                             plan.archivePath, staging},
                                  [done, archiveInUse](const std::optional<EnginePackError>& error) {
                                      if (done)
                                          done(error);
                                  });
        });
}

void EngineInstaller::buildLocally(quint64 operation, const Completion& done)
{
    // The build works in the pack folder's staging area (so the pack moves into place by a
    // rename) and keeps its downloads in a cache beside it until a build succeeds: a stopped
    // or failed build goes on where it stopped.
    const QString packFolder = enginesDirectory();
    const QDir staging(QDir(packFolder).filePath(QStringLiteral(".staging")));
    const detail::PackBuilderFolders folders{staging.filePath(kBuildOutFolder), staging.filePath(kBuildWorkFolder),
                                             QDir(packFolder).filePath(QStringLiteral(".build-cache")),
                                             QDir(packFolder).filePath(detail::kBuilderRecordName),
                                             staging.filePath(kBuildScratchFolder)};
    const storage::CancelToken cancel = m_cancel;
    m_downloadingOperation = operation;
    auto progress = [this, operation](double fraction, const QString&) {
        QMetaObject::invokeMethod(this, [this, operation, fraction] { reportProgress(operation, fraction); },
                                  Qt::QueuedConnection);
    };
    m_work = detail::runOffThread<detail::PackBuilderResult>(
        this,
        [plan = *m_localBuild, folders, madeLock = m_localBuild->madeLockFile(packFolder), cancel, progress] {
            if (!QDir().mkpath(folders.out))
                return detail::PackBuilderResult{
                    fileSystemError(QStringLiteral("create"), folders.out, QStringLiteral("the folder could not be created")),
                    {}, {}};
            EnginePackLocalBuild build = plan;
            double buildStart = 0.0;
            if (plan.locksHere()) {
                // Without a committed lock the recipe is locked here first, into the pack folder,
                // where the lock stays: a stopped build, the next Get and repairs build from it.
                build.lockFile = madeLock;
                if (!QFileInfo(madeLock).isFile()) {
                    detail::PackBuilderResult locked = detail::runPackTool(
                        plan.python,
                        {plan.builderScript, QStringLiteral("lock"), QStringLiteral("--pack"), plan.packName,
                         QStringLiteral("--device"), plan.device, QStringLiteral("--recipes"), plan.recipesFolder,
                         QStringLiteral("--locks"), QFileInfo(madeLock).path(), QStringLiteral("--cache"), folders.cache},
                        folders.record, folders.scratch, cancel,
                        [&](double fraction, const QString& step) { progress(fraction * kLockShare, step); });
                    if (locked.error)
                        return locked;
                    if (!QFileInfo(madeLock).isFile())
                        return detail::PackBuilderResult{
                            EnginePackError::buildFailed(QStringLiteral("the lock step made no lock")), {}, {}};
                    buildStart = kLockShare;
                }
            }
            return detail::runPackBuilder(build, folders, cancel, [&](double fraction, const QString& step) {
                progress(buildStart + fraction * (1.0 - buildStart), step);
            });
        },
        [this, folders, done](detail::PackBuilderResult built) {
            m_downloadingOperation = 0;
            const QString staging = QFileInfo(folders.out).path();
            if (built.error) {
                detail::removeQuietly(staging);
                finishInstall(built.error, done);
                return;
            }
            installFetchedArchive(built.archive, built.sha256, {staging, folders.cache}, done);
        });
}

void EngineInstaller::finishInstall(const std::optional<EnginePackError>& error, const Completion& done)
{
    endOperation();
    // A failed reinstall or repair leaves the version that was there: the state says what
    // is installed, not what the failed attempt was about.
    refreshState();
    if (done)
        done(error);
}

void EngineInstaller::cancel()
{
    if (!m_busy)
        return;
    m_cancel.cancel();
    // Progress still on its way must not bring the installing state back.
    m_downloadingOperation = 0;
    if (m_cancelWaiting)
        std::exchange(m_cancelWaiting, nullptr)();
}

} // namespace sculptory::engines
