/*
 * Combines a fixed table of engine packs with a configured server and checksums to describe the
 * archive to fetch, and parses the stamp a pack carries. A release source is filled first, from
 * the data file and then from the user's preferences; releaseFor joins it to the table row of an
 * engine kind, and isPublished decides whether the result can be downloaded. The archive tag holds
 * the two halves together, being both a folder in the URL and the key of the digest. Unusable
 * input ends as an empty field or an empty optional, not as an exception.
 */
#include "engines/EnginePackRecords.h"

#include "core/JsonFields.h"
#include "core/UserDefaults.h"
#include "storage/Sha256.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <array>

namespace sculptory::engines {

namespace {

struct ReleaseRow {
    core::EngineKind kind;
    const char* packName;
    // Also the name of the folder the pack is installed into, so changing it makes a new pack land
    // beside the old one instead of replacing it.
    const char* version;
    const char* packVersion;
    // Only a view of its words. Brace-initialising the rows directly inside the static table keeps
    // those words alive as long as the table; a row filled in by later assignment from a braced
    // list would be left dangling.
    std::initializer_list<const char*> capabilities;
    const char* archiveTag;
    const char* archiveFile;
};

// The ten packs. The triposG pack installs under "3.11-tex": its texture build must rank
// above a plain "3.11" folder left by an older install.
const std::array<ReleaseRow, 10>& releaseRows()
{
    // The size is written out here and in the return type. An extra row does not compile, but a
    // removed row with the size unchanged leaves a zeroed entry whose names are null pointers.
    static const std::array<ReleaseRow, 10> rows{{
        {core::EngineKind::trellis2MLX, "engine", "3.11", "2026.11.12", {"geometry_only", "geometry_high"},
         "engine-3.11-2026.11.12", "engine.tar.gz"},
        {core::EngineKind::sf3d, "engine-sf3d", "3.11", "", {}, "sf3d-engine-3.11", "sf3d-engine.tar.gz"},
        {core::EngineKind::spar3d, "engine-spar3d", "3.11", "", {}, "spar3d-engine-3.11", "spar3d-engine.tar.gz"},
        {core::EngineKind::tripoSR, "engine-triposr", "3.11", "", {}, "triposr-engine-3.11", "triposr-engine.tar.gz"},
        {core::EngineKind::triposG, "engine-triposg", "3.11-tex", "", {}, "triposg-texture-engine-3.11",
         "triposg-texture-engine.tar.gz"},
        {core::EngineKind::sam3DObjects, "engine-sam3d", "3.11", "", {}, "sam3d-engine-3.11", "sam3d-engine.tar.gz"},
        {core::EngineKind::step1X, "engine-step1x", "3.11", "", {}, "step1x-engine-3.11", "step1x-engine.tar.gz"},
        {core::EngineKind::hi3DGen, "engine-hi3dgen", "3.11", "2026.09.14", {"normal_bridge", "sharp_geometry"},
         "hi3dgen-engine-3.11-2026.09.14", "hi3dgen-engine.tar.gz"},
        {core::EngineKind::pixal3D, "engine-pixal3d", "3.11", "2026.09.14",
         {"proj_geometry", "big_machine", "shape_1024"}, "pixal3d-engine-3.11-2026.09.14", "pixal3d-engine.tar.gz"},
        {core::EngineKind::lato2, "engine-lato2", "3.11", "2026.09.26",
         {"vertex_budget", "artist_topology", "big_machine", "torch_core"}, "lato2-engine-3.11-2026.09.26",
         "lato2-engine.tar.gz"},
    }};
    return rows;
}

// The pointer refers into the static table, so callers may keep it. It is null for a kind without
// a row, and each caller turns that into an empty optional.
const ReleaseRow* rowFor(core::EngineKind kind)
{
    for (const ReleaseRow& row : releaseRows()) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

} // namespace

// When this is false, installCurrentRelease turns to a local build or reports an error. With no
// server configured the URL is a bare path without a host, so it fails here. An uppercase digest
// passes, because extractAndInstall lowercases it before comparing as well.
bool EnginePackRelease::isPublished() const
{
    const bool web = url.isValid() && !url.host().isEmpty()
                     && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    return web && storage::Sha256::isHexDigest(sha256.toLower());
}

// The checksum table is keyed by this full tag, not by the base tag in the row: "sf3d-engine-3.11"
// is looked up as "sf3d-engine-3.11-linux-" followed by the device's raw name.
QString linuxArchiveTag(const QString& baseTag, ComputeDevice device)
{
    return baseTag + QStringLiteral("-linux-") + toRaw(device);
}

QString linuxArchiveFile(const QString& baseFile, ComputeDevice device)
{
    QString stem = baseFile;
    // Seven is the length of ".tar.gz". The device goes before the extension, so
    // "sf3d-engine.tar.gz" keeps its ending; a name without that ending simply gains it.
    if (stem.endsWith(QLatin1String(".tar.gz")))
        stem.chop(7);
    return stem + QStringLiteral("-linux-") + toRaw(device) + QStringLiteral(".tar.gz");
}

namespace {

// The data file: {"releaseServer": "https://…", "checksums": {"<archive tag>": "<sha256>"}}.
// A file that cannot be read, or a value of the wrong kind, contributes nothing.
void readDataFile(const QString& path, EnginePackReleaseSource& source)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // object test below also rejects.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return;
    if (const auto server = json.find("releaseServer"); server != json.end() && server->is_string())
        source.server = core::fromStd(server->get<std::string>());
    if (const auto checksums = json.find("checksums"); checksums != json.end() && checksums->is_object()) {
        for (const auto& [tag, digest] : checksums->items()) {
            if (digest.is_string())
                source.checksums.insert(core::fromStd(tag), core::fromStd(digest.get<std::string>()));
        }
    }
}

} // namespace

EnginePackReleaseSource EnginePackReleaseSource::fromConfiguration(const std::optional<QString>& dataFile,
                                                                   const core::UserDefaults& defaults,
                                                                   ComputeDevice device)
{
    EnginePackReleaseSource source;
    source.device = device;
    if (dataFile)
        readDataFile(*dataFile, source);
    // A preference the user set wins: a server text that is not empty, and each checksum.
    const QString server = defaults.stringValue(QString::fromLatin1(kReleaseServerKey)).value_or(QString()).trimmed();
    // Text made only of spaces was trimmed to nothing and counts as unset, so the data file's
    // server stays.
    if (!server.isEmpty())
        source.server = server;
    const QVariantMap checksums = defaults.mapValue(QString::fromLatin1(kReleaseChecksumsKey)).value_or(QVariantMap());
    // Merged tag by tag: a preference replaces the digest of its own tag, and digests the data
    // file gives for other tags remain.
    for (auto it = checksums.begin(); it != checksums.end(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            source.checksums.insert(it.key(), it.value().toString());
    }
    return source;
}

std::optional<QString> packNameFor(core::EngineKind kind)
{
    const ReleaseRow* row = rowFor(kind);
    if (!row)
        return std::nullopt;
    return QString::fromLatin1(row->packName);
}

// Empty only for a kind without a row. A missing server or checksum still yields a release, so
// callers must ask isPublished before downloading.
std::optional<EnginePackRelease> releaseFor(core::EngineKind kind, const EnginePackReleaseSource& source)
{
    const ReleaseRow* row = rowFor(kind);
    if (!row)
        return std::nullopt;
    QString server = source.server;
    // Removes all trailing slashes, since the path appended below brings its own.
    while (server.endsWith(u'/'))
        server.chop(1);
    const QString tag = linuxArchiveTag(QString::fromLatin1(row->archiveTag), source.device);

    EnginePackRelease release;
    release.url = QUrl(server + QStringLiteral("/releases/download/") + tag + u'/'
                       + linuxArchiveFile(QString::fromLatin1(row->archiveFile), source.device));
    // A tag without a checksum gives an empty digest here rather than a failure.
    release.sha256 = source.checksums.value(tag);
    release.version = QString::fromLatin1(row->version);
    release.packVersion = QString::fromLatin1(row->packVersion);
    // installArchive tests a new pack against this list when the pack's own stamp cannot be read.
    for (const char* word : row->capabilities)
        release.capabilities.append(QString::fromLatin1(word));
    // What every Linux pack of this build says of itself (the pack builder adds the same).
    if (!release.capabilities.contains(QLatin1String(kTorchCapability)))
        release.capabilities.append(QString::fromLatin1(kTorchCapability));
    if (source.device == ComputeDevice::cuda)
        release.capabilities.append(QString::fromLatin1(kCudaCapability));
    return release;
}

// All or nothing: one missing required field or one entry of the wrong type discards the whole
// stamp. The engine modules and the runner may be absent and then stay empty, but if present they
// must be well formed.
std::optional<EnginePackStamp> EnginePackStamp::fromJson(const QByteArray& bytes)
{
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    core::JsonFieldReader reader(json);
    EnginePackStamp stamp;
    stamp.engine = reader.requiredString("engine");
    stamp.packVersion = reader.requiredString("packVersion");
    stamp.minAppBuild = reader.requiredInteger("minAppBuild");
    const nlohmann::json* capabilities = reader.requiredValue("capabilities");
    // The reader is asked once for all four required fields, and this must come before the
    // capabilities pointer is used.
    if (!reader.ok() || !capabilities->is_array())
        return std::nullopt;
    for (const nlohmann::json& word : *capabilities) {
        if (!word.is_string())
            return std::nullopt;
        stamp.capabilities.append(core::fromStd(word.get<std::string>()));
    }
    // Both end up on the probe's command line: only plain module and file names.
    static const QRegularExpression moduleName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
    // Allows no slash, dash or extra dot: "run_pack.py" matches, "tools/run.py" and "-c" do not.
    static const QRegularExpression scriptName(QStringLiteral("^[A-Za-z0-9_]+\\.py$"));
    if (const auto modules = json.find("engineModules"); modules != json.end()) {
        if (!modules->is_array())
            return std::nullopt;
        for (const nlohmann::json& module : *modules) {
            if (!module.is_string() || !moduleName.match(core::fromStd(module.get<std::string>())).hasMatch())
                return std::nullopt;
            stamp.engineModules.append(core::fromStd(module.get<std::string>()));
        }
    }
    if (const auto runner = json.find("runner"); runner != json.end()) {
        if (!runner->is_string() || !scriptName.match(core::fromStd(runner->get<std::string>())).hasMatch())
            return std::nullopt;
        stamp.runner = core::fromStd(runner->get<std::string>());
    }
    return stamp;
}

// A missing file and an invalid stamp give the same empty result, so a caller cannot tell them
// apart.
std::optional<EnginePackStamp> EnginePackStamp::read(const QString& packRoot)
{
    QFile file(QDir(packRoot).filePath(QStringLiteral("pack.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromJson(file.readAll());
}

} // namespace sculptory::engines
