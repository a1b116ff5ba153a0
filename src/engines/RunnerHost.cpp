#include "engines/RunnerHost.h"

#include "core/SystemMemory.h"
#include "core/UserDefaults.h"
#include "engines/InstalledPacks.h"
#include "storage/ModelManifest.h"

#include <QCoreApplication>
#include <QDir>

namespace sculptory::engines {

bool RunnerHost::preference(const char* key) const
{
    return defaults != nullptr && defaults->boolReading(QString::fromLatin1(key));
}

std::optional<QString> RunnerHost::installedPython(const QString& packName) const
{
    return packPython ? packPython(packName) : std::nullopt;
}

RunnerHost RunnerHost::system()
{
    RunnerHost host;
    host.scriptsFolder = defaultScriptsFolder();
    host.environment = QProcessEnvironment::systemEnvironment();
    host.physicalMemoryGB = core::physicalMemoryGB();
    host.defaults = &core::UserDefaults::standard();
    host.packPython = installedPackPython;
    if (const std::optional<storage::ModelManifest> mvAdapter =
            storage::ModelManifest::row(QStringLiteral("triposg-tex-mvadapter"));
        mvAdapter && !mvAdapter->installFolderName.isEmpty())
        host.mvAdapterCacheFolder = mvAdapter->installFolderName;
    return host;
}

QString RunnerHost::defaultScriptsFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/sculptory/engines"));
}

} // namespace sculptory::engines
