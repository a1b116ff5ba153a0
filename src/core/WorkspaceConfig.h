#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::core {

// Where the folders of a workspace live: model weights, the model hub's cache, engine
// environments, outputs, job folders and temporary files. Weights and the hub cache may live
// under a separate engine root. Every path is absolute and standardised (no trailing slash,
// no "." or ".." components; symbolic links are not resolved). Two layouts are equal when
// every field is.
struct WorkspaceConfig {
    QString workspacePath;
    QString modelsPath;
    QString hfCachePath;
    QString pythonEnvsPath;
    QString outputsPath;
    QString jobsPath;
    QString tempPath;
    std::optional<QString> engineRootPath; // absent while the engines live in the workspace
    // The file systems the workspace folder and a separate engine root were on when they were
    // set up, so that nothing is ever created in an empty mount point whose drive is gone.
    // Absent in layouts written before they were recorded.
    std::optional<QString> volumeIdentity;
    std::optional<QString> engineRootVolumeIdentity;

    // The three folders that make up an engine root, in the order every engine move uses:
    // "Engines" (engine packs), "Models" and "HFCache".
    static const QStringList& engineFolderNames();

    // `path` made absolute (against the working folder) and cleaned lexically: "." and ".."
    // components resolved, duplicate and trailing slashes dropped. Links are not followed.
    // An empty path stays empty: it names no folder, never the working folder.
    static QString standardizedPath(const QString& path);

    WorkspaceConfig() = default;
    // The layout of the workspace folder `workspaceFolder`, with no engine root. Nothing is
    // created on disk.
    explicit WorkspaceConfig(const QString& workspaceFolder);

    // A copy whose "Models" and "HFCache" live under `engineRoot`. Passing the workspace
    // folder itself brings them back into the workspace and clears the engine root. The
    // engine root's volume identity is cleared; the caller records the new one.
    WorkspaceConfig withEngineRoot(const QString& engineRoot) const;

    // The name of the mounted drive that holds the workspace (the first component below one
    // of `mountRoots`), or none when the workspace does not lie on such a drive.
    std::optional<QString> volumeName(const QStringList& mountRoots) const;
    // The same against this machine's mount roots.
    std::optional<QString> volumeName() const;

    // The seven required keys are always written; "engineRootPath" and the volume identities
    // only when set.
    nlohmann::json toJson() const;
    // No value when a required key is missing or not a string, or "engineRootPath" holds
    // something other than a string or null. A volume identity of another kind is ignored.
    static std::optional<WorkspaceConfig> fromJson(const nlohmann::json& json);

    friend bool operator==(const WorkspaceConfig&, const WorkspaceConfig&) = default;
};

} // namespace sculptory::core
