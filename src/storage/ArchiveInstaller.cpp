#include "storage/ArchiveInstaller.h"

#include "storage/ArchiveExtractor.h"
#include "storage/DiskUsage.h"
#include "storage/DownloadErrors.h"
#include "storage/FileDownloader.h"
#include "storage/ModelManifest.h"
#include "storage/Sha256.h"
#include "storage/VolumeQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace sculptory::storage::ArchiveInstaller {

using core::AppError;
using core::Status;

namespace {

AppError checksumMismatch(const QString& name)
{
    return AppError(QStringLiteral("Checksum mismatch"),
                    QStringLiteral("The ") + name + QStringLiteral(" download failed sha256 verification."),
                    QStringLiteral("Delete it and download again."));
}

AppError noChecksum(const QString& name)
{
    return AppError(QStringLiteral("Can\u2019t verify the download"),
                    QStringLiteral("No published checksum is configured for ") + name
                        + QStringLiteral(", so its archive can\u2019t be checked."),
                    QStringLiteral("Use a build of Sculptory that lists the archive checksums."));
}

QString downloadingText(int part, int parts, double partFraction)
{
    if (parts == 1)
        return QStringLiteral("Downloading\u2026 %1%").arg(int(partFraction * 100));
    return QStringLiteral("Downloading part %1 of %2\u2026").arg(part + 1).arg(parts);
}

QString retryText(int part, int parts)
{
    if (parts == 1)
        return QStringLiteral("Connection lost. Retrying\u2026");
    return QStringLiteral("Connection lost. Retrying part %1\u2026").arg(part + 1);
}

bool isPlainFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

void removePart(const QString& installFolder, int index)
{
    const QString partial = partialPartPath(installFolder, index);
    QFile::remove(partial);
    QFile::remove(FileDownloader::validatorPath(partial));
    QFile::remove(completePartPath(installFolder, index));
}

void removeParts(const QString& installFolder, qsizetype count)
{
    for (int i = 0; i < count; ++i)
        removePart(installFolder, i);
}

// Refuses a download the drive has no room for: what is still to come, plus what the
// archive may unpack to. Unknown sizes or an unreadable drive skip the check.
Status checkSpace(const QString& parent, const QList<QUrl>& parts, qint64 totalBytes, const QString& installFolder)
{
    if (totalBytes < 1)
        return core::Done{};
    qint64 onDisk = 0;
    for (int i = 0; i < parts.size(); ++i)
        onDisk += QFileInfo(completePartPath(installFolder, i)).size() + QFileInfo(partialPartPath(installFolder, i)).size();
    const qint64 needed = std::max<qint64>(totalBytes - onDisk, 0) + maxUnpackedBytes(totalBytes);
    const std::optional<std::int64_t> free = VolumeQueries::freeSpace(VolumeQueries::existingAncestor(parent));
    if (free && *free < needed)
        return DownloadErrors::notEnoughSpace(parent, needed, *free);
    return core::Done{};
}

} // namespace

qint64 maxUnpackedBytes(qint64 totalBytes)
{
    return totalBytes * kMaxUnpackedFactor + kUnpackedSlackBytes;
}

QString partialPartPath(const QString& installFolder, int index)
{
    return installFolder + QStringLiteral(".download.part%1.tar.gz").arg(index);
}

QString completePartPath(const QString& installFolder, int index)
{
    return installFolder + QStringLiteral(".part%1.tar.gz").arg(index);
}

Status perform(const ModelManifest& row, const QList<QUrl>& parts, const QString& expectedSha256, qint64 totalBytes,
               const QString& installFolder, const ProgressHandler& progress, const CancelToken& cancel,
               const DownloadRetry::Wait& wait)
{
    const auto report = [&](double fraction, const QString& detail) {
        if (progress)
            progress(fraction, detail);
    };
    if (!Sha256::isHexDigest(expectedSha256))
        return noChecksum(row.name);
    const int count = int(parts.size());
    if (count == 0)
        return DownloadErrors::badURL(QString());

    const QString parent = QFileInfo(installFolder).path();
    if (auto room = checkSpace(parent, parts, totalBytes, installFolder); !room)
        return room;
    if (!QDir().mkpath(parent))
        return DownloadErrors::folderNotCreated(parent);

    QStringList complete;
    for (int i = 0; i < count; ++i)
        complete << completePartPath(installFolder, i);

    // Parts left complete by an earlier run are checked with the rest; when the whole fails
    // the check, they may be of an older archive, so everything is fetched once more.
    for (int round = 0;; ++round) {
        bool reused = false;
        for (int i = 0; i < count; ++i) {
            if (cancel.isCancelled())
                return DownloadErrors::cancelled();
            if (isPlainFile(complete[i])) {
                reused = true;
                continue;
            }
            QFile::remove(complete[i]); // a link or a folder under that name is not ours
            const QString partial = partialPartPath(installFolder, i);
            FileDownloader downloader(parts[i], partial);
            downloader.setExpectedSize(count == 1 ? totalBytes : 0);
            downloader.setCancelToken(cancel);
            downloader.setProgressHandler([&](qint64 onDisk, qint64 total) {
                const double partFraction = total < 1 ? 0.0 : std::min(double(onDisk) / double(total), 1.0);
                report((partFraction / count + double(i) / count) * 0.9, downloadingText(i, count, partFraction));
            });
            const Status downloaded = DownloadRetry::run(downloader, cancel, wait, [&](int) {
                report(double(i) / count * 0.9, retryText(i, count));
            });
            if (!downloaded)
                return downloaded;
            if (!QFile::rename(partial, complete[i]))
                return DownloadErrors::fileError(QStringLiteral("rename"), partial, QStringLiteral("the part could not be kept"));
        }

        report(0.92, QStringLiteral("Verifying\u2026"));
        auto digest = Sha256::hexOfFiles(complete, cancel);
        if (!digest)
            return digest.error();
        if (*digest == expectedSha256)
            break;
        removeParts(installFolder, count);
        if (!reused || round > 0)
            return checksumMismatch(row.name);
    }

    // Unpacked into a hidden sibling and promoted by one rename once the last entry is
    // written: a run that ends midway (even by a kill) never leaves a half folder under the
    // install name, and a failed update leaves the previous install as it was.
    report(0.95, QStringLiteral("Extracting\u2026"));
    const QString staging = stagingFolder(installFolder);
    DiskUsage::removeItem(staging);
    ArchiveExtractor extractor(complete);
    extractor.setRequiredTopLevel(row.installFolderName);
    extractor.setCancelToken(cancel);
    if (totalBytes >= 1)
        extractor.setMaxUnpackedBytes(maxUnpackedBytes(totalBytes));
    if (auto extracted = extractor.extractInto(staging); !extracted) {
        DiskUsage::removeItem(staging);
        // An archive that cannot be unpacked would fail the same way next time; one that was
        // cancelled or met a full or failing drive is kept for the next run.
        using Failure = ArchiveExtractor::Failure;
        const Failure failure = extractor.failure();
        if (failure != Failure::cancelled && failure != Failure::writeFailed && failure != Failure::noSpace)
            removeParts(installFolder, count);
        return extracted;
    }
    DiskUsage::removeItem(installFolder);
    const QString unpacked = staging + QLatin1Char('/') + row.installFolderName;
    if (!QDir().rename(unpacked, installFolder)) {
        DiskUsage::removeItem(staging);
        return DownloadErrors::fileError(QStringLiteral("move"), unpacked, QStringLiteral("rename failed"));
    }
    DiskUsage::removeItem(staging);
    removeParts(installFolder, count);
    report(1.0, QStringLiteral("Installed"));
    return core::Done{};
}

QString stagingFolder(const QString& installFolder)
{
    const QFileInfo info(installFolder);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".unpacking");
}

} // namespace sculptory::storage::ArchiveInstaller
