#include "engines/RunnerHost.h"

#include "core/SystemMemory.h"
#include "core/UserDefaults.h"
#include "engines/InstalledPacks.h"

#include <QCoreApplication>
#include <QDir>

namespace sculptory::engines {

bool RunnerHost::preference(const char* key) const
{
    return defaults != nullptr && defaults->boolReading(QString::fromLatin1(key));
}

RunnerHost RunnerHost::system()
{
    RunnerHost host;
    host.scriptsFolder = defaultScriptsFolder();
    host.environment = QProcessEnvironment::systemEnvironment();
    host.physicalMemoryGB = core::physicalMemoryGB();
    host.defaults = &core::UserDefaults::standard();
    host.packPython = installedPackPython;
    host.mvAdapterCacheFolder = std::nullopt;
    return host;
}

QString RunnerHost::defaultScriptsFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/sculptory/engines"));
}

} // namespace sculptory::engines
