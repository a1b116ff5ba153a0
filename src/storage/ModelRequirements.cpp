#include "storage/ModelRequirements.h"

#include "storage/ModelManifest.h"

#include <QFile>
#include <QFileInfo>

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

// The common shape: an entry script inside the checkout and the checkout's interpreter.
bool checkoutWithInterpreter(const QProcessEnvironment& environment, const char* repoVariable,
                             const std::optional<QString>& defaultRepo, const char* pythonVariable,
                             const char* defaultPythonSuffix, const char* entryScript)
{
    const auto repo = location(environment, repoVariable, defaultRepo);
    if (!repo)
        return false;
    const auto python = location(environment, pythonVariable, *repo + QString::fromLatin1(defaultPythonSuffix));
    return exists(*repo + QString::fromLatin1(entryScript)) && python && isExecutable(*python);
}

} // namespace

bool devEngineAvailable(EngineKind kind, const QProcessEnvironment& environment, const QString& homeFolder,
                        const DeveloperLocations& locations)
{
    switch (kind) {
    case EngineKind::hunyuan3D:
        return checkoutWithInterpreter(environment, "SCULPTORY_HUNYUAN_REPO", locations.hunyuanRepo,
                                       "SCULPTORY_HUNYUAN_PYTHON", "/.venv/bin/python3", "/main.py")
               && exists(homeFolder + QStringLiteral("/.cache/hy3dgen/tencent/Hunyuan3D-2.1/hunyuan3d-dit-v2-1"));
    case EngineKind::sf3d:
        return checkoutWithInterpreter(environment, "SCULPTORY_SF3D_REPO", locations.sf3dRepo,
                                       "SCULPTORY_SF3D_PYTHON", "/.venv/bin/python3", "/run.py");
    case EngineKind::triposG:
        return checkoutWithInterpreter(environment, "SCULPTORY_TRIPOSG_REPO", locations.triposgRepo,
                                       "SCULPTORY_TRIPOSG_PYTHON", "/.venv-spike/bin/python3",
                                       "/triposg/pipelines/pipeline_triposg.py");
    case EngineKind::sam3DObjects: {
        const auto python = location(environment, "SCULPTORY_SAM3D_PYTHON", locations.sam3dPython);
        const auto weights = location(environment, "SCULPTORY_SAM3D_WEIGHTS", locations.sam3dWeights);
        return python && isExecutable(*python) && weights && exists(*weights);
    }
    case EngineKind::spar3d:
        return checkoutWithInterpreter(environment, "SCULPTORY_SPAR3D_REPO", locations.spar3dRepo,
                                       "SCULPTORY_SPAR3D_PYTHON", "/.venv/bin/python3", "/spar3d/system.py");
    case EngineKind::step1X:
        return checkoutWithInterpreter(environment, "SCULPTORY_STEP1X_REPO", locations.step1xRepo,
                                       "SCULPTORY_STEP1X_PYTHON", "/.venv/bin/python3",
                                       "/step1x3d_geometry/models/__init__.py");
    case EngineKind::hi3DGen: {
        if (!checkoutWithInterpreter(environment, "SCULPTORY_HI3DGEN_REPO", locations.mlxEngineRepo,
                                     "SCULPTORY_HI3DGEN_PYTHON", "/.venv/bin/python3",
                                     "/mlx_backend/hi3dgen_pipeline.py"))
            return false;
        const auto package = location(environment, "SCULPTORY_STABLE3DGEN", locations.stable3dgenPackage);
        return package && exists(*package + QStringLiteral("/hi3dgen/representations/mesh/cube2mesh.py"));
    }
    case EngineKind::pixal3D: {
        if (!checkoutWithInterpreter(environment, "SCULPTORY_PIXAL3D_REPO", locations.mlxEngineRepo,
                                     "SCULPTORY_PIXAL3D_PYTHON", "/.venv/bin/python3",
                                     "/mlx_backend/pixal3d_pipeline.py"))
            return false;
        const auto package = location(environment, "SCULPTORY_PIXAL3D_PKG", locations.pixal3dPackage);
        return package
               && exists(*package + QStringLiteral("/pixal3d/trainers/flow_matching/mixins/image_conditioned_proj.py"));
    }
    case EngineKind::trellis2MLX:
    case EngineKind::objectCapture:
    case EngineKind::tripoSR:
    case EngineKind::lato2:
        return false;
    }
    return false;
}

} // namespace sculptory::storage::ModelRequirements
