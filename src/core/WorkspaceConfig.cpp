/*
 * Builds a workspace's folder layout from one root, re-roots the model folders for a separate
 * engine root, and turns layouts into JSON and back. The constructor and withEngineRoot()
 * standardise the folder they receive before joining names to it, so the derived paths need no
 * further cleaning. fromJson() takes the stored paths as they are written. For that reason
 * volumeName() standardises the workspace path again before it is matched with the mount roots.
 */
#include "core/WorkspaceConfig.h"

#include "core/JsonFields.h"
#include "core/WorkspacePathPolicy.h"

#include <QDir>

namespace sculptory::core {

namespace {

// Joined plainly, "/" and "Models" would give "//Models", which is no longer equal to the
// standardised "/Models". "/data/ws" gives "/data/ws/Models".
QString joined(const QString& folder, const char* name)
{
    // The root folder has no trailing slash to add to.
    return folder == QLatin1String("/") ? QLatin1Char('/') + QLatin1String(name)
                                        : folder + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

const QStringList& WorkspaceConfig::engineFolderNames()
{
    static const QStringList names{QStringLiteral("Engines"), QStringLiteral("Models"), QStringLiteral("HFCache")};
    return names;
}

QString WorkspaceConfig::standardizedPath(const QString& path)
{
    // An empty path names no folder. Made absolute it would be the working folder (the home
    // folder, from a launcher), and a workspace, a busy path or a folder to remove or list
    // would silently become that.
    if (path.isEmpty())
        return {};
    // This works on the text alone: "/data/./ws/../new/" becomes "/data/new" even if "ws" is a
    // link.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

WorkspaceConfig::WorkspaceConfig(const QString& workspaceFolder)
    : workspacePath(standardizedPath(workspaceFolder))
{
    modelsPath = joined(workspacePath, "Models");
    hfCachePath = joined(workspacePath, "HFCache");
    pythonEnvsPath = joined(workspacePath, "PythonEnvs");
    outputsPath = joined(workspacePath, "Outputs");
    jobsPath = joined(workspacePath, "Jobs");
    tempPath = joined(workspacePath, "Temp");
}

WorkspaceConfig WorkspaceConfig::withEngineRoot(const QString& engineRoot) const
{
    const QString root = standardizedPath(engineRoot);
    WorkspaceConfig copy = *this;
    // `root` is standardised first, so with workspace "/data/ws", passing "/data/ws/" still counts
    // as the workspace. "/mnt/ssd/eng" differs and gives "/mnt/ssd/eng/Models".
    copy.engineRootPath = root == workspacePath ? std::nullopt : std::optional<QString>(root);
    // The copied identity belongs to the previous engine root and would pair the new folder with
    // the old drive.
    copy.engineRootVolumeIdentity.reset();
    // A reference into `copy` or this object, so the engine root must not change again before both
    // joins are done.
    const QString& base = copy.engineRootPath ? *copy.engineRootPath : workspacePath;
    copy.modelsPath = joined(base, "Models");
    copy.hfCachePath = joined(base, "HFCache");
    return copy;
}

std::optional<QString> WorkspaceConfig::volumeName(const QStringList& mountRoots) const
{
    const auto drive = WorkspacePathPolicy::locateOnDrive(standardizedPath(workspacePath), mountRoots);
    if (!drive)
        return std::nullopt;
    // There is a first component because a location needs text after the mount root: "/mnt/ssd/ws"
    // gives "ssd".
    return drive->components.first();
}

std::optional<QString> WorkspaceConfig::volumeName() const
{
    return volumeName(WorkspacePathPolicy::systemMountRoots());
}

nlohmann::json WorkspaceConfig::toJson() const
{
    nlohmann::json json = {
        {"workspacePath", toStd(workspacePath)}, {"modelsPath", toStd(modelsPath)},
        {"hfCachePath", toStd(hfCachePath)},     {"pythonEnvsPath", toStd(pythonEnvsPath)},
        {"outputsPath", toStd(outputsPath)},     {"jobsPath", toStd(jobsPath)},
        {"tempPath", toStd(tempPath)},
    };
    if (engineRootPath)
        json["engineRootPath"] = toStd(*engineRootPath);
    if (volumeIdentity)
        json["volumeIdentity"] = toStd(*volumeIdentity);
    if (engineRootVolumeIdentity)
        json["engineRootVolumeIdentity"] = toStd(*engineRootVolumeIdentity);
    return json;
}

std::optional<WorkspaceConfig> WorkspaceConfig::fromJson(const nlohmann::json& json)
{
    JsonFieldReader reader(json);
    WorkspaceConfig config;
    config.workspacePath = reader.requiredString("workspacePath");
    config.modelsPath = reader.requiredString("modelsPath");
    config.hfCachePath = reader.requiredString("hfCachePath");
    config.pythonEnvsPath = reader.requiredString("pythonEnvsPath");
    config.outputsPath = reader.requiredString("outputsPath");
    config.jobsPath = reader.requiredString("jobsPath");
    config.tempPath = reader.requiredString("tempPath");
    config.engineRootPath = reader.optionalString("engineRootPath");
    if (!reader.ok())
        return std::nullopt;
    // These two keys bypass the reader, so a number or null in them reads as absent and does not
    // fail the whole layout.
    const auto identity = [&json](const char* key) -> std::optional<QString> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string())
            return std::nullopt;
        return fromStd(found->get<std::string>());
    };
    config.volumeIdentity = identity("volumeIdentity");
    config.engineRootVolumeIdentity = identity("engineRootVolumeIdentity");
    return config;
}

} // namespace sculptory::core
