#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"
#include "storage/DownloadRetry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace sculptory::storage {

struct ModelManifest;

// Installs a catalogue row from the model hub: lists the repository's files, downloads each
// into the row's install folder (mirroring the repository) with resume, verifies what it can
// and patches two pipeline files that name a background-removal model. Nothing is kept
// between calls but the files in the install folder: complete files are skipped by size,
// and the one partly written file resumes.
//
// Every operation blocks its thread; call them from a worker thread.
namespace ModelHubClient {

// One file of a hub repository.
struct RemoteFile {
    QString path;   // "rfilename": the path inside the repository, may hold "/"
    qint64 size = 0; // as listed; 0 when the listing gives none
    // The SHA-256 the hub lists for a file kept in large-file storage, in lower case.
    std::optional<QString> lfsSha256;
    // The git object id ("blobId") of a small file kept in the repository itself.
    std::optional<QString> gitBlobId;

    friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
};

// A repository listing: its files and the commit they belong to (empty when not given).
struct Listing {
    QList<RemoteFile> files;
    QString revision;
};

// What to fetch of a hub repository, and how to lay it out in the install folder.
struct HubFetch {
    QString repoID;
    // Patterns of the repository paths to fetch, "*" standing for any text ("/" included);
    // empty: every file. At least one file must match.
    QStringList files;
    // The hub-cache layout the engines' hub libraries read: the files go into
    // "snapshots/<commit>/" and "refs/main" names the commit.
    bool hubCacheLayout = false;
};

// Whether a repository path matches one of the patterns (every path does when there are none).
bool matchesAny(const QString& path, const QStringList& patterns);

// (fraction of the whole install, which may pass 1 when sizes are unknown; detail text).
// Called from the worker thread.
using ProgressHandler = std::function<void(double fraction, const QString& detail)>;

// A hidden file that stands in the install folder while an install runs, so that a file
// already there (the install marker among them) does not make a half-finished install
// look complete.
inline constexpr const char* kIncompleteFlagName = ".download-incomplete";

// The background-removal model that pipeline files name and the patch replaces.
inline constexpr const char* kReplacedRemovalModel = "briaai/RMBG-2.0";

// Reads a repository listing: an object with "siblings", an array of objects. Elements
// without a string "rfilename" are skipped. A file whose "lfs" entry carries no SHA-256 of
// 64 hexadecimal digits refuses the whole listing: it could not be checked.
core::Result<QList<RemoteFile>> parseFileList(const QByteArray& body, const QString& repoID);
// The same, with the commit the listing names ("sha").
core::Result<Listing> parseListing(const QByteArray& body, const QString& repoID);

// Asks the hub at `hubBase` for the repository's files (any HTTP status; the body decides).
core::Result<QList<RemoteFile>> fileList(const QUrl& hubBase, const QString& repoID, const CancelToken& cancel = {});

// Downloads every file of `row`'s repository into `installFolder`, one after another.
// File names from the listing are outside input: a listing that names a file outside the
// install folder (absolute, "..", or through a link) is refused before anything is
// written. A file is checked against the row's SHA-256 entry for its path, else the digest
// the hub lists for it; a mismatch removes the file and fails. A file already on disk with
// its listed size is taken as done (checked first when a digest is known; a mismatching
// one is fetched again). There is no retry: the first failure ends the install. The
// install folder carries kIncompleteFlagName until every file is in place.
//
// Files come from the commit the listing names, so one install never mixes two versions.
// Large files are checked against their SHA-256, small ones against their git object id.
core::Status performDownload(const ModelManifest& row, const QString& installFolder, const QUrl& hubBase,
                             const ProgressHandler& progress, const CancelToken& cancel = {},
                             const DownloadRetry::Wait& wait = DownloadRetry::sleepCancellably);
// The same for the files `fetch` selects of its repository, in its layout.
core::Status performDownload(const ModelManifest& row, const HubFetch& fetch, const QString& installFolder,
                             const QUrl& hubBase, const ProgressHandler& progress, const CancelToken& cancel = {},
                             const DownloadRetry::Wait& wait = DownloadRetry::sleepCancellably);

// In "pipeline.json" and "texturing_pipeline.json" directly inside `folder`, replaces every
// mention of the removed background-removal model by the BiRefNet repository; a file that
// does not name it, or cannot be read or written, is left as it is. Never fails.
void swapRembgToBiRefNet(const QString& folder);

} // namespace ModelHubClient
} // namespace sculptory::storage
