/*
 * Builds what the generation tests share: an event loop wait, small pictures and GLB files, a look
 * at process states, and a rig that joins real services to a fake engine script. The rig's
 * constructor lays out folders and services under one temporary root, and makeCoordinator then
 * ties them into a coordinator. The fake engine is told through its environment where to leave its
 * process ids, which enginePids reads back. The coordinator gets plain pointers into the rig, so
 * the rig must outlive it and stay in place.
 */
#include "generation/GenerationTestSupport.h"

#include "core/AtomicFile.h"
#include "core/GenerationJob.h"
#include "engines/TrellisGenerationBackend.h"
#include "export/TurntableBakery.h"
#include "export/USDZConverter.h"
#include "support/TestPaths.h"

#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <csignal>

namespace sculptory::gentest {

// Prefers the system path over whatever PATH finds first; the result is empty when neither exists.
// The rig uses it both to start the engine and to recognise its processes, so both must get the
// same answer.
QString pythonInterpreter()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The condition is tested before the deadline, so it is tried at least once even with 0 seconds,
// and a condition that became true during the last pass still counts.
bool waitUntil(const std::function<bool()>& condition, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Queued callbacks and signals of this thread are delivered here; a plain sleep would keep
        // a condition that depends on them from ever becoming true. The short sleep after it
        // avoids a busy loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QImage testPhoto(int size, int seed)
{
    QImage image(size, size, QImage::Format_RGB32);
    // Seed 1 gives hue 47 and seed 8 gives 376 % 360 = 16. As 47 and 360 share no factor, seeds 0
    // to 359 all get different hues.
    image.fill(QColor::fromHsv((seed * 47) % 360, 200, 220));
    QPainter painter(&image);
    painter.fillRect(size / 4, size / 4, size / 2, size / 2, Qt::black);
    return image;
}

// Puts the binary part together first, describes it in JSON, then wraps both as GLB chunks. The
// order matters because the JSON holds offsets and lengths that are known only once the bytes are
// in place.
QByteArray makeGlb(int triangles, std::optional<int> textureSide)
{
    // Every index is 0, so the triangles have no area. The counts are right, which suits readers
    // of the structure, but there is no shape to draw.
    QByteArray bin(triangles * 3 * 2, '\0'); // 16-bit indices
    bin.append(QByteArray(3 * 12, '\0'));    // three positions
    // GLB chunks must end on a 4-byte boundary. One triangle gives 6 + 36 = 42 bytes, padded to
    // 44; the views keep their unpadded lengths.
    while (bin.size() % 4)
        bin.append('\0');
    const qsizetype positionsOffset = triangles * 3 * 2;
    nlohmann::json document = {
        {"asset", {{"version", "2.0"}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5123}, {"count", triangles * 3}, {"type", "SCALAR"}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", triangles * 3 * 2}},
          {{"buffer", 0}, {"byteOffset", positionsOffset}, {"byteLength", 36}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 1}}}, {"indices", 0}}}}}}},
    };
    if (textureSide) {
        // The height is never above the width for sides of 1 or more, so textureSide is the
        // longest side: 64 gives a 64 by 33 picture.
        QImage texture(*textureSide, *textureSide / 2 + 1, QImage::Format_RGB32);
        texture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        texture.save(&buffer, "PNG");
        // Taken after the earlier padding and before the PNG is appended, so the picture starts on
        // a 4-byte boundary.
        const qsizetype offset = bin.size();
        bin.append(png);
        while (bin.size() % 4)
            bin.append('\0');
        document["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", png.size()}});
        // The image points to view 2 because the indices and positions are views 0 and 1 and the
        // PNG's view was just added after them.
        document["images"] = {{{"bufferView", 2}, {"mimeType", "image/png"}}};
        document["textures"] = {{{"source", 0}}};
    }
    // Set last, since an embedded texture makes the buffer longer.
    document["buffers"] = {{{"byteLength", bin.size()}}};
    QByteArray json = QByteArray::fromStdString(document.dump());
    // Padded with spaces, not zeros, because trailing spaces are still valid JSON.
    while (json.size() % 4)
        json.append(' ');
    auto u32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    // The total counts the 12-byte header, two 8-byte chunk headers and both padded parts. With
    // 400 bytes of JSON and 44 of data it is 12 + 8 + 400 + 8 + 44 = 472.
    QByteArray glb = "glTF" + u32(2) + u32(quint32(12 + 8 + json.size() + 8 + bin.size()));
    glb += u32(quint32(json.size())) + u32(0x4E4F534A) + json;
    glb += u32(quint32(bin.size())) + u32(0x004E4942) + bin;
    return glb;
}

// Gives 0 when the stat file cannot be opened or has no state field, which processGone takes as
// gone.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // search runs from the end. In "12 (a) b) S 1" the last parenthesis is followed by a space and
    // then the state S.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

// A zombie has stopped running and only waits for its parent to collect it, so it counts as gone.
bool processGone(pid_t pid)
{
    const char state = processState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

// Keeps a reference to the folder, not a copy, so the TempDir must outlive the rig. No coordinator
// exists until makeCoordinator is called.
GenerationRig::GenerationRig(const TempDir& root_, QMap<QString, QString> engineEnvironment)
    : root(root_), defaults(root_.filePath(QStringLiteral("defaults.json")))
{
    settings = std::make_unique<core::AppSettings>(defaults, QStringLiteral("microsoft-trellis2-4b"));
    settings->setSelectedBackendID(QStringLiteral("trellis2-mlx"));
    settings->setSelectedGeneratorID(QStringLiteral("microsoft-trellis2-4b"));

    storage::ExternalWorkspaceManager::Options options;
    options.defaults = &defaults;
    core::WorkspacePathPolicy::Environment environment;
    environment.homePath = root.filePath(QStringLiteral("home"));
    options.pathPolicy = core::WorkspacePathPolicy(environment);
    options.watchMounts = false;
    workspace = std::make_unique<storage::ExternalWorkspaceManager>(root.filePath(QStringLiteral("data")), options);
    // The folder is made before the configuration names it. With mount watching off, the state is
    // then refreshed by hand.
    root.makeDir(QStringLiteral("Workspace/Jobs"));
    workspace->setConfig(core::WorkspaceConfig(root.filePath(QStringLiteral("Workspace"))));
    workspace->refreshMountState();

    history = std::make_unique<generation::GenerationHistoryStore>(root.filePath(QStringLiteral("data")));
    processes = std::make_unique<engines::EngineProcessController>();
    packHold = std::make_unique<engines::EnginePackHold>();

    scriptsFolder = root.makeDir(QStringLiteral("scripts"));
    // QFile::copy does not overwrite, so a second rig on the same root keeps the script already
    // there.
    QFile::copy(sculptory::testing::fixturePath(QStringLiteral("generation/fake_engine.py")),
                QDir(scriptsFolder).filePath(QStringLiteral("dididaveve_generate.py")));
    pidsFolder = root.makeDir(QStringLiteral("pids"));
    // Inserted after the caller's values, so it replaces a FAKE_PIDS_DIR given by a test;
    // enginePids depends on this folder.
    engineEnvironment.insert(QStringLiteral("FAKE_PIDS_DIR"), pidsFolder);
    m_engineEnvironment = engineEnvironment;
}

// The coordinator holds plain pointers to the other services, so it goes first, then the history,
// while the rest still exist.
GenerationRig::~GenerationRig()
{
    coordinator.reset();
    history.reset();
}

QString GenerationRig::workspacePath() const { return root.filePath(QStringLiteral("Workspace")); }
QString GenerationRig::jobsPath() const { return root.filePath(QStringLiteral("Workspace/Jobs")); }

// Reads extraBackends and the stored environment at the time of the call, so tests must fill
// extraBackends beforehand.
void GenerationRig::makeCoordinator(std::optional<generation::PostProcessing> postProcessing)
{
    engines::RunnerHost host;
    host.scriptsFolder = scriptsFolder;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // The engine environment starts from these three variables instead of the whole test
    // environment. One that is unset is passed as an empty value.
    for (const char* name : {"PATH", "HOME", "LANG"})
        host.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
    // Added last, so a test can override even PATH.
    for (auto it = m_engineEnvironment.cbegin(); it != m_engineEnvironment.cend(); ++it)
        host.environment.insert(it.key(), it.value());
    host.physicalMemoryGB = 64;
    host.defaults = &defaults;
    host.packPython = [](const QString&) { return std::optional(pythonInterpreter()); };

    generation::GenerationCoordinator::Services services;
    services.workspace = workspace.get();
    services.history = history.get();
    services.settings = settings.get();
    services.defaults = &defaults;
    services.processes = processes.get();
    services.packHold = packHold.get();
    services.backends.push_back(std::make_shared<engines::TrellisGenerationBackend>(
        engines::TrellisGenerationBackend::Engine::mlx, host, processes.get()));
    services.backends.push_back(std::make_shared<engines::TrellisGenerationBackend>(
        engines::TrellisGenerationBackend::Engine::mps, host, processes.get()));
    for (const auto& backend : extraBackends)
        services.backends.push_back(backend);
    auto criteria = std::make_shared<engines::OrphanCriteria>();
    criteria->interpreters = {pythonInterpreter()};
    services.orphanCriteria = criteria;
    // Reads the member on each call, so a test can change freeBytes after the coordinator is made.
    services.workspaceFreeBytes = [this] { return std::optional<std::int64_t>(freeBytes); };
    // Without an argument the quick steps are used, not the standard ones.
    services.postProcessing = postProcessing.value_or(quickPostProcessing());
    coordinator = std::make_unique<generation::GenerationCoordinator>(std::move(services));
}

// A missing file gives an empty list, so a test can poll this until the engine has written its
// ids.
QList<pid_t> GenerationRig::enginePids(const QString& jobID) const
{
    QList<pid_t> pids;
    QFile file(QDir(pidsFolder).filePath(jobID + QStringLiteral(".pids")));
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray& part : file.readAll().split(' '))
        pids << pid_t(part.toInt());
    return pids;
}

// The seed picks both the photo's colour and the fixed generation seed: 3 gives hue 141 and seed
// 1003. The path is just text here, as the picture itself is passed in memory.
generation::QueuedRequest GenerationRig::request(const QString& name, int seed) const
{
    generation::QueuedRequest request;
    request.name = name;
    request.sourceImagePath = QStringLiteral("/photos/") + name + QStringLiteral(".jpg");
    request.sourceImage = generation::makeSharedImage(testPhoto(64, seed));
    request.seedMode = core::SeedMode::fixed(std::uint32_t(1000 + seed));
    return request;
}

// Starts from the standard steps and replaces two, so the others still run as they normally do.
generation::PostProcessing quickPostProcessing()
{
    generation::PostProcessing steps = generation::PostProcessing::standard();
    steps.bakeTurntable = [](const QString& modelPath, const QString& folder, int frames) {
        if (!QFileInfo::exists(modelPath))
            return false;
        for (int i = 0; i < frames; ++i) {
            QImage frame(48, 48, QImage::Format_ARGB32);
            // Steps of 18 degrees give 20 different hues, from 0 to 342, so frames can be told
            // apart.
            frame.fill(QColor::fromHsv(i * 18, 180, 200));
            frame.save(QDir(folder).filePath(exporting::TurntableBakery::frameFileName(i)), "PNG");
        }
        return true;
    };
    // Ignores the preset and strength, so each combination gives the same path inside the job's
    // folder. The file holds a few placeholder bytes, not a model that could be opened.
    steps.optimize = [](const core::GenerationJob& job, mesh::OptimizePreset, mesh::OptimizeStrength,
                        const QDateTime&) -> core::Result<std::optional<QString>> {
        const QString path = QDir(job.jobFolderPath).filePath(QStringLiteral("optimized/web_app/model.usdz"));
        core::AtomicFile::write(path, "usdz");
        return std::optional<QString>(path);
    };
    return steps;
}

} // namespace sculptory::gentest
