#pragma once

// The workspace a person has chosen, as the workspace manager stores it: its folders under
// `workspace` and "external-workspace.json" in the application's data folder.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

namespace sculptory::testing {

// Writes "external-workspace.json" in `applicationSupport` (the application's own data
// folder, "<data home>/Sculptory"), naming the standard folders under `workspace` and, when
// given, the folder that holds the engine packs. The folders themselves are not made: a
// workspace on a drive that is not there stays so. False when the file could not be written.
inline bool writeWorkspaceFile(const QString& applicationSupport, const QString& workspace,
                               const std::optional<QString>& engineRoot = std::nullopt)
{
    nlohmann::json config{{"workspacePath", workspace.toStdString()},
                          {"modelsPath", (workspace + "/Models").toStdString()},
                          {"hfCachePath", (workspace + "/HFCache").toStdString()},
                          {"pythonEnvsPath", (workspace + "/PythonEnvs").toStdString()},
                          {"outputsPath", (workspace + "/Outputs").toStdString()},
                          {"jobsPath", (workspace + "/Jobs").toStdString()},
                          {"tempPath", (workspace + "/Temp").toStdString()}};
    if (engineRoot)
        config["engineRootPath"] = engineRoot->toStdString();
    QDir().mkpath(applicationSupport);
    QFile file(applicationSupport + "/external-workspace.json");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QByteArray::fromStdString(config.dump())) > 0;
}

// The workspace's folders and its file, as after a person chose it.
inline bool writeWorkspaceConfig(const QString& applicationSupport, const QString& workspace,
                                 const std::optional<QString>& engineRoot = std::nullopt)
{
    for (const char* folder : {"Models", "HFCache", "PythonEnvs", "Outputs", "Jobs", "Temp", "Engines"})
        QDir().mkpath(workspace + "/" + folder);
    return writeWorkspaceFile(applicationSupport, workspace, engineRoot);
}

} // namespace sculptory::testing
