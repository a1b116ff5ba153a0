/*
 * Checks how a generation request, a backend context and a description of the host become an
 * engine launch: a program, its arguments and its environment, or a failure text. The fixture
 * holds the host and the context as plain members over a temporary folder, and the tests change
 * them, plan again and compare the result with literal expectations. Planning starts no process,
 * so most tests need just files that exist or are missing. One test then runs the backend with a
 * script that reports its arguments and environment, which ties the planned launch to what a
 * process receives. Device detection and the scripts folder are tested without the fixture.
 */
#include "engines/EngineLaunch.h"
#include "engines/EngineTestSupport.h"
#include "engines/TrellisGenerationBackend.h"

#include "core/SystemMemory.h"
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sculptory;
using namespace sculptory::engines;
using namespace sculptory::testing;
using core::EngineKind;

namespace {

// GoogleTest builds a new fixture for each test, so a change to the host, the context or the
// folder never reaches another test. Inside one test such changes add up, which is why several
// tests set a value back or depend on the state an earlier step left.
class EngineLaunchTest : public ::testing::Test {
protected:
    EngineLaunchTest() : scripts(root), host(testHost(scripts.folder()))
    {
        scripts.installForAllEngines(QStringLiteral("echo_engine.py"));
        // Hunyuan3D has no pack; a developer points at its interpreter.
        host.environment.insert("SCULPTORY_HUNYUAN_PYTHON", pythonInterpreter());
        context.workspace = workspaceIn(root);
    }

    // The host and the context are read at the time of the call, so a test edits those members and
    // calls again to see the effect. The engine variant matters to the TRELLIS.2 tests; the others
    // leave it at its default.
    EngineLaunchPlan plan(const core::GenerationRequest& request, TrellisEngine engine = TrellisEngine::mlx) const
    {
        return planEngineLaunch(request, context, engine, host);
    }

    // The engine's own arguments (after the script's path).
    QStringList argumentsOf(const core::GenerationRequest& request, TrellisEngine engine = TrellisEngine::mlx) const
    {
        const EngineLaunchPlan planned = plan(request, engine);
        // A failed plan comes back as a one-item list holding the failure text. A comparison with
        // the expected arguments then fails and prints the reason, where reading the empty launch
        // would be undefined behaviour.
        if (!planned.launch)
            return {QStringLiteral("no launch: ") + planned.failure};
        return planned.launch->arguments.mid(1);
    }

    QProcessEnvironment environmentOf(const core::GenerationRequest& request,
                                      TrellisEngine engine = TrellisEngine::mlx) const
    {
        const EngineLaunchPlan planned = plan(request, engine);
        // A failed plan gives an empty environment here, with no message. A test that checks for
        // the absence of variables has to rule out the empty result first, because those checks
        // would pass on it.
        return planned.launch ? planned.launch->environment : QProcessEnvironment();
    }

    core::GenerationRequest request(EngineKind kind) const { return requestIn(root, kind); }

    // An executable file (its content is never run).
    QString executable(const QString& relative) const
    {
        const QString path = root.writeFile(relative, "#!/bin/sh\n");
        // The owner's execute bit is added to the bits the file already has. That bit decides
        // whether a file counts as an interpreter: ExplainsAMissingScriptOrInterpreter writes one
        // without it and expects it to be passed over.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    // The order of these members matters: they are initialised in the order of declaration,
    // scripts takes root, and host takes the folder of scripts. On destruction root goes last,
    // after the members that refer to paths inside it.
    TempDir root;
    FakeScripts scripts;
    RunnerHost host;
    BackendContext context;
};

TEST_F(EngineLaunchTest, BuildsTheCommandLineOfEveryEngine)
{
    const QString prepared = root.filePath("Workspace/Jobs/job-1/prepared.png");
    const QString jobs = root.filePath("Workspace/Jobs");
    const QString clip = root.filePath("Workspace/Models/spar3d-alpha-clip");
    // The shared start of most command lines. Views belong between the image and the output
    // folder, so the row with three views spells out its whole list instead of adding to this one.
    const QStringList common{"--image", prepared, "--output", jobs, "--job-id", "job-1"};

    struct Case {
        const char* name;
        EngineKind kind;
        QMap<QString, QString> options;
        std::optional<QString> modelFolder;
        QStringList views;
        int memoryGB;
        QStringList expected;
    };
    // The lists are compared item by item, so the order of the flags counts as well. The rows also
    // fix how a missing model folder is passed: TripoSR, Stable Point-Aware 3D and TripoSG get the
    // flag with an empty value, while Step1X-3D, Hi3DGen and Pixal3D get no flag. Stable Fast 3D
    // drops a "geometry" option, and Pixal3D turns a detail of "2048" into 512.
    const QList<Case> cases = {
        {"TripoSR without a model folder", EngineKind::tripoSR, {}, std::nullopt, {}, 64,
         common + QStringList{"--model-folder", "", "--seed", "42"}},
        {"SAM 3D Objects", EngineKind::sam3DObjects, {}, "/models/sam3d", {}, 64,
         common + QStringList{"--model-folder", "/models/sam3d", "--seed", "42"}},
        {"Hunyuan3D with three views, 64 GB", EngineKind::hunyuan3D, {}, std::nullopt, {"/v/a.png", "/v/b.png", "/v/c.png"}, 64,
         QStringList{"--image", prepared, "--view", "/v/a.png", "--view", "/v/b.png", "--view", "/v/c.png",
                     "--output", jobs, "--job-id", "job-1", "--seed", "42", "--texture", "1"}},
        {"Hunyuan3D, 36 GB", EngineKind::hunyuan3D, {}, std::nullopt, {}, 36,
         common + QStringList{"--seed", "42", "--texture", "0"}},
        {"Stable Fast 3D", EngineKind::sf3d, {{"textureResolution", "2048"}, {"geometry", "ultra"}}, std::nullopt, {}, 64,
         common + QStringList{"--seed", "42", "--texture-resolution", "2048"}},
        {"Stable Point-Aware 3D", EngineKind::spar3d, {}, std::nullopt, {}, 64,
         common + QStringList{"--model-folder", "", "--clip-folder", clip, "--seed", "42"}},
        {"Step1X-3D, 36 GB", EngineKind::step1X, {}, std::nullopt, {}, 36,
         common + QStringList{"--base", "--octree", "384", "--seed", "42"}},
        {"Step1X-3D, 64 GB", EngineKind::step1X, {}, "/models/step1x", {}, 64,
         common + QStringList{"--base", "--octree", "512", "--seed", "42", "--fp32-decode", "--model-folder", "/models/step1x"}},
        {"Hi3DGen by default", EngineKind::hi3DGen, {}, std::nullopt, {}, 64,
         common + QStringList{"--steps", "25", "--normal-resolution", "768", "--seed", "42"}},
        {"Hi3DGen with a quality", EngineKind::hi3DGen, {{"quality", "1024"}}, "/models/hi3dgen", {}, 64,
         common + QStringList{"--steps", "25", "--normal-resolution", "1024", "--seed", "42", "--model-folder", "/models/hi3dgen"}},
        {"Pixal3D at 1024", EngineKind::pixal3D, {{"detail", "1024"}}, std::nullopt, {}, 64,
         common + QStringList{"--shape-res", "1024", "--seed", "42"}},
        {"Pixal3D at anything else", EngineKind::pixal3D, {{"detail", "2048"}}, "/models/pixal", {}, 64,
         common + QStringList{"--shape-res", "512", "--seed", "42", "--model-folder", "/models/pixal"}},
        {"ZOVI.2 without a model folder", EngineKind::lato2, {}, std::nullopt, {}, 64,
         common + QStringList{"--vert-num", "4000", "--seed", "42"}},
        {"ZOVI.2 with a vertex budget", EngineKind::lato2, {{"vertices", "8000"}}, std::nullopt, {}, 64,
         common + QStringList{"--vert-num", "8000", "--seed", "42"}},
        {"TripoSG without its texture weights", EngineKind::triposG, {{"quality", "50"}}, std::nullopt, {}, 64,
         common + QStringList{"--model-folder", "", "--seed", "42", "--steps", "50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new request, so options, folder and views cannot carry over. No
        // row sets a seed, and 42 is what such a request launches with. The memory size lives in
        // the host and has to be set for each row too.
        core::GenerationRequest r = request(c.kind);
        r.options = c.options;
        r.modelFolder = c.modelFolder;
        r.viewImages = c.views;
        host.physicalMemoryGB = c.memoryGB;
        EXPECT_EQ(argumentsOf(r), c.expected);
    }
}

TEST_F(EngineLaunchTest, BuildsTheTrellisCommandLineFromTheVariantAndTheContext)
{
    const QString prepared = root.filePath("Workspace/Jobs/job-1/prepared.png");
    const QString jobs = root.filePath("Workspace/Jobs");
    core::GenerationRequest r = request(EngineKind::trellis2MLX);
    r.viewImages = {"/v/a.png", "/v/b.png"};
    r.preset = core::GenerationPreset::quality;
    // The largest 32-bit unsigned value: passed through a signed 32-bit integer on its way to the
    // command line, it would come out as -1 instead of 4294967295.
    r.seed = 4294967295u;
    // For TRELLIS.2 the folder comes from the context, set below, and the request's own folder
    // must not show up in the arguments. The two paths differ so that a mix-up is visible.
    r.modelFolder = "/ignored/for/trellis";
    r.options = {{"geometry", "ultra"}, {"texture", "off"}};
    context.modelFolder = "/models/trellis";
    host.physicalMemoryGB = 64;
    // With 64 GB the requested "ultra" is lowered to "high", and the texture option "off" becomes
    // --geometry-only. The device follows --engine as "cpu" although the variant is mlx, since it
    // is taken from the host.
    EXPECT_EQ(argumentsOf(r, TrellisEngine::mlx),
              (QStringList{"--image", prepared, "--view", "/v/a.png", "--view", "/v/b.png", "--output", jobs,
                           "--job-id", "job-1", "--preset", "quality", "--engine", "cpu", "--seed", "4294967295",
                           "--model-folder", "/models/trellis", "--geometry", "high", "--geometry-only"}));

    // "ultra" stays from 96 GB; a texture other than "off" adds nothing; either variant
    // names the device, CUDA on a machine with an NVIDIA GPU; no model folder, no argument.
    r.viewImages.clear();
    r.options = {{"geometry", "ultra"}, {"texture", "on"}};
    context.modelFolder.reset();
    host.physicalMemoryGB = 128;
    host.device = ComputeDevice::cuda;
    EXPECT_EQ(argumentsOf(r, TrellisEngine::mps),
              (QStringList{"--image", prepared, "--output", jobs, "--job-id", "job-1", "--preset", "quality", "--engine",
                           "cuda", "--seed", "4294967295", "--geometry", "ultra"}));
    host.device = ComputeDevice::cpu;

    // The two sides of the limit: 96 keeps "ultra" and 95 gives "high". The list's contains()
    // compares whole items, so a path that merely has such a word in it would not match.
    host.physicalMemoryGB = 96;
    r.options = {{"geometry", "ultra"}};
    EXPECT_TRUE(argumentsOf(r).contains("ultra"));
    host.physicalMemoryGB = 95;
    EXPECT_TRUE(argumentsOf(r).contains("high"));

    // The kinds without a script of their own run through the TRELLIS.2 wrapper.
    r.engineKind = EngineKind::objectCapture;
    EXPECT_EQ(plan(r).launch->arguments.front(), QDir(scripts.folder()).filePath("dididaveve_generate.py"));
}

TEST_F(EngineLaunchTest, MemoryTiersHoldAtTheirBoundariesOnLinuxMachines)
{
    // MemTotal lies below what is installed. The three figures are what 32, 48 and 64 GB
    // machines report; rounded to the nearest GiB, the 48 GB machine would read 47 and lose
    // its tier. The 96 GB tier is checked at the installed size the memory blocks give.
    const auto gbOf = [](const char* memTotalKB) {
        // Text that cannot be parsed turns into 0 GB, which no machine in the table has, so the
        // three checks before the loop report it.
        return core::physicalMemoryGBFromMeminfo(QByteArray("MemTotal:       ") + memTotalKB + " kB\n").value_or(0);
    };
    const struct {
        const char* name;
        int memoryGB;
        bool largeTier;  // 48 GB and up: Step1X-3D's fine octree and full-precision decode, Hunyuan3D's texture
        bool ultra;      // 96 GB and up: TRELLIS.2's "ultra" geometry
    } cases[] = {
        {"32 GB machine", gbOf("32766788"), false, false},
        {"one GiB below 48", 47, false, false},
        {"48 GB machine", gbOf("49576673"), true, false},
        {"64 GB machine", gbOf("66850000"), true, false},
        {"one GiB below 96", 95, true, false},
        {"96 GB machine", 96, true, true},
    };
    // These sizes are checked before the loop because the tiers alone would hide some errors.
    // 32766788 kB is about 31.2 GiB and 66850000 kB about 63.8 GiB; read as 31 and 63 they would
    // still land in the expected tiers. 49576673 kB is about 47.3 GiB and has to read as 48.
    EXPECT_EQ(cases[0].memoryGB, 32);
    EXPECT_EQ(cases[2].memoryGB, 48);
    EXPECT_EQ(cases[3].memoryGB, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.physicalMemoryGB = c.memoryGB;
        const QStringList step1X = argumentsOf(request(EngineKind::step1X));
        // Both octree sizes are checked, so a command line with both of them, or with neither,
        // fails in either tier.
        EXPECT_EQ(step1X.contains("512"), c.largeTier);
        EXPECT_EQ(step1X.contains("384"), !c.largeTier);
        EXPECT_EQ(step1X.contains("--fp32-decode"), c.largeTier);
        const QStringList hunyuan = argumentsOf(request(EngineKind::hunyuan3D));
        // Reads the item after the flag. If the flag were missing, indexOf would give -1 and the
        // item read would be the first one, which is neither "1" nor "0", so the check fails
        // without reading outside the list. The geometry check below works in the same way.
        EXPECT_EQ(hunyuan.at(hunyuan.indexOf("--texture") + 1), c.largeTier ? "1" : "0");

        core::GenerationRequest trellis = request(EngineKind::trellis2MLX);
        trellis.options = {{"geometry", "ultra"}};
        const QStringList geometry = argumentsOf(trellis);
        EXPECT_EQ(geometry.at(geometry.indexOf("--geometry") + 1), c.ultra ? "ultra" : "high");
    }
}

TEST_F(EngineLaunchTest, TripoSGPaintsATextureOnlyWithItsWeightsCached)
{
    const QString hub = root.filePath("Workspace/HFCache/hub");
    host.mvAdapterCacheFolder = QStringLiteral("models--huanngzh--mv-adapter");
    // The folder stays empty: its presence under the hub cache is enough for the weights to count
    // as cached.
    root.makeDir("Workspace/HFCache/hub/models--huanngzh--mv-adapter");
    core::UserDefaults defaults(root.filePath("defaults.json"));
    // The host keeps a pointer to this local object, so the object has to live as long as plans
    // are made with this host.
    host.defaults = &defaults;
    core::GenerationRequest r = request(EngineKind::triposG);
    // Returns the arguments from --texture to the end of the list, or an empty list without the
    // flag. The comparisons thus also require that nothing follows the texture arguments. The
    // request is captured by reference, so later changes to its options take effect on the next
    // call.
    const auto texture = [&] {
        const QStringList arguments = argumentsOf(r);
        const qsizetype at = arguments.indexOf("--texture");
        return at < 0 ? QStringList() : arguments.mid(at);
    };

    EXPECT_EQ(texture(), (QStringList{"--texture", "--texture-tier", "sd21"}));
    // The larger model's folder alone does not raise the tier: the result stays "sd21" until the
    // preference for high detail is set as well.
    root.makeDir("Workspace/HFCache/hub/models--stabilityai--stable-diffusion-xl-base-1.0");
    EXPECT_EQ(texture(), (QStringList{"--texture", "--texture-tier", "sd21"}));
    defaults.setValue("preferHighDetailTexture", true);
    EXPECT_EQ(texture(), (QStringList{"--texture", "--texture-tier", "sdxl"}));

    r.options = {{"texture", "off"}};
    EXPECT_EQ(texture(), QStringList());
    r.options.clear();
    // rmdir removes empty folders only, which works because nothing was written into this one. The
    // larger model's folder and the preference are still in place, yet without these weights no
    // texture is requested. Resetting the folder's name afterwards covers a host that does not
    // know where to look.
    QDir(hub).rmdir("models--huanngzh--mv-adapter");
    EXPECT_EQ(texture(), QStringList());
    host.mvAdapterCacheFolder.reset();
    EXPECT_EQ(texture(), QStringList());
}

TEST_F(EngineLaunchTest, GivesEveryEngineTheWorkspaceEnvironment)
{
    // These two are set to other places beforehand to show that the plan replaces inherited
    // values. PATH, by contrast, has to reach the engine unchanged.
    host.environment.insert("HF_HOME", "/somewhere/else");
    host.environment.insert("TMPDIR", "/tmp");
    const QString hfCache = root.filePath("Workspace/HFCache");
    for (EngineKind kind : core::kAllEngineKinds) {
        SCOPED_TRACE(engineRunnerProfile(kind).script.toStdString());
        const QProcessEnvironment environment = environmentOf(request(kind));
        EXPECT_EQ(environment.value("SCULPTORY_WORKSPACE"), root.filePath("Workspace"));
        EXPECT_EQ(environment.value("SCULPTORY_ENGINES"), root.filePath("Workspace/Engines"));
        EXPECT_EQ(environment.value("HF_HOME"), hfCache);
        EXPECT_EQ(environment.value("HUGGINGFACE_HUB_CACHE"), hfCache + "/hub");
        EXPECT_EQ(environment.value("TORCH_HOME"), hfCache + "/torch");
        EXPECT_EQ(environment.value("TMPDIR"), root.filePath("Workspace/Temp"));
        EXPECT_EQ(environment.value("HF_HUB_DISABLE_SYMLINKS"), "1");
        EXPECT_EQ(environment.value("PYTHONUNBUFFERED"), "1");
        EXPECT_EQ(environment.value("PATH"), host.environment.value("PATH"));
        EXPECT_FALSE(environment.contains("PYTHONFAULTHANDLER"));
    }

    // A separate engine root moves both the engines and the download cache. The space in its name
    // also shows that the path arrives whole. Fault reports from Python appear just because
    // detailed logging is switched on in the defaults below.
    context.workspace = context.workspace.withEngineRoot(root.filePath("Engines SSD"));
    core::UserDefaults defaults(root.filePath("defaults.json"));
    defaults.setValue("detailedLogging", true);
    host.defaults = &defaults;
    const QProcessEnvironment environment = environmentOf(request(EngineKind::sf3d));
    EXPECT_EQ(environment.value("SCULPTORY_ENGINES"), root.filePath("Engines SSD/Engines"));
    EXPECT_EQ(environment.value("HF_HOME"), root.filePath("Engines SSD/HFCache"));
    EXPECT_EQ(environment.value("PYTHONFAULTHANDLER"), "1");
}

TEST_F(EngineLaunchTest, TheEnvironmentMatchesTheDeviceAndTheMemoryMode)
{
    // An inherited allocator setting makes the difference visible between replacing and keeping
    // it. Efficiency and balanced replace it on CUDA, with thresholds 0.6 and 0.8. Performance
    // keeps it, and so does the CPU row even in efficiency mode, so the memory mode has no effect
    // on it there.
    host.environment.insert("PYTORCH_CUDA_ALLOC_CONF", "expandable_segments:True");
    const struct {
        const char* name;
        ComputeDevice device;
        core::MemoryMode mode;
        EngineKind kind;
        const char* allocator;     // PYTORCH_CUDA_ALLOC_CONF
        // A null pointer means that the variable must be absent, and "" that it must be present
        // and empty. The two differ for CUDA: an absent variable leaves the GPUs visible, an empty
        // one hides them.
        const char* visibleDevices; // CUDA_VISIBLE_DEVICES
    } cases[] = {
        {"CUDA, efficiency", ComputeDevice::cuda, core::MemoryMode::efficiency, EngineKind::trellis2MLX,
         "garbage_collection_threshold:0.6", nullptr},
        {"CUDA, balanced, another engine", ComputeDevice::cuda, core::MemoryMode::balanced, EngineKind::lato2,
         "garbage_collection_threshold:0.8", nullptr},
        {"CUDA, performance keeps the application's value", ComputeDevice::cuda, core::MemoryMode::performance,
         EngineKind::sf3d, "expandable_segments:True", nullptr},
        {"CPU hides every GPU", ComputeDevice::cpu, core::MemoryMode::efficiency, EngineKind::trellis2MLX,
         "expandable_segments:True", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.device = c.device;
        context.memoryMode = c.mode;
        const QProcessEnvironment environment = environmentOf(request(c.kind), TrellisEngine::mlx);
        EXPECT_EQ(environment.value("SCULPTORY_DEVICE"), toRaw(c.device));
        EXPECT_EQ(environment.value("PYTORCH_CUDA_ALLOC_CONF"), c.allocator);
        if (c.visibleDevices) {
            // The value of a missing variable also reads as empty, so its presence is checked
            // separately before the value.
            EXPECT_TRUE(environment.contains("CUDA_VISIBLE_DEVICES"));
            EXPECT_EQ(environment.value("CUDA_VISIBLE_DEVICES"), c.visibleDevices);
        } else {
            EXPECT_FALSE(environment.contains("CUDA_VISIBLE_DEVICES"));
        }
        // Nothing of Apple's GPU back ends reaches a runner.
        for (const QString& name : environment.keys())
            EXPECT_FALSE(name.contains("MPS") || name.contains("MLX")) << name.toStdString();
    }
}

// The detection takes the root folder to look under, so a temporary tree stands for "/" and the
// result does not depend on the machine that runs the test. The steps pass through four states:
// nothing, the device node, node and driver, and the driver alone. Just the third gives CUDA.
TEST(ComputeDevice, CudaNeedsTheNvidiaDriverAndAGpu)
{
    TempDir root;
    EXPECT_EQ(detectComputeDevice(root.path()), ComputeDevice::cpu);
    root.writeFile("dev/nvidia0", "");
    EXPECT_EQ(detectComputeDevice(root.path()), ComputeDevice::cpu) << "a device node without the driver";
    root.writeFile("proc/driver/nvidia/version", "NVRM version: NVIDIA UNIX x86_64 Kernel Module  550.54.14");
    EXPECT_EQ(detectComputeDevice(root.path()), ComputeDevice::cuda);
    QFile::remove(root.filePath("dev/nvidia0"));
    EXPECT_EQ(detectComputeDevice(root.path()), ComputeDevice::cpu) << "the driver without a GPU";
    EXPECT_EQ(displayName(ComputeDevice::cuda), "CUDA");
    EXPECT_EQ(displayName(ComputeDevice::cpu), "CPU");
}

// The installed layout (<prefix>/bin beside <prefix>/share) wins over the build tree's
// (share beside the program), as for the previewer's page.
TEST(RunnerScriptsFolder, IsFoundWhereTheInstallOrTheBuildPutsIt)
{
    TempDir root;
    const QString program = root.makeDir("prefix/bin");
    // The path is cleaned as text, before the folder exists: "prefix/bin/../share" becomes
    // "prefix/share". Without this step the comparison would depend on how the path is spelled.
    const QString installed = QDir::cleanPath(program + "/../share/sculptory/engines");
    const QString built = program + "/share/sculptory/engines";
    EXPECT_EQ(RunnerHost::scriptsFolderBeside(program), installed) << "neither: the installed place, for its message";
    // The build tree's copy is created first, so that it can be seen to win while it is the only
    // one. Once the installed copy exists as well, the result has to switch to that one.
    root.writeFile("prefix/bin/share/sculptory/engines/sculptory_runner/__init__.py", "");
    EXPECT_EQ(RunnerHost::scriptsFolderBeside(program), built);
    root.writeFile("prefix/share/sculptory/engines/sculptory_runner/__init__.py", "");
    EXPECT_EQ(RunnerHost::scriptsFolderBeside(program), installed);
}

TEST_F(EngineLaunchTest, AddsEachEnginesOwnEnvironment)
{
    const QString python = pythonInterpreter();
    const QString clip = root.filePath("Workspace/Models/spar3d-alpha-clip");
    // Two checkout variables come from the application's environment, while the other repositories
    // stay unset and are expected as empty text. The lato2 row has one of each kind.
    host.environment.insert("SCULPTORY_SF3D_REPO", "/dev/sf3d");
    host.environment.insert("SCULPTORY_LATO2_SS_REPO", "/dev/lato2-ss");
    const QMap<QString, QString> offline{{"HF_HUB_OFFLINE", "1"}, {"TRANSFORMERS_OFFLINE", "1"}};
    // The first map is taken by value, so the shared offline entries stay unchanged from row to
    // row.
    const auto with = [](QMap<QString, QString> entries, const QMap<QString, QString>& more) {
        entries.insert(more);
        return entries;
    };
    // The engine variables of all rows together. Going through the whole list for each engine
    // shows both that its own variables are set and that those of another engine do not leak into
    // it.
    const QStringList ownVariables{"SCULPTORY_TRIPOSR_REPO", "SCULPTORY_HUNYUAN_REPO", "SCULPTORY_HUNYUAN_PYTHON",
                                   "SCULPTORY_SF3D_REPO", "SCULPTORY_SF3D_PYTHON", "SCULPTORY_TRIPOSG_REPO",
                                   "SCULPTORY_SPAR3D_REPO", "ALPHA_CLIP_PATH", "HF_HUB_OFFLINE", "TRANSFORMERS_OFFLINE",
                                   "SCULPTORY_STEP1X_REPO", "SCULPTORY_HI3DGEN_REPO", "SCULPTORY_STABLE3DGEN",
                                   "SCULPTORY_PIXAL3D_REPO", "SCULPTORY_PIXAL3D_PKG",
                                   "SPARSE_BACKEND", "ATTN_BACKEND", "SCULPTORY_LATO2_REPO", "SCULPTORY_LATO2_SS_REPO"};

    const struct {
        EngineKind kind;
        QMap<QString, QString> entries;
    } cases[] = {
        {EngineKind::trellis2MLX, {}},
        {EngineKind::sam3DObjects, {}},
        {EngineKind::tripoSR, {{"SCULPTORY_TRIPOSR_REPO", ""}}},
        {EngineKind::triposG, {{"SCULPTORY_TRIPOSG_REPO", ""}}},
        {EngineKind::hunyuan3D, {{"SCULPTORY_HUNYUAN_REPO", ""}, {"SCULPTORY_HUNYUAN_PYTHON", python}}},
        {EngineKind::sf3d, {{"SCULPTORY_SF3D_REPO", "/dev/sf3d"}, {"SCULPTORY_SF3D_PYTHON", python}}},
        {EngineKind::spar3d, {{"SCULPTORY_SPAR3D_REPO", ""}, {"ALPHA_CLIP_PATH", clip}}},
        {EngineKind::step1X, with(offline, {{"SCULPTORY_STEP1X_REPO", ""}})},
        {EngineKind::hi3DGen, with(offline, {{"SCULPTORY_HI3DGEN_REPO", ""}, {"SCULPTORY_STABLE3DGEN", ""}})},
        {EngineKind::pixal3D, with(offline, {{"SCULPTORY_PIXAL3D_REPO", ""},
                                             {"SCULPTORY_PIXAL3D_PKG", ""}})},
        {EngineKind::lato2, with(offline, {{"SPARSE_BACKEND", "pytorch"},
                                           {"ATTN_BACKEND", "sdpa"},
                                           {"SCULPTORY_LATO2_REPO", ""},
                                           {"SCULPTORY_LATO2_SS_REPO", "/dev/lato2-ss"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(engineRunnerProfile(c.kind).script.toStdString());
        const QProcessEnvironment environment = environmentOf(request(c.kind));
        // A failed plan gives an empty environment, on which the checks for absent variables would
        // pass. Stopping here keeps such a failure from going unnoticed.
        ASSERT_FALSE(environment.isEmpty());
        for (const QString& name : ownVariables) {
            if (c.entries.contains(name)) {
                EXPECT_EQ(environment.value(name), c.entries.value(name)) << name.toStdString();
            } else if (!host.environment.contains(name)) {
                EXPECT_FALSE(environment.contains(name)) << name.toStdString();
            }
        }
    }

    // Step1X-3D keeps the hub's downloads inside its model folder when it has one.
    core::GenerationRequest step1X = request(EngineKind::step1X);
    step1X.modelFolder = "/models/step1x";
    EXPECT_EQ(environmentOf(step1X).value("HF_HOME"), "/models/step1x/hfcache");
}

TEST_F(EngineLaunchTest, ChoosesTheInterpreterFromOverridesPacksAndCheckouts)
{
    // The fixture's override has to go, or it would hide the interpreter that is later expected
    // from Hunyuan3D's checkout.
    host.environment.remove("SCULPTORY_HUNYUAN_PYTHON");
    const QString pack = pythonInterpreter();
    const QString overrideSR = executable("dev/triposr-python");
    host.environment.insert("SCULPTORY_TRIPOSR_PYTHON", overrideSR);
    // The override beats the installed pack, and for its own engine only: TripoSG still gets the
    // pack's interpreter.
    EXPECT_EQ(plan(request(EngineKind::tripoSR)).launch->program, overrideSR);
    EXPECT_EQ(plan(request(EngineKind::triposG)).launch->program, pack);

    // A checkout variable also picks the interpreter inside that checkout when no pack is
    // installed; Step1X-3D keeps its environment in ".venv-spike".
    host.packPython = [](const QString&) { return std::nullopt; };
    const QString sf3dCheckout = root.filePath("dev/sf3d");
    const QString sf3dPython = executable("dev/sf3d/.venv/bin/python3");
    const QString step1XPython = executable("dev/step1x/.venv-spike/bin/python3");
    const QString hunyuanPython = executable("dev/hunyuan/.venv/bin/python3");
    host.environment.insert("SCULPTORY_SF3D_REPO", sf3dCheckout);
    host.environment.insert("SCULPTORY_STEP1X_REPO", root.filePath("dev/step1x"));
    host.environment.insert("SCULPTORY_HUNYUAN_REPO", root.filePath("dev/hunyuan"));
    EXPECT_EQ(plan(request(EngineKind::sf3d)).launch->program, sf3dPython);
    // Stable Fast 3D also receives the chosen interpreter in a variable, which has to name the
    // same file as the program that is started.
    EXPECT_EQ(plan(request(EngineKind::sf3d)).launch->environment.value("SCULPTORY_SF3D_PYTHON"), sf3dPython);
    EXPECT_EQ(plan(request(EngineKind::step1X)).launch->program, step1XPython);
    EXPECT_EQ(plan(request(EngineKind::hunyuan3D)).launch->program, hunyuanPython);

    // TRELLIS.2 without its pack uses the workspace's own environment.
    const QString trellisPython = executable("Workspace/PythonEnvs/trellis/bin/python3");
    EXPECT_EQ(plan(request(EngineKind::trellis2MLX)).launch->program, trellisPython);
}

TEST_F(EngineLaunchTest, ExplainsAMissingScriptOrInterpreter)
{
    // With no packs and no override for Hunyuan3D, no engine in the table finds an interpreter.
    // The scripts are still there, so the first loop sees the second kind of message.
    host.packPython = [](const QString&) { return std::nullopt; };
    host.environment.remove("SCULPTORY_HUNYUAN_PYTHON");
    const struct {
        EngineKind kind;
        const char* notBundled;
        const char* notSetUp;
    } cases[] = {
        {EngineKind::trellis2MLX, "TRELLIS.2 wrapper script not bundled.",
         "The 3D engine isn't installed yet. Install it in Settings, or complete the dev setup."},
        {EngineKind::tripoSR, "TripoSR runner not bundled.", "The TripoSR engine isn't set up on this computer yet."},
        {EngineKind::hunyuan3D, "Hunyuan3D runner not bundled.", "The Hunyuan3D engine isn't set up on this computer yet."},
        {EngineKind::sf3d, "Stable Fast 3D runner not bundled.",
         "The Stable Fast 3D engine isn't set up on this computer yet."},
        {EngineKind::triposG, "TripoSG runner not bundled.", "The TripoSG engine isn't set up on this computer yet."},
        {EngineKind::sam3DObjects, "SAM 3D Objects runner not bundled.",
         "The SAM 3D Objects engine isn't set up on this computer yet."},
        {EngineKind::spar3d, "Stable Point-Aware 3D runner not bundled.",
         "The Stable Point-Aware 3D engine isn't set up on this computer yet."},
        {EngineKind::step1X, "Step1X-3D runner not bundled.", "The Step1X-3D engine isn't set up on this computer yet."},
        {EngineKind::hi3DGen, "Hi3DGen runner not bundled.", "The Hi3DGen engine isn't set up on this computer yet."},
        {EngineKind::pixal3D, "Pixal3D runner not bundled.", "The Pixal3D engine isn't set up on this computer yet."},
        {EngineKind::lato2, "ZOVI.2 runner not bundled.", "The ZOVI.2 engine isn't set up on this computer yet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notBundled);
        EXPECT_EQ(plan(request(c.kind)).failure, QString::fromUtf8(c.notSetUp));
    }

    // An override that is not an executable file does not count; a checkout variable that
    // names no checkout never points at "/.venv".
    host.environment.insert("SCULPTORY_SF3D_PYTHON", root.writeFile("not-executable", "x"));
    host.environment.insert("SCULPTORY_SF3D_REPO", "");
    EXPECT_EQ(plan(request(EngineKind::sf3d)).failure, "The Stable Fast 3D engine isn't set up on this computer yet.");

    // The script is looked up first.
    QDir(scripts.folder()).removeRecursively();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notBundled);
        const EngineLaunchPlan planned = plan(request(c.kind));
        EXPECT_FALSE(planned.launch.has_value());
        EXPECT_EQ(planned.failure, QString::fromUtf8(c.notBundled));
    }
}

TEST_F(EngineLaunchTest, EveryEngineReceivesItsCommandLineAndEnvironment)
{
    TrellisGenerationBackend backend(TrellisEngine::mlx, host);
    for (EngineKind kind : core::kAllEngineKinds) {
        SCOPED_TRACE(engineRunnerProfile(kind).script.toStdString());
        core::GenerationRequest r = request(kind);
        // The space in the name shows that each argument reaches the process as one item; a
        // command line split at spaces would report one item more.
        r.viewImages = {"/v/a b.png"};
        // The expected launch is planned from the same request, context, host and variant as the
        // backend's. The contents are settled by the tests above; here the question is whether
        // they arrive unchanged.
        const EngineLaunch expected = *plan(r).launch;

        StreamRecorder recorder(backend.generate(r, context));
        ASSERT_TRUE(recorder.waitForEnd());
        // The script's report is expected as the single log message, a JSON object with "argv" and
        // "env". If the run went wrong, the recorded errors are printed with the failure.
        ASSERT_EQ(recorder.logMessages().size(), 1) << recorder.errorMessages().join('\n').toStdString();
        const QJsonObject report = QJsonDocument::fromJson(recorder.logMessages().front().toUtf8()).object();

        QStringList argv;
        for (const QJsonValue& argument : report.value("argv").toArray())
            argv << argument.toString();
        EXPECT_EQ(argv, expected.arguments.mid(1));
        const QJsonObject environment = report.value("env").toObject();
        // The loop goes over the planned names, so variables that the process has beyond the plan
        // do not cause a failure.
        for (const QString& name : expected.environment.keys())
            EXPECT_EQ(environment.value(name).toString(), expected.environment.value(name)) << name.toStdString();
    }
}

} // namespace

namespace {

TEST(RunnerHost, TheApplicationsHostNamesTheTextureWeightsCacheFolderOfTheCatalogue)
{
    // The application's own host, unlike the prepared one in the fixture. The scripts folder
    // depends on where the test program lies, so its end is compared instead of the full path, and
    // the cache folder is checked by its prefix alone.
    const RunnerHost host = RunnerHost::system();
    ASSERT_TRUE(host.mvAdapterCacheFolder.has_value());
    EXPECT_TRUE(host.mvAdapterCacheFolder->startsWith(QLatin1String("models--")));
    EXPECT_TRUE(host.scriptsFolder.endsWith(QLatin1String("/share/sculptory/engines")));
}

} // namespace
