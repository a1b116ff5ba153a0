// Generations through the application model with each real runner script: the script runs
// on the system's Python, exactly as the engine runner starts it from a pack, against a
// stub of its engine's upstream code (runners/tests/stubs) that makes a small real mesh.

#include "AppModelTestSupport.h"

#include "engines/RunnerHost.h"
#include "engines/TrellisGenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/QueuedRequest.h"
#include "support/TestPaths.h"

#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>

#include <functional>

using namespace sculptory;

namespace {

// Root of the stub modules. Each case takes its own subfolder from here, besides the "common" one
// that the cases share.
const QString kStubs = sculptory::testing::sourcePath(QStringLiteral("runners/tests/stubs"));

// The parent folders are made first, because opening a file for writing does not create them.
// ASSERT_TRUE returns from this helper alone, so a failed open marks the test as failed while the
// caller goes on.
void touch(const QString& path, const QByteArray& content = "stub weights")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// TripoSR's weights as its loader reads them: a YAML config with every field of its model's
// config, and a checkpoint in torch.save's format (a zip archive).
void tripoSRWeights(const QString& folder)
{
    QByteArray config;
    for (const char* field : {"cond_image_size", "image_tokenizer_cls", "image_tokenizer", "tokenizer_cls", "tokenizer",
                              "backbone_cls", "backbone", "post_processor_cls", "post_processor", "decoder_cls",
                              "decoder", "renderer_cls", "renderer"})
        config += QByteArray(field) + ": stub\n";
    touch(folder + "/config.yaml", config);
    // The length counts the four bytes of the zip signature and the 13 characters after them. The
    // space also ends the \x04 escape, which would otherwise take in a hex digit that followed.
    touch(folder + "/model.ckpt", QByteArray("PK\x03\x04 stub weights", 17));
}

// A cached model-hub repository as the hub's client lays it out.
void hubSnapshot(const QString& hub, const QString& repoID, const QStringList& files)
{
    // replace() changes a string in place, so it works on a copy of repoID. For example,
    // "stabilityai/stable-fast-3d" gives the folder "models--stabilityai--stable-fast-3d".
    const QString folder = hub + QStringLiteral("/models--") + QString(repoID).replace(u'/', QStringLiteral("--"));
    QDir().mkpath(folder + QStringLiteral("/refs"));
    QFile ref(folder + QStringLiteral("/refs/main"));
    ASSERT_TRUE(ref.open(QIODevice::WriteOnly));
    // refs/main names the snapshot that the branch stands for. The text must equal the folder name
    // under snapshots/ below, or the lookup from "main" would lead to a folder that does not
    // exist.
    ref.write("0123abcd");
    for (const QString& file : files)
        touch(folder + QStringLiteral("/snapshots/0123abcd/") + file);
}

// One engine's row in the test table. The generatorID and kind go together into the request's
// engine choice, stub is the folder under kStubs, and name becomes the last part of the test's
// name.
struct RunnerCase {
    const char* name;
    const char* generatorID;
    core::EngineKind kind;
    const char* stub;
    // Lays out the engine's weights: (models folder, model-hub cache).
    std::function<void(const QString&, const QString&)> install;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunnerCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RunnerCase& c, std::ostream* out) { *out << c.name; }

// Each install function writes just the files its engine's case needs, with stub content, and
// leaves the parameter it does not use unnamed. The case's stub folder has to offer the Python
// modules that the script imports.
const RunnerCase kCases[] = {
    {"TripoSR", "stability-triposr", core::EngineKind::tripoSR, "triposr",
     [](const QString& models, const QString&) { tripoSRWeights(models + "/TripoSR"); }},
    {"StableFast3D", "stability-sf3d", core::EngineKind::sf3d, "sf3d",
     [](const QString&, const QString& hub) {
         hubSnapshot(hub, "stabilityai/stable-fast-3d", {"config.yaml", "model.safetensors"});
     }},
    {"StablePointAware3D", "stability-spar3d", core::EngineKind::spar3d, "spar3d",
     [](const QString& models, const QString&) {
         touch(models + "/SPAR3D/config.yaml");
         touch(models + "/SPAR3D/model.safetensors");
         touch(models + "/spar3d-alpha-clip/ViT-L-14-336px.pt");
     }},
    {"TripoSG", "vast-triposg", core::EngineKind::triposG, "triposg",
     [](const QString& models, const QString&) { touch(models + "/TripoSG/model_index.json"); }},
    {"Hunyuan3D", "tencent-hunyuan3d-2", core::EngineKind::hunyuan3D, "hunyuan",
     [](const QString& models, const QString&) {
         touch(models + "/Hunyuan3D/hunyuan3d-dit-v2-1/config.yaml");
         touch(models + "/Hunyuan3D/hunyuan3d-dit-v2-1/model.fp16.ckpt");
     }},
    {"Step1X3D", "stepfun-step1x-3d", core::EngineKind::step1X, "step1x",
     [](const QString& models, const QString&) {
         touch(models + "/Step1X/Step1X-3D-Geometry-1300m/model_index.json");
     }},
    {"Hi3DGen", "stable-x-hi3dgen", core::EngineKind::hi3DGen, "hi3dgen",
     [](const QString& models, const QString&) {
         touch(models + "/Hi3DGen/trellis-normal-v0-1/pipeline.json");
         touch(models + "/Hi3DGen/yoso-normal-v1-8-1/model_index.json");
     }},
    {"Pixal3D", "tencentarc-pixal3d", core::EngineKind::pixal3D, "pixal3d",
     [](const QString& models, const QString&) {
         touch(models + "/Pixal3D/pipeline.json");
         // This repository goes into a hub cache inside the engine's own models folder, not into
         // the shared cache that arrives as the second parameter.
         hubSnapshot(models + "/Pixal3D/hfcache/hub", "Ruicheng/moge-2-vitl", {"model.pt"});
     }},
    {"SAM3DObjects", "meta-sam-3d-objects", core::EngineKind::sam3DObjects, "sam3d",
     [](const QString& models, const QString&) { touch(models + "/SAM3D/checkpoints/pipeline.yaml"); }},
    {"TRELLIS2", "microsoft-trellis2-4b", core::EngineKind::trellis2MLX, "trellis2",
     [](const QString&, const QString& hub) { hubSnapshot(hub, "microsoft/TRELLIS.2-4B", {"pipeline.json"}); }},
};

// A cut-out photo: a teal disc on transparency.
QImage cutOutPhoto()
{
    QImage photo(96, 96, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before painting. The format has an
    // alpha channel, which keeps the background transparent.
    photo.fill(Qt::transparent);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 140, 150));
    painter.setPen(Qt::NoPen);
    // The disc spans 18 to 78 in both directions, which leaves a margin of 18 pixels on each side
    // of the 96-pixel image.
    painter.drawEllipse(QRectF(18, 18, 60, 60));
    return photo;
}

// Returns the non-empty lines of a file, or an empty list if it cannot be opened. A missing file
// therefore shows up in the caller's checks on the content, not here.
QStringList lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

class RunnerScriptsTest : public sculptory::testing::AppModelTest, public ::testing::WithParamInterface<RunnerCase> {
protected:
    // Builds the host that describes scripts, interpreter and device, hands it to two backends and
    // keeps the model in the fixture. The returned reference is valid as long as the fixture's
    // model is not replaced.
    app::AppModel& makeRunningModel(const RunnerCase& engine)
    {
        engines::RunnerHost host;
        host.scriptsFolder = sculptory::testing::buildPath(QStringLiteral("share/sculptory/engines"));
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        // PATH and LANG are the two variables copied from the system's environment here; the
        // others below are set to fixed or test-owned values.
        for (const char* name : {"PATH", "LANG"})
            host.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
        host.environment.insert("HOME", home);
        // Python searches these folders from left to right, so a module in "common" wins over one
        // of the same name in the engine's stub folder. For TripoSR the value is the stubs'
        // "common" and then "triposr".
        host.environment.insert("PYTHONPATH", kStubs + "/common:" + kStubs + "/" + engine.stub);
        // Keeps Python from writing __pycache__ folders into the source tree, where the stubs are.
        host.environment.insert("PYTHONDONTWRITEBYTECODE", "1");
        // The stub of PyTorch sees a CUDA card, so the engines that need one run too.
        host.environment.insert("STUB_TORCH_CUDA", "1");
        // Hunyuan3D has no pack: a developer points it at an interpreter and a checkout.
        host.environment.insert("SCULPTORY_HUNYUAN_PYTHON", "/usr/bin/python3");
        host.environment.insert("SCULPTORY_HUNYUAN_REPO", kStubs + "/hunyuan");
        host.device = engines::ComputeDevice::cuda;
        host.physicalMemoryGB = 64;
        host.defaults = &defaults;
        // Whatever pack is asked for, the answer is the system's Python, so no pack has to be
        // installed.
        host.packPython = [](const QString&) { return std::optional<QString>(QStringLiteral("/usr/bin/python3")); };

        app::AppModel::Options options = baseOptions();
        options.backends = {std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mlx, host),
                            std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mps, host)};
        model = std::make_unique<app::AppModel>(std::move(options));
        return *model;
    }
};

// The weights are laid out before the model is made and the request enqueued. The test then waits
// twice, first for the engine run and then for post-processing, before it looks at the files in
// the job folder.
TEST_P(RunnerScriptsTest, AGenerationWithTheRealRunnerEndsInTheLibraryWithItsModelAndPreview)
{
    const RunnerCase& engine = GetParam();
    configureWorkspace();
    engine.install(workspace + "/Models", workspace + "/HFCache/hub");
    app::AppModel& app = makeRunningModel(engine);

    generation::QueuedRequest request;
    request.name = "Teal disc";
    request.sourceImagePath = "/photos/disc.png";
    request.sourceImage = generation::makeSharedImage(cutOutPhoto());
    request.preparedImage = generation::makeSharedImage(cutOutPhoto());
    // A fixed seed keeps the request the same from run to run.
    request.seedMode = core::SeedMode::fixed(77);
    request.engine = generation::EngineChoice{QString::fromLatin1(engine.generatorID), engine.kind, {}};
    const core::Status started = app.coordinator().enqueue(std::move(request));
    ASSERT_TRUE(started.ok()) << started.error().message().toStdString();
    // qWaitFor keeps the event loop running while it waits, so events queued for this thread are
    // still handled. The limit is two minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.coordinator().phase().isGenerating(); }, 120000));
    ASSERT_TRUE(app.coordinator().currentJob());
    // The id is copied so that the job can be looked up in the history from here on.
    const QString jobID = app.coordinator().currentJob()->id;

    // Post-processing converts the GLB to USDZ and renders the preview, then writes them back.
    std::optional<core::GenerationJob> job;
    // A job that ended in another status than completed stops the wait at once, and the check
    // below then reports its error and log. Otherwise a failure would use up the full three
    // minutes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            job = app.history().job(jobID);
            return job && (job->status != core::JobStatus::completed || (job->usdzPath && job->previewImagePath));
        },
        180000));
    app.coordinator().waitForFileWork();
    ASSERT_EQ(job->status, core::JobStatus::completed)
        << job->errorMessage.value_or(QString()).toStdString() << "\n"
        << lines(job->jobFolderPath + "/logs.txt").join(u'\n').toStdString();
    EXPECT_EQ(job->generatorID, QString::fromLatin1(engine.generatorID));
    EXPECT_EQ(job->glbPath, job->jobFolderPath + "/output.glb");
    EXPECT_TRUE(QFileInfo(*job->glbPath).size() > 0);
    EXPECT_EQ(job->usdzPath, job->jobFolderPath + "/output.usdz");
    EXPECT_TRUE(QFileInfo(*job->usdzPath).size() > 0);
    EXPECT_TRUE(QFileInfo(*job->previewImagePath).isFile());
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(job->meshStats);
    EXPECT_EQ(job->meshStats->triangles, 4) << "the stub's tetrahedron";

    // events.jsonl holds what the script printed, in its order.
    QStringList types;
    // Each line has to be accepted by the application's own event parser and also carry a "type"
    // as plain JSON; at() throws if the key is missing, which fails the test.
    for (const QString& line : lines(job->jobFolderPath + "/events.jsonl")) {
        const auto event = core::GenerationProgressEvent::fromJsonLine(line);
        ASSERT_TRUE(event) << line.toStdString();
        types << QString::fromUtf8(nlohmann::json::parse(line.toStdString()).at("type").get<std::string>());
    }
    // Six is the sum of the checks below: job_started, three stage_started, one artifact and
    // job_finished. Being fatal, it also keeps front() and back() from being called on an empty
    // list.
    ASSERT_GE(types.size(), 6);
    EXPECT_EQ(types.front(), "job_started");
    EXPECT_EQ(types.back(), "job_finished");
    EXPECT_EQ(types.count("artifact"), 1);
    EXPECT_GE(types.count("stage_started"), 3);
    const QString log = lines(job->jobFolderPath + "/logs.txt").join(u'\n');
    EXPECT_TRUE(log.contains("→ Validating input")) << log.toStdString();
    EXPECT_TRUE(log.contains("→ Exporting model")) << log.toStdString();
    EXPECT_TRUE(log.contains("Artifact glb: output.glb")) << log.toStdString();
    EXPECT_FALSE(log.contains("ERROR")) << log.toStdString();
}

// GoogleTest allows only letters, digits and underscores in these names and requires them to be
// unique, so a new row's name must follow that. The first case ends in "/TripoSR".
INSTANTIATE_TEST_SUITE_P(EachEngine, RunnerScriptsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RunnerCase>& info) { return std::string(info.param.name); });

} // namespace
