#include "storage/ModelSources.h"

#include "core/UserDefaults.h"
#include "storage/Sha256.h"

#include <QHash>
#include <QStringList>

namespace sculptory::storage::ModelSources {

namespace {

// Where the maker publishes the archives of model weights.
constexpr const char* kDefaultReleaseBase = "https://releases.sculptory.app/model-weights/";

QUrl baseFromSetting(const core::UserDefaults& defaults, const char* key, const char* fallback)
{
    QUrl url(defaults.stringValue(QString::fromLatin1(key)).value_or(QString()).trimmed());
    const bool usable = url.isValid() && !url.host().isEmpty()
                        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!usable)
        url = QUrl(QString::fromLatin1(fallback));
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

QString encodedPath(const QString& path)
{
    QStringList segments;
    for (const QString& segment : path.split(QLatin1Char('/')))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

QUrl underBase(const QUrl& base, const QString& encodedRelative)
{
    return QUrl(base.toString(QUrl::FullyEncoded) + encodedRelative, QUrl::StrictMode);
}

} // namespace

QUrl hubBase(const core::UserDefaults& defaults)
{
    return baseFromSetting(defaults, kHubBaseKey, kDefaultHubBase);
}

QUrl releaseBase(const core::UserDefaults& defaults)
{
    return baseFromSetting(defaults, kReleaseBaseKey, kDefaultReleaseBase);
}

QUrl fileListUrl(const QUrl& hubBase, const QString& repoID)
{
    return underBase(hubBase, QStringLiteral("api/models/") + encodedPath(repoID) + QStringLiteral("?blobs=true"));
}

QUrl fileUrl(const QUrl& hubBase, const QString& repoID, const QString& path)
{
    return underBase(hubBase, encodedPath(repoID) + QStringLiteral("/resolve/main/") + encodedPath(path));
}

QUrl archivePartUrl(const QUrl& releaseBase, const QString& address)
{
    const QUrl given(address);
    if (given.isValid() && !given.scheme().isEmpty())
        return given;
    return underBase(releaseBase, encodedPath(address));
}

QString hubCacheFolderName(const QString& repoID)
{
    return QStringLiteral("models--") + QString(repoID).replace(QLatin1Char('/'), QStringLiteral("--"));
}

QString samObjectsRepoID() { return QStringLiteral("sculptory/sam-3d-objects-mlx"); }
QString zovi2RepoID() { return QStringLiteral("sculptory/zovi-2"); }
QString mvAdapterRepoID() { return QStringLiteral("huanngzh/mv-adapter"); }
QString sdxlVaeFixRepoID() { return QStringLiteral("madebyollin/sdxl-vae-fp16-fix"); }
QString moge2Owner() { return QStringLiteral("Ruicheng"); }
QString biRefNetRepoID() { return QStringLiteral("ZhengPeng7/BiRefNet"); }
QString photogrammetryLicenseURL() { return QStringLiteral("https://colmap.github.io/"); }
QString samLicenseURL() { return QStringLiteral("https://github.com/facebookresearch/sam-3d-objects/blob/main/LICENSE"); }
QString clipModelCardURL() { return QStringLiteral("https://github.com/openai/CLIP/blob/main/model-card.md"); }
QString dinov3LicenseURL() { return QStringLiteral("https://ai.meta.com/resources/models-and-libraries/dinov3-license/"); }

QString archiveSha256(const QString& rowID)
{
    // Filled in by the release configuration of a build that publishes the archives. An
    // empty value fails every install of the row instead of trusting an unchecked archive.
    static const QHash<QString, QString> published = {};
    return published.value(rowID);
}

QString archiveSha256(const core::UserDefaults& defaults, const QString& rowID, const QString& builtIn)
{
    const QVariantMap configured = defaults.mapValue(QString::fromLatin1(kArchiveChecksumsKey)).value_or(QVariantMap());
    const QVariant entry = configured.value(rowID);
    if (entry.typeId() == QMetaType::QString) {
        const QString digest = entry.toString().trimmed().toLower();
        if (Sha256::isHexDigest(digest))
            return digest;
    }
    return builtIn;
}

} // namespace sculptory::storage::ModelSources
