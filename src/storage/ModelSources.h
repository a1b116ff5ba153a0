#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace sculptory::core {
class UserDefaults;
}

// Where model weights come from. The two server addresses are settings in the user's
// defaults (so that a mirror, or a test server, can stand in); the rest is configuration
// that ships with the build.
namespace sculptory::storage::ModelSources {

// Settings: absolute http(s) addresses; a missing, empty or unusable value means the default.
inline constexpr const char* kHubBaseKey = "modelHubBaseURL";
inline constexpr const char* kReleaseBaseKey = "modelReleaseBaseURL";

// A map from catalogue row id to the published SHA-256 of that row's archive, for builds and
// users that fill in what this build does not list; a well-formed entry wins over the
// build's own value.
inline constexpr const char* kArchiveChecksumsKey = "modelArchiveChecksums";

inline constexpr const char* kDefaultHubBase = "https://huggingface.co/";

// The model hub's base address, always ending in "/".
QUrl hubBase(const core::UserDefaults& defaults);
// The base address of the release server that holds the archives of model weights, always
// ending in "/".
QUrl releaseBase(const core::UserDefaults& defaults);

// The repository listing with file sizes and LFS digests: base + "api/models/" + repo +
// "?blobs=true". The repository id keeps its "/" between owner and name; each part is
// percent-encoded.
QUrl fileListUrl(const QUrl& hubBase, const QString& repoID);
// One file of a repository: base + repo + "/resolve/" + revision + "/" + path, each segment
// of the path percent-encoded. The revision is the commit the listing named, so that every
// file of one install comes from the same version of the repository.
QUrl fileUrl(const QUrl& hubBase, const QString& repoID, const QString& path,
             const QString& revision = QStringLiteral("main"));
// An archive part: an absolute address stays as it is, a file name is taken relative to the
// release server's base address.
QUrl archivePartUrl(const QUrl& releaseBase, const QString& address);

// The folder name under which the engines' hub libraries keep a repository:
// "models--" + the id with "/" replaced by "--".
QString hubCacheFolderName(const QString& repoID);

// Configuration of the catalogue.
QString samObjectsRepoID();      // the MLX conversion of SAM 3D Objects
QString zovi2RepoID();           // the ZOVI.2 weights
QString mvAdapterRepoID();       // MV-Adapter
QString sdxlVaeFixRepoID();      // the half-precision fix of the SDXL image decoder
QString moge2Owner();            // owner of the MoGe-2 ViT-L repository bundled with Pixal3D
QString biRefNetRepoID();        // the background-removal model put into pipeline files
QString photogrammetryLicenseURL();
QString samLicenseURL();
QString clipModelCardURL();
QString dinov3LicenseURL();
// The published SHA-256 of a row's (joined) archive; empty when this build was not given
// one, in which case the archive can never pass its check.
QString archiveSha256(const QString& rowID);
// A public copy on the model hub of weights the catalogue names as an archive on the maker's
// server: the repository the upstream publishes them in, and the files of it that make up
// the archive's content (patterns where "*" stands for any text, "/" included; none: every
// file). Installed into the row's own folder and layout, so nothing else changes.
struct HubMirror {
    QString repoID;
    QStringList files;
};
std::optional<HubMirror> hubMirror(const QString& rowID);

// Why a row whose weights have neither a published archive checksum nor a hub mirror cannot
// be downloaded: one sentence naming the row.
QString missingSourceReason(const QString& rowID, const QString& rowName);

// The digest an install of the archive row `rowID` is checked against: the settings entry
// under kArchiveChecksumsKey when it is 64 hexadecimal digits (any case), else `builtIn`.
QString archiveSha256(const core::UserDefaults& defaults, const QString& rowID, const QString& builtIn);

} // namespace sculptory::storage::ModelSources
