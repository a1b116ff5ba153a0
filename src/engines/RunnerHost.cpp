/*
 * Gathers what an engine launch needs to know about this machine and this installation. system()
 * takes one snapshot: environment, memory and compute device are read then and not refreshed,
 * while preferences and installed packs are looked up at each call through the stored pointer and
 * function. The scripts folder is derived from where the program itself lies.
 */
#include "engines/RunnerHost.h"

#include "core/InstalledData.h"
#include "core/SystemMemory.h"
#include "core/UserDefaults.h"
#include "engines/InstalledPacks.h"
#include "storage/ModelManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace sculptory::engines {

bool RunnerHost::preference(const char* key) const
{
    return defaults != nullptr && defaults->boolReading(QString::fromLatin1(key));
}

std::optional<QString> RunnerHost::installedPython(const QString& packName) const
{
    return packPython ? packPython(packName) : std::nullopt;
}

QString toRaw(ComputeDevice device)
{
    return device == ComputeDevice::cuda ? QStringLiteral("cuda") : QStringLiteral("cpu");
}

QString displayName(ComputeDevice device)
{
    return device == ComputeDevice::cuda ? QStringLiteral("CUDA") : QStringLiteral("CPU");
}

ComputeDevice detectComputeDevice(const QString& root)
{
    const QDir base(root);
    // The paths have no leading slash because QDir::filePath returns an absolute path unchanged,
    // which would ignore the root. Either sign alone gives the CPU: a loaded driver without a
    // device node, or a node without a readable driver version.
    const bool driver = QFileInfo(base.filePath(QStringLiteral("proc/driver/nvidia/version"))).isReadable();
    const bool gpu = QFileInfo::exists(base.filePath(QStringLiteral("dev/nvidia0")));
    return driver && gpu ? ComputeDevice::cuda : ComputeDevice::cpu;
}

RunnerHost RunnerHost::system()
{
    RunnerHost host;
    host.scriptsFolder = defaultScriptsFolder();
    host.environment = QProcessEnvironment::systemEnvironment();
    host.physicalMemoryGB = core::physicalMemoryGB();
    host.device = detectComputeDevice();
    host.defaults = &core::UserDefaults::standard();
    host.packPython = installedPackPython;
    // A missing catalogue row and an empty folder name both leave the field unset, so readers have
    // a single "not known" case.
    if (const std::optional<storage::ModelManifest> mvAdapter =
            storage::ModelManifest::row(QStringLiteral("triposg-tex-mvadapter"));
        mvAdapter && !mvAdapter->installFolderName.isEmpty())
        host.mvAdapterCacheFolder = mvAdapter->installFolderName;
    return host;
}

QString RunnerHost::defaultScriptsFolder()
{
    return scriptsFolderBeside(QCoreApplication::applicationDirPath());
}

QString RunnerHost::scriptsFolderBeside(const QString& programFolder)
{
    // The scripts' shared package marks the folder that really holds them.
    return core::InstalledData::folderHolding(QStringLiteral("engines/sculptory_runner/__init__.py"), programFolder)
           + QStringLiteral("/engines");
}

} // namespace sculptory::engines
