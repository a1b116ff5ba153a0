#include "storage/ModelRequirements.h"

#include "storage/ModelManifest.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <initializer_list>

#include <unistd.h>

namespace sculptory::storage::ModelRequirements {

using core::EngineKind;

int neededRuntimeGB(const ModelManifest& row, int physicalMemoryGB, bool preferHighDetailTexture)
{
    if (physicalMemoryGB >= row.minUnifiedMemoryGB) {
        const int fullFeature = row.fullFeatureMemoryGB.value_or(row.minUnifiedMemoryGB);
        if (physicalMemoryGB < fullFeature && row.reducedRuntimeMemoryGB)
            return *row.reducedRuntimeMemoryGB;
    }
    if (row.engineKind == EngineKind::triposG && preferHighDetailTexture)
        return std::max(row.runtimeMemoryGB, 28);
    return row.runtimeMemoryGB;
}

DeveloperLocations builtInDeveloperLocations()
{
    return {};
}

namespace {

// A folder or file named by an environment variable, else the default location; none when
// neither exists.
std::optional<QString> location(const QProcessEnvironment& environment, const char* variable,
                                const std::optional<QString>& fallback)
{
    const QString name = QString::fromLatin1(variable);
    if (environment.contains(name))
        return environment.value(name);
    return fallback;
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

bool isExecutable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

bool allExist(const QString& folder, std::initializer_list<const char*> files)
{
    return std::all_of(files.begin(), files.end(),
                       [&](const char* file) { return exists(folder + u'/' + QString::fromLatin1(file)); });
}

// The common shape: the files the runner imports inside the checkout, and the checkout's
// interpreter.
bool checkoutWithInterpreter(const QProcessEnvironment& environment, const char* repoVariable,
                             const std::optional<QString>& defaultRepo, const char* pythonVariable,
                             const char* defaultPythonSuffix, std::initializer_list<const char*> entryFiles)
{
    const auto repo = location(environment, repoVariable, defaultRepo);
    if (!repo)
        return false;
    const auto python = location(environment, pythonVariable, *repo + QString::fromLatin1(defaultPythonSuffix));
    return allExist(*repo, entryFiles) && python && isExecutable(*python);
}

// Two folders a runner puts on the module path, and the interpreter the program starts it
// with (the first folder's ".venv" unless a variable names one). Each group of files must lie
// together in one of the two folders, as the runner imports them from there.
bool twoFolderCheckout(const QProcessEnvironment& environment, const char* firstVariable,
                       const std::optional<QString>& firstDefault, const char* secondVariable,
                       const std::optional<QString>& secondDefault, const char* pythonVariable,
                       std::initializer_list<std::initializer_list<const char*>> groups)
{
    const auto first = location(environment, firstVariable, firstDefault);
    if (!first)
        return false;
    const auto python = location(environment, pythonVariable, *first + QStringLiteral("/.venv/bin/python3"));
    if (!python || !isExecutable(*python))
        return false;
    QStringList folders{*first};
    if (const auto second = location(environment, secondVariable, secondDefault))
        folders << *second;
    return std::all_of(groups.begin(), groups.end(), [&](std::initializer_list<const char*> group) {
        return std::any_of(folders.cbegin(), folders.cend(), [&](const QString& folder) { return allExist(folder, group); });
    });
}

// Hunyuan3D's shape weights in upstream's own cache (hy3dshape's smart_load_model reads
// HY3DGEN_MODELS, else ~/.cache/hy3dgen), where the runner looks after the workspace.
bool hunyuanWeightsInUpstreamCache(const QProcessEnvironment& environment, const QString& homeFolder)
{
    QString cache = environment.value(QStringLiteral("HY3DGEN_MODELS"));
    if (cache.isEmpty())
        cache = QStringLiteral("~/.cache/hy3dgen");
    if (cache == QLatin1String("~") || cache.startsWith(QStringLiteral("~/")))
        cache = homeFolder + cache.mid(1);
    return allExist(cache + QStringLiteral("/tencent/Hunyuan3D-2.1/hunyuan3d-dit-v2-1"),
                    {"config.yaml", "model.fp16.ckpt"});
}

} // namespace

bool devEngineAvailable(EngineKind kind, const QProcessEnvironment& environment, const QString& homeFolder,
                        const DeveloperLocations& locations)
{
    switch (kind) {
    case EngineKind::hunyuan3D:
        // The runner puts the checkout's hy3dshape and hy3dpaint folders on the module path.
        return checkoutWithInterpreter(environment, "SCULPTORY_HUNYUAN_REPO", locations.hunyuanRepo,
                                       "SCULPTORY_HUNYUAN_PYTHON", "/.venv/bin/python3",
                                       {"hy3dshape/hy3dshape/pipelines.py", "hy3dpaint/textureGenPipeline.py"})
               && hunyuanWeightsInUpstreamCache(environment, homeFolder);
    case EngineKind::sf3d:
        return checkoutWithInterpreter(environment, "SCULPTORY_SF3D_REPO", locations.sf3dRepo,
                                       "SCULPTORY_SF3D_PYTHON", "/.venv/bin/python3", {"run.py"});
    case EngineKind::triposG:
        return checkoutWithInterpreter(environment, "SCULPTORY_TRIPOSG_REPO", locations.triposgRepo,
                                       "SCULPTORY_TRIPOSG_PYTHON", "/.venv-spike/bin/python3",
                                       {"triposg/pipelines/pipeline_triposg.py"});
    case EngineKind::sam3DObjects: {
        const auto python = location(environment, "SCULPTORY_SAM3D_PYTHON", locations.sam3dPython);
        const auto weights = location(environment, "SCULPTORY_SAM3D_WEIGHTS", locations.sam3dWeights);
        return python && isExecutable(*python) && weights && exists(*weights);
    }
    case EngineKind::spar3d:
        return checkoutWithInterpreter(environment, "SCULPTORY_SPAR3D_REPO", locations.spar3dRepo,
                                       "SCULPTORY_SPAR3D_PYTHON", "/.venv/bin/python3", {"spar3d/system.py"});
    case EngineKind::step1X:
        return checkoutWithInterpreter(environment, "SCULPTORY_STEP1X_REPO", locations.step1xRepo,
                                       "SCULPTORY_STEP1X_PYTHON", "/.venv/bin/python3",
                                       {"step1x3d_geometry/models/__init__.py"});
    case EngineKind::hi3DGen:
        // Stable3DGen's pipeline package, and StableNormal's hubconf.py beside its packages
        // (torch.hub loads it from the folder that holds "stablenormal"; for the YOSO version
        // the runner asks for it imports the pipeline from "nirne").
        return twoFolderCheckout(environment, "SCULPTORY_HI3DGEN_REPO", locations.hi3dgenRepo, "SCULPTORY_STABLE3DGEN",
                                 locations.stable3dgenPackage, "SCULPTORY_HI3DGEN_PYTHON",
                                 {{"hi3dgen/pipelines/__init__.py", "hi3dgen/pipelines/hi3dgen.py"},
                                  {"hubconf.py", "stablenormal/__init__.py", "nirne/pipeline_yoso_normal.py"}});
    case EngineKind::pixal3D:
        // Pixal3D's inference.py and its pipeline package.
        return twoFolderCheckout(environment, "SCULPTORY_PIXAL3D_REPO", locations.pixal3dRepo, "SCULPTORY_PIXAL3D_PKG",
                                 locations.pixal3dPackage, "SCULPTORY_PIXAL3D_PYTHON",
                                 {{"inference.py"}, {"pixal3d/pipelines/__init__.py"}});
    case EngineKind::trellis2MLX:
    case EngineKind::objectCapture:
    case EngineKind::tripoSR:
    case EngineKind::lato2:
        return false;
    }
    return false;
}

} // namespace sculptory::storage::ModelRequirements
