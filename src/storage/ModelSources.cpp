/*
 * Builds the download addresses for model weights and holds the tables that say where a row's
 * weights can come from. The two base addresses are read from the settings and normalised to end
 * in a slash; the address builders then append percent-encoded text to a base that the caller
 * passes in. Archive digests, hub mirrors and the reasons for a missing source are looked up by
 * catalogue row id. Nothing here touches the network.
 */
#include "storage/ModelSources.h"

#include "core/UserDefaults.h"
#include "storage/Sha256.h"

#include <QHash>
#include <QStringList>

namespace sculptory::storage::ModelSources {

namespace {

// Where the maker publishes the archives of model weights.
constexpr const char* kDefaultReleaseBase = "https://releases.sculptory.app/model-weights/";

// Reads one address setting and falls back to the built-in address when the setting cannot serve
// as a web server's base.
QUrl baseFromSetting(const core::UserDefaults& defaults, const char* key, const char* fallback)
{
    // A missing setting becomes an empty string, which the test below rejects just like a
    // malformed one, so there is one path to the fallback.
    QUrl url(defaults.stringValue(QString::fromLatin1(key)).value_or(QString()).trimmed());
    // The host test matters because text such as "hub/mirror" parses as a valid relative address;
    // the scheme test keeps out the likes of "file" and "ftp".
    const bool usable = url.isValid() && !url.host().isEmpty()
                        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!usable)
        url = QUrl(QString::fromLatin1(fallback));
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

// Encodes segment by segment, since encoding the whole path would turn its "/" into "%2F". For
// example, "a b/c#1" becomes "a%20b/c%231".
QString encodedPath(const QString& path)
{
    QStringList segments;
    for (const QString& segment : path.split(QLatin1Char('/')))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

// Expects `base` to end in "/" and `encodedRelative` to be encoded already. Joining the encoded
// forms and parsing strictly keeps escapes such as "%23" as they are, and lets a "?" in the
// relative part start the query.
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
    // The query is added after the encoding, which would otherwise turn its "?" into "%3F" and
    // make it part of the path.
    return underBase(hubBase, QStringLiteral("api/models/") + encodedPath(repoID) + QStringLiteral("?blobs=true"));
}

QUrl fileUrl(const QUrl& hubBase, const QString& repoID, const QString& path, const QString& revision)
{
    // The revision is encoded as a single segment, unlike the path: "refs/pr/1" becomes
    // "refs%2Fpr%2F1", so its slashes cannot be taken for the start of the file path.
    return underBase(hubBase, encodedPath(repoID) + QStringLiteral("/resolve/")
                                  + QString::fromLatin1(QUrl::toPercentEncoding(revision)) + u'/' + encodedPath(path));
}

QUrl archivePartUrl(const QUrl& releaseBase, const QString& address)
{
    const QUrl given(address);
    // Having a scheme is what marks an address as absolute, and it need not be http. A plain name
    // such as "part-00.tar.gz" has none and goes under the release base.
    if (given.isValid() && !given.scheme().isEmpty())
        return given;
    return underBase(releaseBase, encodedPath(address));
}

QString hubCacheFolderName(const QString& repoID)
{
    // Works on a copy because replace() changes the string in place. For example, "owner/name"
    // gives "models--owner--name".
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

// Consults only the built-in table; the overload below that takes the settings can put a user's
// entry ahead of a built-in value.
QString archiveSha256(const QString& rowID)
{
    // Filled in by the release configuration of a build that publishes the archives. An
    // empty value fails every install of the row instead of trusting an unchecked archive.
    static const QHash<QString, QString> published = {};
    return published.value(rowID);
}

std::optional<HubMirror> hubMirror(const QString& rowID)
{
    // Where the upstream projects publish the same weights. The file lists select what the
    // maker's archive held, leaving out other formats and precisions of the same weights.
    static const QHash<QString, HubMirror> mirrors = {
        {QStringLiteral("triposr-dino-vitb16"), {QStringLiteral("facebook/dino-vitb16"), {QStringLiteral("config.json")}}},
        {QStringLiteral("sf3d-dinov2-large"),
         {QStringLiteral("facebook/dinov2-large"),
          {QStringLiteral("config.json"), QStringLiteral("model.safetensors"), QStringLiteral("preprocessor_config.json")}}},
        {QStringLiteral("sf3d-clip-vit-b32"),
         {QStringLiteral("laion/CLIP-ViT-B-32-laion2B-s34B-b79K"),
          {QStringLiteral("open_clip_pytorch_model.bin"), QStringLiteral("open_clip_config.json")}}},
        {QStringLiteral("vast-triposg"), {QStringLiteral("VAST-AI/TripoSG"), {}}},
        {QStringLiteral("stepfun-step1x-3d"),
         {QStringLiteral("stepfun-ai/Step1X-3D"), {QStringLiteral("Step1X-3D-Geometry-1300m/*")}}},
        {QStringLiteral("triposg-tex-sd21-base"),
         {QStringLiteral("LanguageMachines/stable-diffusion-2-1-base"),
          {QStringLiteral("model_index.json"), QStringLiteral("scheduler/*"), QStringLiteral("tokenizer/*"),
           QStringLiteral("feature_extractor/*"), QStringLiteral("text_encoder/config.json"),
           QStringLiteral("text_encoder/model.safetensors"), QStringLiteral("unet/config.json"),
           QStringLiteral("unet/diffusion_pytorch_model.safetensors"), QStringLiteral("vae/config.json"),
           QStringLiteral("vae/diffusion_pytorch_model.safetensors")}}},
        {QStringLiteral("triposg-tex-mvadapter"), {mvAdapterRepoID(), {}}},
        {QStringLiteral("triposg-tex-sdxl-base"),
         {QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0"),
          {QStringLiteral("model_index.json"), QStringLiteral("scheduler/*"), QStringLiteral("tokenizer/*"),
           QStringLiteral("tokenizer_2/*"), QStringLiteral("text_encoder/config.json"),
           QStringLiteral("text_encoder/model.fp16.safetensors"), QStringLiteral("text_encoder_2/config.json"),
           QStringLiteral("text_encoder_2/model.fp16.safetensors"), QStringLiteral("unet/config.json"),
           QStringLiteral("unet/diffusion_pytorch_model.fp16.safetensors"), QStringLiteral("vae/config.json"),
           QStringLiteral("vae/diffusion_pytorch_model.fp16.safetensors")}}},
        {QStringLiteral("triposg-tex-sdxl-vae"),
         {sdxlVaeFixRepoID(), {QStringLiteral("config.json"), QStringLiteral("diffusion_pytorch_model.safetensors")}}},
    };
    // Uses find rather than value() so that an unknown row stays distinct from a mirror with an
    // empty file list: the first gives no mirror, the second, as for "vast-triposg", means the
    // whole repository.
    const auto found = mirrors.constFind(rowID);
    if (found == mirrors.constEnd())
        return std::nullopt;
    return *found;
}

// Only chooses the wording. It does not check whether the row has a checksum or a mirror, so the
// caller must have established that neither exists.
QString missingSourceReason(const QString& rowID, const QString& rowName)
{
    // Rows whose publisher lets only signed-in accounts that accepted its licence download.
    static const QStringList gated{QStringLiteral("stability-sf3d"), QStringLiteral("stability-spar3d"),
                                   QStringLiteral("meta-dinov3-vitl16")};
    // Rows the maker assembled from several upstream places.
    static const QStringList assembled{QStringLiteral("stable-x-hi3dgen"), QStringLiteral("tencentarc-pixal3d")};
    if (gated.contains(rowID))
        return QStringLiteral("%1 is shared only with signed-in model-hub accounts that accepted its licence, "
                              "which Sculptory can\u2019t do for you yet.")
            .arg(rowName);
    if (assembled.contains(rowID))
        return QStringLiteral("%1 is assembled from several upstream places, and no public source for the whole "
                              "set is configured yet.")
            .arg(rowName);
    // Also the answer for an id in neither list, so a new row gets a sentence without being added
    // here.
    return QStringLiteral("%1 is not published anywhere Sculptory can download it from with a checksum.").arg(rowName);
}

QString archiveSha256(const core::UserDefaults& defaults, const QString& rowID, const QString& builtIn)
{
    // A missing map is treated as an empty one; the lookup then yields an invalid variant, which
    // fails the type test and leads to `builtIn`.
    const QVariantMap configured = defaults.mapValue(QString::fromLatin1(kArchiveChecksumsKey)).value_or(QVariantMap());
    const QVariant entry = configured.value(rowID);
    // Accepts text only, so a number or a nested value is ignored rather than converted.
    if (entry.typeId() == QMetaType::QString) {
        const QString digest = entry.toString().trimmed().toLower();
        // Checked after trimming and lower-casing, so a digest pasted in capitals or with spaces
        // around it still counts. A malformed entry is dropped without a message and does not hide
        // `builtIn`, which is returned unchanged.
        if (Sha256::isHexDigest(digest))
            return digest;
    }
    return builtIn;
}

} // namespace sculptory::storage::ModelSources
