/*
 * Turns a generation request into the program, arguments and environment of a Python runner,
 * without starting it. planEngineLaunch finds the script, then the interpreter, and returns a
 * message instead of a launch when either is missing. The interpreter search also collects the
 * checkout variables, which the environment step later hands to the runner. Arguments and
 * environment each switch on the engine kind, and the two kinds that isTrellis accepts share every
 * branch. Nothing is kept between calls except the constant runner profiles.
 */
#include "engines/EngineLaunch.h"

#include "core/RawValue.h"
#include "engines/EnginePackRecords.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::engines {

namespace {

using core::EngineKind;

// Both conversions, toRaw and trellisEngineFromRaw, read this one table, so they cannot disagree
// on a spelling.
constexpr core::RawValueTable<TrellisEngine, 2> kTrellisEngineRaw{{
    {TrellisEngine::mps, "mps"},
    {TrellisEngine::mlx, "mlx"},
}};

// Object capture uses the TRELLIS script, pack and messages, so code that depends on the runner
// asks this instead of comparing with one kind.
bool isTrellis(EngineKind kind) { return kind == EngineKind::trellis2MLX || kind == EngineKind::objectCapture; }

// A missing key reads as an empty string, so a test such as == "off" is simply false when the
// option was not given.
QString option(const core::GenerationRequest& request, const char* key)
{
    return request.options.value(QString::fromLatin1(key));
}

// Tells a missing option from an empty one: a key stored with an empty value counts as present and
// is passed on.
bool hasOption(const core::GenerationRequest& request, const char* key)
{
    return request.options.contains(QString::fromLatin1(key));
}

// The value of a variable in the application's environment; none when unset or empty.
std::optional<QString> variable(const RunnerHost& host, const QString& name)
{
    const QString value = host.environment.value(name);
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

// The interpreter of an engine and the values of its checkout variables. The developer
// variables override the installed pack; nothing points at a fixed developer location, so
// without a pack or a variable there is no interpreter.
struct Interpreter {
    // Not checked for existence here; planEngineLaunch tests that it is an executable file.
    std::optional<QString> path;
    QHash<QString, QString> checkouts; // checkout variable -> value ("" when unset)
};

// Tries the developer variable, then the installed pack, then the environment inside a checkout.
// The first source that names a path wins, even if nothing is there: a variable with a wrong path
// makes the plan fail rather than fall back to the pack.
Interpreter resolveInterpreter(EngineKind kind, const BackendContext& context, const RunnerHost& host)
{
    const EngineRunnerProfile& profile = engineRunnerProfile(kind);
    Interpreter result;
    // This branch has to return before the variable lookup below, because the TRELLIS profile has
    // no interpreter variable to dereference.
    if (isTrellis(kind)) {
        // The pack name is asked for trellis2MLX whichever of the two kinds is requested, so
        // object capture finds the same pack.
        result.path = host.installedPython(*packNameFor(EngineKind::trellis2MLX));
        if (!result.path)
            result.path = QDir(context.workspace.pythonEnvsPath).filePath(QStringLiteral("trellis/bin/python3"));
        return result;
    }

    // Every variable of the profile gets an entry, set or not, so the runner later receives all
    // the names.
    for (const QString& name : profile.checkoutVariables)
        result.checkouts.insert(name, host.environment.value(name));

    result.path = variable(host, *profile.interpreterVariable);
    if (!result.path) {
        if (const std::optional<QString> pack = packNameFor(kind))
            result.path = host.installedPython(*pack);
    }
    // Engines that can run from a developer's checkout use the environment inside it.
    const bool runsFromCheckout = kind != EngineKind::tripoSR && kind != EngineKind::triposG
                                  && kind != EngineKind::sam3DObjects;
    if (!result.path && runsFromCheckout) {
        // Only the first variable of the profile locates the environment, so the order of the list
        // matters. A checkout at "/src/repo" gives "/src/repo/.venv/bin/python3", or ".venv-spike"
        // in place of ".venv" for Step1X.
        const QString checkout = result.checkouts.value(profile.checkoutVariables.front());
        if (!checkout.isEmpty()) {
            const QString venv = kind == EngineKind::step1X ? QStringLiteral(".venv-spike") : QStringLiteral(".venv");
            result.path = QDir(checkout).filePath(venv + QStringLiteral("/bin/python3"));
        }
    }
    return result;
}

// TripoSG paints a texture only when the MV-Adapter weights are in the model-hub cache; the
// SDXL tier needs the SDXL weights there too and the high-detail preference.
QStringList tripoSGTextureArguments(const core::GenerationRequest& request, const BackendContext& context,
                                    const RunnerHost& host)
{
    // Texture is on unless the option says "off", since a missing option reads as empty. The
    // second test also protects the dereference of the folder name below.
    if (option(request, "texture") == QLatin1String("off") || !host.mvAdapterCacheFolder)
        return {};
    const QDir hub(context.workspace.hfCachePath + QStringLiteral("/hub"));
    if (!QFileInfo(hub.filePath(*host.mvAdapterCacheFolder)).isDir())
        return {};
    // The preference alone is not enough: without the SDXL folder in the hub cache the tier stays
    // "sd21".
    const bool sdxl = QFileInfo::exists(hub.filePath(QStringLiteral("models--stabilityai--stable-diffusion-xl-base-1.0")))
                      && host.preference("preferHighDetailTexture");
    return {QStringLiteral("--texture"), QStringLiteral("--texture-tier"),
            sdxl ? QStringLiteral("sdxl") : QStringLiteral("sd21")};
}

// Shared by the --clip-folder argument and the ALPHA_CLIP_PATH variable, so both name the same
// folder.
QString spar3dClipFolder(const BackendContext& context)
{
    return QDir(context.workspace.modelsPath).filePath(QStringLiteral("spar3d-alpha-clip"));
}

// The stored variant no longer changes what the runner receives: both run on the host's device.
QStringList engineArguments(const core::GenerationRequest& request, const BackendContext& context,
                            TrellisEngine /*variant*/, const RunnerHost& host)
{
    const int memoryGB = host.physicalMemoryGB;
    // The runner gets the parent folder and the job id separately: "/w/jobs/42" gives "/w/jobs".
    // cleanPath drops a trailing slash first; with it, path() would return the job folder itself.
    const QString jobs = QFileInfo(QDir::cleanPath(request.jobFolder)).path();
    const QString seed = QString::number(request.seed);
    const QString modelFolder = request.modelFolder.value_or(QString());
    QStringList views;
    for (const QString& view : request.viewImages)
        views << QStringLiteral("--view") << view;
    const QStringList head{QStringLiteral("--image"), request.preparedImage};
    const QStringList output{QStringLiteral("--output"), jobs, QStringLiteral("--job-id"), request.jobID};
    // For engines that leave the flag out when the request names no folder. TripoSR, SAM 3D
    // Objects, TripoSG and SPAR3D pass --model-folder regardless, with an empty value in that
    // case.
    const QStringList modelFolderWhenKnown =
        request.modelFolder ? QStringList{QStringLiteral("--model-folder"), modelFolder} : QStringList();

    QStringList arguments;
    switch (request.engineKind) {
    case EngineKind::trellis2MLX:
    case EngineKind::objectCapture:
        arguments << head << views << output << QStringLiteral("--preset") << core::toRaw(request.preset)
                  << QStringLiteral("--engine") << toRaw(host.device) << QStringLiteral("--seed") << seed;
        // The folder comes from the backend context here, while the other engines that pass one
        // take it from the request.
        if (context.modelFolder)
            arguments << QStringLiteral("--model-folder") << *context.modelFolder;
        // On a 64 GB computer "ultra" becomes "high"; on 96 GB it stays. Other values pass
        // unchanged, and without the option the flag is left out.
        if (hasOption(request, "geometry")) {
            QString geometry = option(request, "geometry");
            // "ultra" needs 96 GB or more.
            if (geometry == QLatin1String("ultra") && memoryGB <= 95)
                geometry = QStringLiteral("high");
            arguments << QStringLiteral("--geometry") << geometry;
        }
        if (option(request, "texture") == QLatin1String("off"))
            arguments << QStringLiteral("--geometry-only");
        break;
    case EngineKind::tripoSR:
    case EngineKind::sam3DObjects:
        arguments << head << output << QStringLiteral("--model-folder") << modelFolder << QStringLiteral("--seed") << seed;
        break;
    case EngineKind::hunyuan3D:
        // Memory alone decides the --texture value: 48 GB gives "1", 47 GB gives "0".
        arguments << head << views << output << QStringLiteral("--seed") << seed << QStringLiteral("--texture")
                  << (memoryGB >= 48 ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case EngineKind::sf3d:
        arguments << head << output << QStringLiteral("--seed") << seed;
        if (hasOption(request, "textureResolution"))
            arguments << QStringLiteral("--texture-resolution") << option(request, "textureResolution");
        break;
    case EngineKind::triposG:
        arguments << head << output << QStringLiteral("--model-folder") << modelFolder << QStringLiteral("--seed") << seed;
        // The "quality" option is a step count here but a normal resolution for hi3DGen, so its
        // values cannot be carried from one engine to the other.
        if (hasOption(request, "quality"))
            arguments << QStringLiteral("--steps") << option(request, "quality");
        arguments << tripoSGTextureArguments(request, context, host);
        break;
    case EngineKind::spar3d:
        arguments << head << output << QStringLiteral("--model-folder") << modelFolder
                  << QStringLiteral("--clip-folder") << spar3dClipFolder(context) << QStringLiteral("--seed") << seed;
        if (hasOption(request, "textureResolution"))
            arguments << QStringLiteral("--texture-resolution") << option(request, "textureResolution");
        break;
    case EngineKind::step1X:
        // The 48 GB limit decides two things that belong together: at 48 GB the octree is 512 and
        // --fp32-decode is added below, at 32 GB it is 384 without the flag.
        arguments << head << output << QStringLiteral("--base") << QStringLiteral("--octree")
                  << (memoryGB >= 48 ? QStringLiteral("512") : QStringLiteral("384")) << QStringLiteral("--seed") << seed;
        if (memoryGB >= 48)
            arguments << QStringLiteral("--fp32-decode");
        arguments << modelFolderWhenKnown;
        break;
    case EngineKind::hi3DGen:
        // The step count is fixed; only the normal resolution follows the request, with 768 when
        // no quality is given.
        arguments << head << output << QStringLiteral("--steps") << QStringLiteral("25")
                  << QStringLiteral("--normal-resolution")
                  << (hasOption(request, "quality") ? option(request, "quality") : QStringLiteral("768"))
                  << QStringLiteral("--seed") << seed << modelFolderWhenKnown;
        break;
    case EngineKind::pixal3D:
        // Only the exact text "1024" selects the higher resolution; a missing or different value
        // gives 512.
        arguments << head << output << QStringLiteral("--shape-res")
                  << (option(request, "detail") == QLatin1String("1024") ? QStringLiteral("1024") : QStringLiteral("512"))
                  << QStringLiteral("--seed") << seed << modelFolderWhenKnown;
        break;
    case EngineKind::lato2:
        // The requested vertex count is passed on as it stands, with no range check; 4000 applies
        // when none is given.
        arguments << head << output << QStringLiteral("--vert-num")
                  << (hasOption(request, "vertices") ? option(request, "vertices") : QStringLiteral("4000"))
                  << QStringLiteral("--seed") << seed << modelFolderWhenKnown;
        break;
    }
    return arguments;
}

// Offline engines load their weights from the model folder and never reach the hub.
void setOffline(QProcessEnvironment& environment)
{
    // The hub client and the Transformers library each have their own switch, so both are set.
    environment.insert(QStringLiteral("HF_HUB_OFFLINE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TRANSFORMERS_OFFLINE"), QStringLiteral("1"));
}

QProcessEnvironment engineEnvironment(const core::GenerationRequest& request, const BackendContext& context,
                                      TrellisEngine /*variant*/, const RunnerHost& host, const Interpreter& interpreter)
{
    const core::WorkspaceConfig& workspace = context.workspace;
    // Works on a copy of the application's environment. insert replaces an existing value, so a
    // setting made below wins over an inherited one, and a later one over an earlier one.
    QProcessEnvironment environment = host.environment;
    const auto set = [&environment](const QString& name, const QString& value) { environment.insert(name, value); };

    set(QStringLiteral("SCULPTORY_WORKSPACE"), workspace.workspacePath);
    set(QStringLiteral("SCULPTORY_ENGINES"),
        QDir(workspace.engineRootPath.value_or(workspace.workspacePath)).filePath(QStringLiteral("Engines")));
    set(QStringLiteral("HF_HOME"), workspace.hfCachePath);
    set(QStringLiteral("HUGGINGFACE_HUB_CACHE"), workspace.hfCachePath + QStringLiteral("/hub"));
    set(QStringLiteral("TORCH_HOME"), workspace.hfCachePath + QStringLiteral("/torch"));
    set(QStringLiteral("TMPDIR"), workspace.tempPath);
    set(QStringLiteral("HF_HUB_DISABLE_SYMLINKS"), QStringLiteral("1"));
    set(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    // With the preference off the variable is not removed, so a value inherited from the
    // application still reaches the runner.
    if (host.preference("detailedLogging"))
        set(QStringLiteral("PYTHONFAULTHANDLER"), QStringLiteral("1"));

    // Every engine computes on the same device; on the processor, no library may try a GPU.
    set(QStringLiteral("SCULPTORY_DEVICE"), toRaw(host.device));
    if (host.device == ComputeDevice::cpu) {
        set(QStringLiteral("CUDA_VISIBLE_DEVICES"), QString());
    } else {
        // The memory mode decides how early PyTorch hands cached GPU memory back.
        switch (context.memoryMode) {
        // The threshold is a share of the GPU memory PyTorch may use: above 60 percent it starts
        // to reclaim unused cached blocks. The balanced mode waits until 80 percent, which frees
        // less often but holds more memory.
        case core::MemoryMode::efficiency:
            set(QStringLiteral("PYTORCH_CUDA_ALLOC_CONF"), QStringLiteral("garbage_collection_threshold:0.6"));
            break;
        case core::MemoryMode::balanced:
            set(QStringLiteral("PYTORCH_CUDA_ALLOC_CONF"), QStringLiteral("garbage_collection_threshold:0.8"));
            break;
        // Sets nothing, so PyTorch keeps its own caching behaviour unless the inherited
        // environment already holds the variable.
        case core::MemoryMode::performance:
            break;
        }
    }

    const auto setCheckouts = [&] {
        // Hands over the values resolveInterpreter read, so the runner sees the same checkouts the
        // interpreter search used.
        for (auto it = interpreter.checkouts.cbegin(); it != interpreter.checkouts.cend(); ++it)
            set(it.key(), it.value());
    };
    // planEngineLaunch has already returned when there is no path, so the empty fallback is not
    // reached from there.
    const QString interpreterPath = interpreter.path.value_or(QString());
    // Runs after the common settings because some engines replace one of them, as step1X does with
    // HF_HOME.
    switch (request.engineKind) {
    case EngineKind::trellis2MLX:
    case EngineKind::objectCapture:
    // No checkout variables to pass on: the profiles of these three kinds list none.
    case EngineKind::sam3DObjects:
        break;
    case EngineKind::tripoSR:
    case EngineKind::triposG:
        setCheckouts();
        break;
    // The chosen interpreter is written back under the developer variable's name, so the runner
    // reads the path in use even when it came from the pack or a checkout. sf3d does the same.
    case EngineKind::hunyuan3D:
        setCheckouts();
        set(QStringLiteral("SCULPTORY_HUNYUAN_PYTHON"), interpreterPath);
        break;
    case EngineKind::sf3d:
        setCheckouts();
        set(QStringLiteral("SCULPTORY_SF3D_PYTHON"), interpreterPath);
        break;
    case EngineKind::spar3d:
        setCheckouts();
        set(QStringLiteral("ALPHA_CLIP_PATH"), spar3dClipFolder(context));
        break;
    case EngineKind::step1X:
        // Replaces the workspace's HF_HOME set above; without a model folder that value stays.
        if (request.modelFolder)
            set(QStringLiteral("HF_HOME"), QDir(*request.modelFolder).filePath(QStringLiteral("hfcache")));
        setOffline(environment);
        setCheckouts();
        break;
    case EngineKind::hi3DGen:
        setOffline(environment);
        setCheckouts();
        break;
    case EngineKind::pixal3D:
        setOffline(environment);
        setCheckouts();
        break;
    case EngineKind::lato2:
        setOffline(environment);
        set(QStringLiteral("SPARSE_BACKEND"), QStringLiteral("pytorch"));
        set(QStringLiteral("ATTN_BACKEND"), QStringLiteral("sdpa"));
        setCheckouts();
        break;
    }
    return environment;
}

} // namespace

// isFile follows symbolic links, so the python3 link of a virtual environment passes while a
// dangling link fails. It also rejects folders, which can carry the execute permission too.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

QString toRaw(TrellisEngine engine) { return core::rawValueOf(kTrellisEngineRaw, engine); }

std::optional<TrellisEngine> trellisEngineFromRaw(QStringView raw) { return core::caseForRawValue(kTrellisEngineRaw, raw); }

// The profiles are function-local statics, built on the first call and kept until the program
// ends, so callers may hold the returned reference.
const EngineRunnerProfile& engineRunnerProfile(EngineKind kind)
{
    // A null interpreter has to become none here: converted to a string it would be an empty
    // variable name that looks like a real one.
    const auto profile = [](const char* script, const char* name, const char* interpreter, QStringList checkouts) {
        return EngineRunnerProfile{QString::fromLatin1(script), QString::fromLatin1(name),
                                   interpreter ? std::optional(QString::fromLatin1(interpreter)) : std::nullopt,
                                   std::move(checkouts)};
    };
    static const EngineRunnerProfile trellis = profile("dididaveve_generate.py", "TRELLIS.2", nullptr, {});
    static const EngineRunnerProfile tripoSR =
        profile("triposr_generate.py", "TripoSR", "SCULPTORY_TRIPOSR_PYTHON", {"SCULPTORY_TRIPOSR_REPO"});
    static const EngineRunnerProfile hunyuan =
        profile("hunyuan_generate.py", "Hunyuan3D", "SCULPTORY_HUNYUAN_PYTHON", {"SCULPTORY_HUNYUAN_REPO"});
    static const EngineRunnerProfile sf3d =
        profile("sf3d_generate.py", "Stable Fast 3D", "SCULPTORY_SF3D_PYTHON", {"SCULPTORY_SF3D_REPO"});
    static const EngineRunnerProfile tripoSG =
        profile("triposg_generate.py", "TripoSG", "SCULPTORY_TRIPOSG_PYTHON", {"SCULPTORY_TRIPOSG_REPO"});
    // With an empty checkout list this engine must stay excluded from the checkout step in
    // resolveInterpreter, where front() needs at least one entry.
    static const EngineRunnerProfile sam3d = profile("sam3d_generate.py", "SAM 3D Objects", "SCULPTORY_SAM3D_PYTHON", {});
    static const EngineRunnerProfile spar3d = profile("spar3d_generate.py", "Stable Point-Aware 3D",
                                                      "SCULPTORY_SPAR3D_PYTHON", {"SCULPTORY_SPAR3D_REPO"});
    static const EngineRunnerProfile step1X =
        profile("step1x_generate.py", "Step1X-3D", "SCULPTORY_STEP1X_PYTHON", {"SCULPTORY_STEP1X_REPO"});
    // The first variable locates the virtual environment; the second is only passed on to the
    // runner. Swapping them would change where the interpreter is looked for.
    static const EngineRunnerProfile hi3DGen = profile("hi3dgen_generate.py", "Hi3DGen", "SCULPTORY_HI3DGEN_PYTHON",
                                                       {"SCULPTORY_HI3DGEN_REPO", "SCULPTORY_STABLE3DGEN"});
    static const EngineRunnerProfile pixal3D = profile("pixal3d_generate.py", "Pixal3D", "SCULPTORY_PIXAL3D_PYTHON",
                                                       {"SCULPTORY_PIXAL3D_REPO", "SCULPTORY_PIXAL3D_PKG"});
    static const EngineRunnerProfile lato2 = profile("lato2_generate.py", "ZOVI.2", "SCULPTORY_LATO2_PYTHON",
                                                     {"SCULPTORY_LATO2_REPO", "SCULPTORY_LATO2_SS_REPO"});

    switch (kind) {
    case EngineKind::trellis2MLX:
    case EngineKind::objectCapture: return trellis;
    case EngineKind::tripoSR: return tripoSR;
    case EngineKind::hunyuan3D: return hunyuan;
    case EngineKind::sf3d: return sf3d;
    case EngineKind::triposG: return tripoSG;
    case EngineKind::sam3DObjects: return sam3d;
    case EngineKind::spar3d: return spar3d;
    case EngineKind::step1X: return step1X;
    case EngineKind::hi3DGen: return hi3DGen;
    case EngineKind::pixal3D: return pixal3D;
    case EngineKind::lato2: return lato2;
    }
    // Reached only for a value that no case above lists.
    return trellis;
}

// Returns either a launch with an empty message or no launch with a message for the user. The
// files are checked at this moment only, so a plan should be made for each run and not kept.
EngineLaunchPlan planEngineLaunch(const core::GenerationRequest& request, const BackendContext& context,
                                  TrellisEngine engine, const RunnerHost& host)
{
    const EngineRunnerProfile& profile = engineRunnerProfile(request.engineKind);
    const bool trellis = isTrellis(request.engineKind);

    // The script is looked up first, so a missing script is reported even when the
    // interpreter is missing too.
    const QString script = QDir(host.scriptsFolder).filePath(profile.script);
    if (!QFileInfo(script).isFile()) {
        return {std::nullopt, trellis ? QStringLiteral("TRELLIS.2 wrapper script not bundled.")
                                      : profile.displayName + QStringLiteral(" runner not bundled.")};
    }

    const Interpreter interpreter = resolveInterpreter(request.engineKind, context, host);
    // Covers both a search that found nothing and a path that is not an executable file, such as
    // the workspace fallback for TRELLIS, which is named without being tested.
    if (!interpreter.path || !isExecutableFile(*interpreter.path)) {
        return {std::nullopt,
                trellis ? QStringLiteral("The 3D engine isn't installed yet. Install it in Settings, or complete the dev setup.")
                        : QStringLiteral("The %1 engine isn't set up on this computer yet.").arg(profile.displayName)};
    }

    EngineLaunch launch;
    launch.program = *interpreter.path;
    // The script must come first: Python runs its first plain argument and hands everything after
    // it to that script.
    launch.arguments = QStringList{script} + engineArguments(request, context, engine, host);
    launch.environment = engineEnvironment(request, context, engine, host, interpreter);
    launch.backgroundPriority = context.powerSaver;
    return {std::move(launch), {}};
}

} // namespace sculptory::engines
