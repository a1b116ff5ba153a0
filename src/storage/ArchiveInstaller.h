#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"
#include "storage/DownloadRetry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace sculptory::storage {

struct ModelManifest;

// Installs a catalogue row published as one gzip-compressed tar archive, whole or in
// parts: checks that the drive has room for the download and what it unpacks to, downloads
// the parts one after another (each resumable and retried), checks the SHA-256 of the parts
// read one after the other, and unpacks them as one archive beside the install folder,
// which the archive must hold at its top level. The parts are never copied into a joined
// file.
//
// Work files lie in the install folder's parent: "<folder>.download.part<i>.tar.gz" while a
// part downloads, "<folder>.part<i>.tar.gz" once it is complete, ".<folder>.unpacking"
// while the archive unpacks. A new run keeps complete parts (a run that ended in a later
// part, on a full drive or while unpacking) and resumes the part being written; if the
// parts then fail the check, they are all fetched again once.
//
// perform() blocks its thread; call it from a worker thread.
namespace ArchiveInstaller {

using ProgressHandler = std::function<void(double fraction, const QString& detail)>;

// The files of an archive may hold at most this many times its published size, plus
// kUnpackedSlackBytes; the space check asks for that much room.
inline constexpr qint64 kMaxUnpackedFactor = 2;
inline constexpr qint64 kUnpackedSlackBytes = 16 * 1024 * 1024;

// Downloads `parts` in order into `installFolder`'s parent and, when their SHA-256 equals
// `expectedSha256`, replaces the install folder with the archive's top-level folder of the
// same name. `totalBytes` is the published size of the whole archive (0: unknown; the space
// check and the size cap are then skipped). Without a well-formed expected digest nothing
// is downloaded: an archive that cannot be checked is never unpacked.
core::Status perform(const ModelManifest& row, const QList<QUrl>& parts, const QString& expectedSha256,
                     qint64 totalBytes, const QString& installFolder, const ProgressHandler& progress,
                     const CancelToken& cancel = {}, const DownloadRetry::Wait& wait = DownloadRetry::sleepCancellably);

// The room an archive of `totalBytes` needs to unpack: the size cap of its files.
qint64 maxUnpackedBytes(qint64 totalBytes);

// The hidden sibling folder an archive is unpacked into before it is promoted to
// `installFolder` by one rename.
QString stagingFolder(const QString& installFolder);

// Where part `index` lies while it downloads, and once it is complete.
QString partialPartPath(const QString& installFolder, int index);
QString completePartPath(const QString& installFolder, int index);

} // namespace ArchiveInstaller
} // namespace sculptory::storage
