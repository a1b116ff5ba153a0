#pragma once

// The workspace a person has chosen, as the workspace manager stores it: its folders under
// `workspace` and "external-workspace.json" in the application's data folder.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace sculptory::testing {

// False when the configuration could not be written.
inline bool writeWorkspaceConfig(const QString& applicationSupport, const QString& workspace)
{
    const nlohmann::json config{{"workspacePath", workspace.toStdString()},
                                {"modelsPath", (workspace + "/Models").toStdString()},
                                {"hfCachePath", (workspace + "/HFCache").toStdString()},
                                {"pythonEnvsPath", (workspace + "/PythonEnvs").toStdString()},
                                {"outputsPath", (workspace + "/Outputs").toStdString()},
                                {"jobsPath", (workspace + "/Jobs").toStdString()},
                                {"tempPath", (workspace + "/Temp").toStdString()}};
    for (const char* folder : {"Models", "HFCache", "PythonEnvs", "Outputs", "Jobs", "Temp", "Engines"})
        QDir().mkpath(workspace + "/" + folder);
    QDir().mkpath(applicationSupport);
    QFile file(applicationSupport + "/external-workspace.json");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QByteArray::fromStdString(config.dump())) > 0;
}

} // namespace sculptory::testing
