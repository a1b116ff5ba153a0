#pragma once

#include "core/GenerationEnums.h"
#include "engines/RunnerHost.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace sculptory::core {
class UserDefaults;
}

// The small value types every engine-pack operation shares: the release record of a pack,
// the installer's observable state, the "pack.json" stamp inside a pack and the result of
// the update check.
namespace sculptory::engines {

// One published pack archive.
struct EnginePackRelease {
    QUrl url;                 // the archive on the release server
    QString sha256;           // 64 lower-case hexadecimal digits; empty when not configured
    QString version;          // the version folder the pack installs under, e.g. "3.11"
    QString packVersion;      // build of the pack's content, e.g. "2026.11.12"; may be empty
    QStringList capabilities; // feature words, in the release's order

    // The archive can be fetched and checked: an http(s) address and a digest to check it by.
    bool isPublished() const;

    friend bool operator==(const EnginePackRelease&, const EnginePackRelease&) = default;
};

// Where the release records point: the server's base address and the archive digests, and
// the device the packs are built for (Linux packs come as a CUDA and a CPU build).
//
// The program ships both in its data file ("engine-packs.json", filled by the pack builder's
// release step); the preferences "enginePackReleaseServer" (a text) and
// "enginePackChecksums" (a map from archive tag to SHA-256) override it, so that a user or a
// test can point at another server.
struct EnginePackReleaseSource {
    QString server;                    // base address, without a trailing "/"
    QHash<QString, QString> checksums; // archive tag -> SHA-256 in hexadecimal
    ComputeDevice device = ComputeDevice::cpu;

    // The shipped data file (none when it is missing or unreadable), then the preferences.
    static EnginePackReleaseSource fromConfiguration(const std::optional<QString>& dataFile,
                                                     const core::UserDefaults& defaults, ComputeDevice device);
    // The program's own data file, this computer's device and the preferences.
    static EnginePackReleaseSource fromDefaults(const core::UserDefaults& defaults);
};

inline constexpr const char* kReleaseServerKey = "enginePackReleaseServer";
inline constexpr const char* kReleaseChecksumsKey = "enginePackChecksums";
// The data file that ships the release server and the published pack checksums.
inline constexpr const char* kReleaseDataFileName = "engine-packs.json";

// The capability words of every Linux pack: all run on PyTorch, and a CUDA build says so.
inline constexpr const char* kTorchCapability = "torch_core";
inline constexpr const char* kCudaCapability = "cuda";

// Linux packs are published per device: the archive tag "sf3d-engine-3.11" becomes
// "sf3d-engine-3.11-linux-cuda" and the file "sf3d-engine.tar.gz" "sf3d-engine-linux-cuda.tar.gz".
QString linuxArchiveTag(const QString& baseTag, ComputeDevice device);
QString linuxArchiveFile(const QString& baseFile, ComputeDevice device);

// The pack folder name of an engine ("engine", "engine-sf3d", ...); none for the engines
// without a pack (`objectCapture`, `hunyuan3D`).
std::optional<QString> packNameFor(core::EngineKind kind);

// The release record of an engine's pack under `source`; none for engines without a pack.
std::optional<EnginePackRelease> releaseFor(core::EngineKind kind, const EnginePackReleaseSource& source);

// What an installer shows: a download or update in progress (0.0 to 1.0), an installed
// pack (the name of its version folder), or nothing installed.
class EnginePackState {
public:
    enum class Kind { installing, ready, notInstalled };

    static EnginePackState installing(double progress) { return EnginePackState(Kind::installing, progress, {}); }
    static EnginePackState ready(QString version) { return EnginePackState(Kind::ready, 0.0, std::move(version)); }
    static EnginePackState notInstalled() { return EnginePackState(Kind::notInstalled, 0.0, {}); }

    Kind kind() const { return m_kind; }
    bool isInstalling() const { return m_kind == Kind::installing; }
    double progress() const { return m_progress; }       // installing only
    const QString& version() const { return m_version; } // ready only

    friend bool operator==(const EnginePackState&, const EnginePackState&) = default;

private:
    EnginePackState(Kind kind, double progress, QString version)
        : m_kind(kind), m_progress(progress), m_version(std::move(version)) {}

    Kind m_kind;
    double m_progress;
    QString m_version;
};

// "pack.json" at the top of a pack root, beside "bin". The application only reads it.
struct EnginePackStamp {
    QString engine;
    QString packVersion;
    QStringList capabilities;
    qint64 minAppBuild = 0;
    // Optional: the engine's own modules, which the self-test imports (dotted names), and the
    // runner script in the pack's "engine/runners" whose "--check" the self-test runs.
    QStringList engineModules;
    QString runner;

    // None unless the bytes are a JSON object with all four required keys of the right kinds
    // (and the optional ones, when there, of theirs).
    static std::optional<EnginePackStamp> fromJson(const QByteArray& bytes);
    // The stamp of the pack root `packRoot` (the folder holding "bin"), or none.
    static std::optional<EnginePackStamp> read(const QString& packRoot);

    friend bool operator==(const EnginePackStamp&, const EnginePackStamp&) = default;
};

// What the self-test said of the installed pack. A pack counts as ready to run only once it
// passed; the answer is remembered per version folder, so a pack is checked once.
struct EnginePackCheck {
    enum class Kind { unchecked, checking, passed, failed };

    Kind kind = Kind::unchecked;
    QString detail; // failed: the self-test's one-line reason

    static EnginePackCheck unchecked() { return {}; }
    static EnginePackCheck checking() { return {Kind::checking, {}}; }
    static EnginePackCheck passed() { return {Kind::passed, {}}; }
    static EnginePackCheck failed(QString detail) { return {Kind::failed, std::move(detail)}; }

    friend bool operator==(const EnginePackCheck&, const EnginePackCheck&) = default;
};

// Whether a newer release of an installed pack exists.
struct EnginePackUpdate {
    enum class Kind { updateAvailable, upToDate, notInstalled };

    Kind kind = Kind::notInstalled;
    std::optional<QString> from; // the installed pack version, when its stamp was readable
    QString to;                  // the release's pack version
    QStringList adds;            // the release's capabilities the installed pack lacks

    static EnginePackUpdate upToDate() { return {Kind::upToDate, std::nullopt, {}, {}}; }
    static EnginePackUpdate notInstalled() { return {Kind::notInstalled, std::nullopt, {}, {}}; }
    static EnginePackUpdate available(std::optional<QString> from, QString to, QStringList adds)
    {
        return {Kind::updateAvailable, std::move(from), std::move(to), std::move(adds)};
    }

    friend bool operator==(const EnginePackUpdate&, const EnginePackUpdate&) = default;
};

} // namespace sculptory::engines
