#include "storage/ModelHubClient.h"

#include "core/AtomicFile.h"
#include "core/PathSafety.h"
#include "storage/DownloadErrors.h"
#include "storage/FileDownloader.h"
#include "storage/HttpFetch.h"
#include "storage/ModelManifest.h"
#include "storage/ModelSources.h"
#include "storage/Sha256.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

namespace sculptory::storage::ModelHubClient {

using core::AppError;
using nlohmann::json;

namespace {

AppError unexpectedListing(const QString& repoID, const QString& detail = {})
{
    return AppError(QStringLiteral("Couldn\u2019t fetch the model file list"),
                    QStringLiteral("Hugging Face returned an unexpected response for ") + repoID + QLatin1Char('.')
                        + (detail.isEmpty() ? QString() : QLatin1Char(' ') + detail),
                    QStringLiteral("Check your connection and try again."));
}

AppError unsafeFileName(const QString& repoID, const QString& path)
{
    return AppError(QStringLiteral("Couldn\u2019t install the model"),
                    QStringLiteral("The file list of ") + repoID + QStringLiteral(" names \u201C") + path
                        + QStringLiteral("\u201D, which lies outside the model\u2019s folder."),
                    QStringLiteral("Nothing was downloaded. The repository may have been tampered with."));
}

// `check` names what was compared: "sha256" or "git object id".
AppError checksumMismatch(const QString& path, const QString& check)
{
    return AppError(QStringLiteral("Checksum mismatch"), path + QStringLiteral(" failed ") + check + QStringLiteral(" verification."),
                    QStringLiteral("Delete the model and download it again."));
}

AppError noChecksum(const QString& repoID, const QString& path)
{
    return AppError(QStringLiteral("Couldn\u2019t install the model"),
                    QStringLiteral("The file list of ") + repoID + QStringLiteral(" gives no checksum for \u201C") + path
                        + QStringLiteral("\u201D, so the download couldn\u2019t be checked."),
                    QStringLiteral("Nothing was downloaded. Try again later, or update Sculptory."));
}

// The digest a file must have: the row's own entry, else the hub's large-file digest.
std::optional<QString> expectedDigest(const ModelManifest& row, const RemoteFile& file)
{
    if (const auto entry = row.sha256.constFind(file.path); entry != row.sha256.constEnd())
        return *entry;
    return file.lfsSha256;
}

AppError reservedFileName(const QString& repoID, const QString& path)
{
    return AppError(QStringLiteral("Couldn\u2019t install the model"),
                    QStringLiteral("The file list of ") + repoID + QStringLiteral(" names \u201C") + path
                        + QStringLiteral("\u201D, a name Sculptory keeps for its own bookkeeping."),
                    QStringLiteral("Nothing was downloaded. The repository may have been tampered with."));
}

// Names of our own work files in the install folder: the incomplete marker and the
// validators of partial downloads. A listed file of such a name could mark a half install
// as complete or steer a resume.
bool isReservedName(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    return name == QString::fromLatin1(kIncompleteFlagName)
           || (name.startsWith(QLatin1Char('.')) && name.endsWith(QStringLiteral(".download-validator")));
}

void removeFile(const QString& path)
{
    QFile::remove(path);
    QFile::remove(FileDownloader::validatorPath(path));
}

// The git object id of a file: SHA-1 over "blob <size>\0" and the content. Small repository
// files are listed with it instead of a SHA-256.
std::optional<QString> gitBlobIdOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray("blob ") + QByteArray::number(file.size()) + QByteArray(1, '\0'));
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

// Whether a file can be checked at all: a SHA-256 (the row's entry or the hub's large-file
// digest) or a git object id. Weights may be pickled code, so a file with neither is never
// fetched.
bool hasDigest(const ModelManifest& row, const RemoteFile& file)
{
    return expectedDigest(row, file).has_value() || file.gitBlobId.has_value();
}

// The check that applies to a file, as the mismatch message names it.
QString checkName(const ModelManifest& row, const RemoteFile& file)
{
    return expectedDigest(row, file) ? QStringLiteral("sha256") : QStringLiteral("git object id");
}

// Whether the file at `path` is the listed one: its SHA-256 (the row's entry or the hub's
// large-file digest) or, for a small file, its git object id. A file with neither does not
// match.
core::Result<bool> matchesListing(const ModelManifest& row, const RemoteFile& file, const QString& path,
                                  const CancelToken& cancel)
{
    if (const auto expected = expectedDigest(row, file)) {
        auto digest = Sha256::hexOfFile(path, cancel);
        if (!digest)
            return digest.error();
        return *digest == *expected;
    }
    if (file.gitBlobId)
        return gitBlobIdOfFile(path) == file.gitBlobId;
    return false;
}

AppError nothingSelected(const QString& repoID)
{
    return AppError(QStringLiteral("Couldn\u2019t install the model"),
                    QStringLiteral("The repository ") + repoID + QStringLiteral(" holds none of the files Sculptory needs from it."),
                    QStringLiteral("The repository may have changed. Update Sculptory, then try again."));
}

} // namespace

bool matchesAny(const QString& path, const QStringList& patterns)
{
    if (patterns.isEmpty())
        return true;
    for (const QString& pattern : patterns) {
        // "*" stands for any text; the parts between stars must follow one another.
        const QStringList parts = pattern.split(u'*');
        qsizetype at = 0;
        bool matched = path.startsWith(parts.first());
        if (matched)
            at = parts.first().size();
        for (qsizetype i = 1; matched && i < parts.size(); ++i) {
            const bool last = i == parts.size() - 1;
            if (last) {
                matched = path.size() - at >= parts[i].size() && path.endsWith(parts[i]);
            } else {
                const qsizetype found = path.indexOf(parts[i], at);
                matched = found >= 0;
                at = found + parts[i].size();
            }
        }
        if (matched && (parts.size() > 1 || path == pattern))
            return true;
    }
    return false;
}

core::Result<QList<RemoteFile>> parseFileList(const QByteArray& body, const QString& repoID)
{
    auto parsed = parseListing(body, repoID);
    if (!parsed)
        return parsed.error();
    return parsed->files;
}

core::Result<Listing> parseListing(const QByteArray& body, const QString& repoID)
{
    const json listing = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (listing.is_discarded())
        return unexpectedListing(repoID, QStringLiteral("The answer is not JSON."));
    if (!listing.is_object() || listing.empty() || !listing.contains("siblings") || !listing["siblings"].is_array())
        return unexpectedListing(repoID);
    const json& siblings = listing["siblings"];
    for (const json& sibling : siblings) {
        if (!sibling.is_object())
            return unexpectedListing(repoID);
    }
    QList<RemoteFile> files;
    for (const json& sibling : siblings) {
        const auto name = sibling.find("rfilename");
        if (name == sibling.end() || !name->is_string())
            continue;
        RemoteFile file{QString::fromStdString(name->get<std::string>()), 0, std::nullopt, std::nullopt};
        if (const auto size = sibling.find("size"); size != sibling.end() && size->is_number_integer())
            file.size = size->get<qint64>();
        // A file in large-file storage is checked against its digest; a digest that cannot be
        // read must not let the file in unchecked. Small files are checked by their git object id.
        if (const auto lfs = sibling.find("lfs"); lfs != sibling.end() && !lfs->is_null()) {
            const auto digest = lfs->is_object() ? lfs->find("sha256") : lfs->end();
            const QString text = digest != lfs->end() && digest->is_string()
                                     ? QString::fromStdString(digest->get<std::string>()).toLower()
                                     : QString();
            if (!Sha256::isHexDigest(text))
                return unexpectedListing(repoID, QStringLiteral("The checksum listed for \u201C") + file.path
                                                     + QStringLiteral("\u201D is not a SHA-256 digest."));
            file.lfsSha256 = text;
        } else if (const auto blob = sibling.find("blobId"); blob != sibling.end() && blob->is_string()) {
            // A git object id is a SHA-1 (or, in a SHA-256 repository, a SHA-256); anything else
            // is no id, and the file counts as listed without a digest.
            static const QRegularExpression objectId(QStringLiteral("^([0-9a-f]{40}|[0-9a-f]{64})$"));
            const QString id = QString::fromStdString(blob->get<std::string>()).toLower();
            if (objectId.match(id).hasMatch())
                file.gitBlobId = id;
        }
        files << file;
    }
    Listing result{files, {}};
    if (const auto sha = listing.find("sha"); sha != listing.end() && sha->is_string())
        result.revision = QString::fromStdString(sha->get<std::string>());
    return result;
}

namespace {

core::Result<Listing> fetchListing(const QUrl& hubBase, const QString& repoID, const CancelToken& cancel)
{
    const QUrl url = ModelSources::fileListUrl(hubBase, repoID);
    if (!url.isValid())
        return DownloadErrors::badURL(url.toString());
    auto response = HttpFetch::get(url, cancel);
    if (!response)
        return response.error();
    return parseListing(response->body, repoID);
}

// A revision is one path component of a URL; anything else falls back to the branch.
QString usableRevision(const QString& revision)
{
    static const QRegularExpression commit(QStringLiteral("^[0-9a-f]{40}$"));
    return commit.match(revision).hasMatch() ? revision : QString();
}

} // namespace

core::Result<QList<RemoteFile>> fileList(const QUrl& hubBase, const QString& repoID, const CancelToken& cancel)
{
    auto listed = fetchListing(hubBase, repoID, cancel);
    if (!listed)
        return listed.error();
    return listed->files;
}

core::Status performDownload(const ModelManifest& row, const QString& installFolder, const QUrl& hubBase,
                             const ProgressHandler& progress, const CancelToken& cancel, const DownloadRetry::Wait& wait)
{
    return performDownload(row, HubFetch{row.repoID, {}, false}, installFolder, hubBase, progress, cancel, wait);
}

core::Status performDownload(const ModelManifest& row, const HubFetch& fetch, const QString& installFolder,
                             const QUrl& hubBase, const ProgressHandler& progress, const CancelToken& cancel,
                             const DownloadRetry::Wait& wait)
{
    const auto report = [&](double fraction, const QString& detail) {
        if (progress)
            progress(fraction, detail);
    };
    auto listed = fetchListing(hubBase, fetch.repoID, cancel);
    if (!listed)
        return listed.error();
    const QString revision = usableRevision(listed->revision);
    QList<RemoteFile> files;
    for (const RemoteFile& file : listed->files) {
        if (matchesAny(file.path, fetch.files))
            files << file;
    }
    if (files.isEmpty() && !fetch.files.isEmpty())
        return nothingSelected(fetch.repoID);
    // The hub-cache layout keeps a commit's files in their own snapshot folder.
    if (fetch.hubCacheLayout && revision.isEmpty())
        return unexpectedListing(fetch.repoID, QStringLiteral("The listing names no commit."));
    const QString filesRoot =
        fetch.hubCacheLayout ? installFolder + QStringLiteral("/snapshots/") + revision : installFolder;

    QStringList destinations;
    qint64 grandTotal = 0;
    for (const RemoteFile& file : files) {
        if (isReservedName(file.path))
            return reservedFileName(fetch.repoID, file.path);
        // Checked with links resolved before anything is created: a link to a folder
        // elsewhere must not have folders made through it before the refusal.
        const auto destination = core::PathSafety::joinInside(filesRoot, file.path);
        if (!destination || !core::PathSafety::resolvesInside(installFolder, *destination))
            return unsafeFileName(fetch.repoID, file.path);
        destinations << *destination;
        grandTotal += file.size;
    }
    // Every name is judged first: a hostile listing is refused as such.
    for (const RemoteFile& file : files) {
        if (!hasDigest(row, file))
            return noChecksum(fetch.repoID, file.path);
    }
    grandTotal = std::max<qint64>(grandTotal, 1);

    const QString incompleteFlag = installFolder + QLatin1Char('/') + QString::fromLatin1(kIncompleteFlagName);
    if (!QDir().mkpath(installFolder))
        return DownloadErrors::folderNotCreated(installFolder);
    if (QString problem; !core::AtomicFile::write(incompleteFlag, {}, &problem))
        return DownloadErrors::fileError(QStringLiteral("write"), incompleteFlag, problem);

    qint64 done = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const RemoteFile& file = files[i];
        const QString& destination = destinations[i];
        if (cancel.isCancelled())
            return DownloadErrors::cancelled();
        const QString folder = QFileInfo(destination).path();
        // A link inside the install folder must not lead a file elsewhere, not even one put
        // there while the install runs: the folders are made without following any.
        if (const int made = core::PathSafety::makeFoldersInside(installFolder, QDir(installFolder).relativeFilePath(folder));
            made != 0) {
            if (made == ELOOP)
                return unsafeFileName(fetch.repoID, file.path);
            return DownloadErrors::folderNotCreated(folder);
        }
        if (!core::PathSafety::isStrictlyInside(installFolder, destination))
            return unsafeFileName(fetch.repoID, file.path);
        // A link at the file's own name is replaced, never written through.
        if (QFileInfo(destination).isSymLink())
            removeFile(destination);

        const QFileInfo onDisk(destination);
        if (file.size > 0 && onDisk.exists() && onDisk.size() == file.size) {
            const core::Result<bool> intact = matchesListing(row, file, destination, cancel);
            if (!intact)
                return intact.error();
            if (*intact) {
                done += file.size;
                report(double(done) / double(grandTotal), QStringLiteral("Verified ") + file.path);
                continue;
            }
            removeFile(destination);
        }

        FileDownloader downloader(ModelSources::fileUrl(hubBase, fetch.repoID, file.path,
                                                        revision.isEmpty() ? QStringLiteral("main") : revision),
                                  destination);
        downloader.setExpectedSize(file.size);
        downloader.setCancelToken(cancel);
        downloader.setProgressHandler([&](qint64 bytesOnDisk, qint64) {
            report(double(done + bytesOnDisk) / double(grandTotal), file.path);
        });
        const core::Status downloaded = DownloadRetry::run(downloader, cancel, wait, [&](int) {
            report(double(done) / double(grandTotal), QStringLiteral("Connection lost. Retrying ") + file.path + QStringLiteral("\u2026"));
        });
        if (!downloaded)
            return downloaded;

        const core::Result<bool> intact = matchesListing(row, file, destination, cancel);
        if (!intact)
            return intact.error();
        if (!*intact) {
            // Weights may be pickled code: a file that is not the published one is never kept.
            removeFile(destination);
            return checksumMismatch(file.path, checkName(row, file));
        }
        done += file.size;
    }
    if (fetch.hubCacheLayout) {
        const QString ref = installFolder + QStringLiteral("/refs/main");
        if (QString problem; !core::AtomicFile::write(ref, revision.toLatin1(), &problem))
            return DownloadErrors::fileError(QStringLiteral("write"), ref, problem);
    }
    swapRembgToBiRefNet(filesRoot);
    QFile::remove(incompleteFlag);
    return core::Done{};
}

void swapRembgToBiRefNet(const QString& folder)
{
    const QString removed = QString::fromLatin1(kReplacedRemovalModel);
    for (const char* name : {"pipeline.json", "texturing_pipeline.json"}) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        if (!text.contains(removed))
            continue;
        text.replace(removed, ModelSources::biRefNetRepoID());
        core::AtomicFile::write(path, text.toUtf8());
    }
}

} // namespace sculptory::storage::ModelHubClient
