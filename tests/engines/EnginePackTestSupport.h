#pragma once

// Shared helpers of the engine-pack tests: a private per-user data folder, pack folders on
// disk and the workspace configuration file.

#include "support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

namespace sculptory::testing {

// Points the per-user data folder (the application's data and legacy packs) at a temporary
// folder for the life of the object.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const QString& path)
        : m_previous(qgetenv("XDG_DATA_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path.toUtf8());
    }
    ~ScopedDataHome()
    {
        if (m_hadPrevious)
            qputenv("XDG_DATA_HOME", m_previous);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

// A stand-in interpreter: a shell script that runs the real python3 with its arguments, so
// a pack's self-test and engine runs behave like a real pack's.
inline QByteArray fakePythonScript()
{
    return "#!/bin/sh\nexec python3 \"$@\"\n";
}

// Creates "{packFolder}/{version}/bin/python3.11" (executable) and, when given, "pack.json".
inline QString makeInstalledPack(const QString& packFolder, const QString& version,
                                 const std::optional<QByteArray>& stamp = std::nullopt)
{
    const QString root = QDir(packFolder).filePath(version);
    QDir().mkpath(QDir(root).filePath(QStringLiteral("bin")));
    const QString python = QDir(root).filePath(QStringLiteral("bin/python3.11"));
    QFile file(python);
    file.open(QIODevice::WriteOnly);
    file.write(fakePythonScript());
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (stamp) {
        QFile stampFile(QDir(root).filePath(QStringLiteral("pack.json")));
        stampFile.open(QIODevice::WriteOnly);
        stampFile.write(*stamp);
    }
    return python;
}

// Writes the workspace manager's "external-workspace.json" below the data folder.
inline void writeWorkspaceConfig(const QString& dataHome, const QString& workspacePath,
                                 const std::optional<QString>& engineRootPath = std::nullopt)
{
    QString json = QStringLiteral("{\"workspacePath\":\"%1\",\"modelsPath\":\"%1/Models\","
                                  "\"hfCachePath\":\"%1/HFCache\",\"pythonEnvsPath\":\"%1/PythonEnvs\","
                                  "\"outputsPath\":\"%1/Outputs\",\"jobsPath\":\"%1/Jobs\",\"tempPath\":\"%1/Temp\"")
                       .arg(workspacePath);
    if (engineRootPath)
        json += QStringLiteral(",\"engineRootPath\":\"%1\"").arg(*engineRootPath);
    json += u'}';
    const QString folder = QDir(dataHome).filePath(QStringLiteral("Sculptory"));
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("external-workspace.json")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(json.toUtf8());
}

} // namespace sculptory::testing
