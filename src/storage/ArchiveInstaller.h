#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace sculptory::storage {

struct ModelManifest;

// Installs a catalogue row published as one gzip-compressed tar archive, whole or in
// parts: downloads the parts one after another (each resumable and retried), joins them,
// checks the joined archive's SHA-256 and unpacks it beside the install folder, which the
// archive must hold at its top level.
//
// Work files lie in the install folder's parent: "<folder>.download.part<i>.tar.gz" while a
// part downloads, "<folder>.download.tar.gz" for the joined archive, ".<folder>.unpacking"
// while it unpacks. A new run keeps a joined archive that passes the check (a run that ended
// while unpacking it) and starts any other afresh; the part being written when a run ended
// is resumed.
//
// perform() blocks its thread; call it from a worker thread.
namespace ArchiveInstaller {

using ProgressHandler = std::function<void(double fraction, const QString& detail)>;
// Waits `seconds` before the next try of a part; returns false when cancelled meanwhile.
using RetryWait = std::function<bool(double seconds, const CancelToken& cancel)>;

inline constexpr int kMaxRetries = 4;
inline constexpr qint64 kJoinChunkBytes = 4 * 1024 * 1024;

// Seconds before the next try after `retryCount` retries: 4, 8, 16, then 30.
double retryDelaySeconds(int retryCount);

// Sleeps in short slices, returning early (false) once `cancel` is set.
bool sleepCancellably(double seconds, const CancelToken& cancel);

// Downloads `parts` in order into `installFolder`'s parent, joins them and, when the
// joined archive's SHA-256 equals `expectedSha256`, replaces the install folder with the
// archive's top-level folder of the same name. `totalBytes` is the expected size of a
// single-part archive. Without a well-formed expected digest nothing is downloaded: an
// archive that cannot be checked is never unpacked.
core::Status perform(const ModelManifest& row, const QList<QUrl>& parts, const QString& expectedSha256,
                     qint64 totalBytes, const QString& installFolder, const ProgressHandler& progress,
                     const CancelToken& cancel = {}, const RetryWait& wait = sleepCancellably);

// The hidden sibling folder an archive is unpacked into before it is promoted to
// `installFolder` by one rename.
QString stagingFolder(const QString& installFolder);

// Appends the whole of `source` to `destination` (created when missing) in chunks.
core::Status appendFile(const QString& source, const QString& destination);

} // namespace ArchiveInstaller
} // namespace sculptory::storage
