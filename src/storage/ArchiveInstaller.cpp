#include "storage/ArchiveInstaller.h"

#include "storage/ArchiveExtractor.h"
#include "storage/DiskUsage.h"
#include "storage/DownloadErrors.h"
#include "storage/FileDownloader.h"
#include "storage/ModelManifest.h"
#include "storage/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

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

} // namespace

double retryDelaySeconds(int retryCount)
{
    return std::min(4.0 * std::pow(2.0, retryCount), 30.0);
}

bool sleepCancellably(double seconds, const CancelToken& cancel)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (steady_clock::now() < end) {
        if (cancel.isCancelled())
            return false;
        QThread::msleep(50);
    }
    return !cancel.isCancelled();
}

Status appendFile(const QString& source, const QString& destination)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return DownloadErrors::fileError(QStringLiteral("open"), source, input.errorString());
    QFile output(destination);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Append))
        return DownloadErrors::fileError(QStringLiteral("open"), destination, output.errorString());
    QByteArray chunk(kJoinChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 count = input.read(chunk.data(), chunk.size());
        if (count < 0)
            return DownloadErrors::fileError(QStringLiteral("read"), source, input.errorString());
        if (count == 0)
            break;
        if (output.write(chunk.constData(), count) != count)
            return DownloadErrors::fileError(QStringLiteral("write"), destination, output.errorString());
    }
    if (!output.flush())
        return DownloadErrors::fileError(QStringLiteral("write"), destination, output.errorString());
    return core::Done{};
}

Status perform(const ModelManifest& row, const QList<QUrl>& parts, const QString& expectedSha256, qint64 totalBytes,
               const QString& installFolder, const ProgressHandler& progress, const CancelToken& cancel,
               const RetryWait& wait)
{
    const auto report = [&](double fraction, const QString& detail) {
        if (progress)
            progress(fraction, detail);
    };
    if (!Sha256::isHexDigest(expectedSha256))
        return noChecksum(row.name);

    const QString parent = QFileInfo(installFolder).path();
    if (!QDir().mkpath(parent))
        return DownloadErrors::folderNotCreated(parent);
    const QString joined = parent + QLatin1Char('/') + row.installFolderName + QStringLiteral(".download.tar.gz");
    // A joined archive that already passed its check (a run ended while unpacking it) is
    // unpacked again rather than downloaded again; anything else there is stale.
    bool joinedChecked = false;
    if (QFileInfo(joined).isFile() && !QFileInfo(joined).isSymLink()) {
        report(0.92, QStringLiteral("Verifying\u2026"));
        const auto digest = Sha256::hexOfFile(joined, cancel);
        joinedChecked = digest && *digest == expectedSha256;
    }
    if (!joinedChecked)
        QFile::remove(joined);

    const int count = joinedChecked ? 0 : int(parts.size());
    for (int i = 0; i < count; ++i) {
        if (cancel.isCancelled())
            return DownloadErrors::cancelled();
        const QString partFile = parent + QLatin1Char('/') + row.installFolderName
                                 + QStringLiteral(".download.part%1.tar.gz").arg(i);
        FileDownloader downloader(parts[i], partFile);
        downloader.setExpectedSize(count == 1 ? totalBytes : 0);
        downloader.setCancelToken(cancel);
        downloader.setProgressHandler([&](qint64 onDisk, qint64 total) {
            const double partFraction = total < 1 ? 0.0 : std::min(double(onDisk) / double(total), 1.0);
            report((partFraction / count + double(i) / count) * 0.9, downloadingText(i, count, partFraction));
        });
        for (int retries = 0;; ++retries) {
            Status status = downloader.run();
            if (status)
                break;
            if (cancel.isCancelled())
                return DownloadErrors::cancelled();
            if (downloader.failure() == FileDownloader::Failure::badURL || retries == kMaxRetries)
                return status;
            report(double(i) / count * 0.9, retryText(i, count));
            if (!wait(retryDelaySeconds(retries), cancel))
                return DownloadErrors::cancelled();
        }
        if (auto joinedPart = appendFile(partFile, joined); !joinedPart)
            return joinedPart;
        QFile::remove(partFile);
        QFile::remove(FileDownloader::validatorPath(partFile));
    }

    if (!joinedChecked) {
        report(0.92, QStringLiteral("Verifying\u2026"));
        auto digest = Sha256::hexOfFile(joined, cancel);
        if (!digest)
            return digest.error();
        if (*digest != expectedSha256) {
            QFile::remove(joined);
            return checksumMismatch(row.name);
        }
    }

    // Unpacked into a hidden sibling and promoted by one rename once the last entry is
    // written: a run that ends midway (even by a kill) never leaves a half folder under the
    // install name, and a failed update leaves the previous install as it was.
    report(0.95, QStringLiteral("Extracting\u2026"));
    const QString staging = stagingFolder(installFolder);
    DiskUsage::removeItem(staging);
    ArchiveExtractor extractor(joined);
    extractor.setRequiredTopLevel(row.installFolderName);
    extractor.setCancelToken(cancel);
    if (auto extracted = extractor.extractInto(staging); !extracted) {
        DiskUsage::removeItem(staging);
        // An archive that cannot be unpacked would fail the same way next time; one that was
        // cancelled or hit a full disk is kept for the next run.
        const auto failure = extractor.failure();
        if (failure != ArchiveExtractor::Failure::cancelled && failure != ArchiveExtractor::Failure::writeFailed)
            QFile::remove(joined);
        return extracted;
    }
    DiskUsage::removeItem(installFolder);
    const QString unpacked = staging + QLatin1Char('/') + row.installFolderName;
    if (!QDir().rename(unpacked, installFolder)) {
        DiskUsage::removeItem(staging);
        return DownloadErrors::fileError(QStringLiteral("move"), unpacked, QStringLiteral("rename failed"));
    }
    DiskUsage::removeItem(staging);
    QFile::remove(joined);
    report(1.0, QStringLiteral("Installed"));
    return core::Done{};
}

QString stagingFolder(const QString& installFolder)
{
    const QFileInfo info(installFolder);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".unpacking");
}

} // namespace sculptory::storage::ArchiveInstaller
