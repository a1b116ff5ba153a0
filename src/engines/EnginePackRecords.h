#pragma once

#include "core/GenerationEnums.h"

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

    friend bool operator==(const EnginePackRelease&, const EnginePackRelease&) = default;
};

// Where the release records point: the server's base address and the archive digests.
// Both are configuration ("enginePackReleaseServer", a text, and "enginePackChecksums",
// a map from archive tag to SHA-256), so a build or a test can point at its own server.
struct EnginePackReleaseSource {
    QString server;                    // base address, without a trailing "/"
    QHash<QString, QString> checksums; // archive tag -> SHA-256 in hexadecimal

    static EnginePackReleaseSource fromDefaults(const core::UserDefaults& defaults);
};

inline constexpr const char* kReleaseServerKey = "enginePackReleaseServer";
inline constexpr const char* kReleaseChecksumsKey = "enginePackChecksums";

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

    // None unless the bytes are a JSON object with all four keys of the right kinds.
    static std::optional<EnginePackStamp> fromJson(const QByteArray& bytes);
    // The stamp of the pack root `packRoot` (the folder holding "bin"), or none.
    static std::optional<EnginePackStamp> read(const QString& packRoot);

    friend bool operator==(const EnginePackStamp&, const EnginePackStamp&) = default;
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
