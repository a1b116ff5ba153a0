/*
 * Copies, renames, replaces and removes files and folders for engine packs, and counts which
 * staging items this process is using. The copy and the rename refuse a destination that already
 * exists, and replaceFolder builds on that rename to swap a folder in with a way back. Failures
 * come back as text, an empty optional meaning success. The claims share one table behind a mutex.
 */
#include "engines/detail/PackFiles.h"

#include "storage/DiskUsage.h"
#include "storage/EngineMoveSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include <cerrno>
#include <filesystem>
#include <mutex>

namespace sculptory::engines::detail {

namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool itemExists(const QString& path)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path), error));
}

// The staging items claimed now, with the number of claims on each.
std::mutex gClaimsMutex;
QHash<QString, int> gClaims;

} // namespace

StagingClaim::StagingClaim(QString path) : m_path(std::move(path))
{
    std::lock_guard lock(gClaimsMutex);
    ++gClaims[m_path];
}

StagingClaim::~StagingClaim()
{
    std::lock_guard lock(gClaimsMutex);
    // Two claims on one path need two releases: the first leaves a count of 1, the second drops
    // the entry. isClaimed only tests for the key, so no entry may stay at zero.
    if (--gClaims[m_path] <= 0)
        gClaims.remove(m_path);
}

bool StagingClaim::isClaimed(const QString& path)
{
    std::lock_guard lock(gClaimsMutex);
    return gClaims.contains(path);
}

void removeQuietly(const QString& path)
{
    if (itemExists(path))
        storage::DiskUsage::removeItem(path);
}

std::optional<QString> copyTree(const QString& source, const QString& destination)
{
    if (itemExists(destination))
        return QString::fromLocal8Bit(std::strerror(EEXIST));
    const std::atomic<bool> neverCancelled{false};
    const storage::EngineMoveSteps::StepStatus failure =
        storage::EngineMoveSteps::copyTree(source, destination, [](std::int64_t) {}, neverCancelled);
    if (!failure)
        return std::nullopt;
    // The destination did not exist when the copy began, so what is removed here is the partial
    // copy.
    removeQuietly(destination);
    return failure->text.isEmpty() ? QStringLiteral("the copy was stopped") : failure->text;
}

std::optional<QString> renameItem(const QString& source, const QString& destination, bool* crossesVolumes)
{
    if (crossesVolumes)
        *crossesVolumes = false;
    // A plain rename would silently replace an existing file.
    if (itemExists(destination))
        return QString::fromLocal8Bit(std::strerror(EEXIST));
    std::error_code error;
    std::filesystem::rename(nativePath(source), nativePath(destination), error);
    if (!error)
        return std::nullopt;
    if (crossesVolumes && error == std::errc::cross_device_link)
        *crossesVolumes = true;
    return QString::fromLocal8Bit(error.message());
}

std::optional<QString> replaceFolder(const QString& source, const QString& destination)
{
    QString aside;
    if (itemExists(destination)) {
        const QFileInfo target(destination);
        // The aside name sits in the destination's own parent folder, so both renames stay beside
        // it; the fresh UUID keeps it clear of an earlier leftover.
        aside = target.dir().filePath(QStringLiteral(".replaced-") + target.fileName() + u'-'
                                      + QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (const std::optional<QString> failure = renameItem(destination, aside))
            return failure;
    }
    if (const std::optional<QString> failure = renameItem(source, destination)) {
        // The old folder goes back under its own name, and the caller gets the reason the first
        // move failed, not the outcome of this one.
        if (!aside.isEmpty())
            renameItem(aside, destination);
        return failure;
    }
    if (!aside.isEmpty())
        removeQuietly(aside);
    return std::nullopt;
}

} // namespace sculptory::engines::detail
