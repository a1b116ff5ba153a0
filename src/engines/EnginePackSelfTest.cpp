// The pack self-test: the pack's own Python imports what its engine needs.

#include "engines/EngineInstaller.h"

#include "engines/detail/PackFiles.h"

#include "core/AtomicFile.h"
#include "core/JsonFields.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::engines {

namespace {

// How much of the probe's standard error a failure reports.
constexpr qsizetype kReportedErrorCharacters = 300;
// How often a running probe looks at its cancel flag.
constexpr int kCancelPollMs = 100;

// How one run of the pack's Python ended.
struct ProbeRun {
    std::optional<QString> failedToRun; // it could not start, was stopped or timed out
    int exitCode = 0;
    QString errorText; // standard error, trimmed, its last characters only
};

ProbeRun runPackPython(const QString& pythonPath, const QStringList& arguments, std::chrono::milliseconds timeout,
                       const storage::CancelToken& cancel)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The pack must stand on its own: nothing of a developer's checkouts or module path.
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("SCULPTORY_")) || name == QLatin1String("PYTHONPATH")
            || name == QLatin1String("PYTHONHOME"))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("HF_HUB_OFFLINE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TRANSFORMERS_OFFLINE"), QStringLiteral("1"));
    probe.setProcessEnvironment(environment);
    // Nothing reads the probe's standard output, so it must not fill a pipe and stall the
    // probe; standard error is collected by QProcess as it arrives.
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(pythonPath, arguments);
    if (!probe.waitForStarted())
        return {QStringLiteral("could not launch engine python: ") + probe.errorString(), 0, {}};

    const QDeadlineTimer deadline(timeout);
    while (!probe.waitForFinished(kCancelPollMs)) {
        if (probe.state() == QProcess::NotRunning)
            break;
        if (cancel.isCancelled() || deadline.hasExpired()) {
            probe.kill();
            probe.waitForFinished();
            if (cancel.isCancelled())
                return {QStringLiteral("the check was stopped"), 0, {}};
            return {QStringLiteral("the check did not finish within %1 seconds")
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()),
                    0, {}};
        }
    }
    ProbeRun run;
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return run;
    QStringDecoder decoder(QStringDecoder::Utf8);
    run.errorText = decoder.decode(probe.readAllStandardError());
    if (decoder.hasError())
        run.errorText.clear();
    run.errorText = run.errorText.trimmed().right(kReportedErrorCharacters);
    if (probe.exitStatus() != QProcess::NormalExit)
        run.exitCode = probe.exitCode() == 0 ? 1 : probe.exitCode();
    return run;
}

// Python text of a tuple of module names (each checked to be a plain dotted name).
QString pythonTuple(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << u'\'' + name + u'\'';
    return u'(' + quoted.join(QStringLiteral(", ")) + (quoted.size() == 1 ? QStringLiteral(",)") : QStringLiteral(")"));
}

} // namespace

QString EngineInstaller::selfTestProgram(const QStringList& capabilities, const QStringList& engineModules)
{
    // Every Linux pack runs on PyTorch (MLX exists only on Apple hardware); a CUDA build must
    // also reach the GPU, or its engine would fail at the first run.
    const bool cuda = capabilities.contains(QLatin1String(kCudaCapability));
    const bool geometry = capabilities.contains(QStringLiteral("geometry_only"))
        || capabilities.contains(QStringLiteral("geometry_high")) || capabilities.contains(QStringLiteral("proj_geometry"));
    const bool geometryOnly = capabilities.contains(QStringLiteral("geometry_only"));
    auto flag = [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); };

    QStringList lines{
        QStringLiteral("import sys, inspect"),
        QStringLiteral("try:"),
        QStringLiteral("    import torch, numpy, trimesh"),
        QStringLiteral("    if ") + flag(cuda) + QStringLiteral(" and not torch.cuda.is_available():"),
        QStringLiteral("        sys.stderr.write('CUDA is not available: the NVIDIA driver or GPU is missing'); "
                       "sys.exit(5)"),
    };
    // The engine's own code: a pack with the packages but without the engine is no engine.
    if (!engineModules.isEmpty()) {
        lines << QStringLiteral("    import importlib")
              << QStringLiteral("    for _name in ") + pythonTuple(engineModules) + u':'
              << QStringLiteral("        importlib.import_module(_name)");
    }
    lines << QStringLiteral("    ok = True") << QStringLiteral("    if ") + flag(geometry) + u':'
          << QStringLiteral("        import xatlas") << QStringLiteral("        import o_voxel.postprocess as _pp")
          << QStringLiteral("        if ") + flag(geometryOnly) + u':'
          << QStringLiteral("            ok = ok and ('geometry_only' in inspect.signature(_pp.to_glb).parameters)")
          << QStringLiteral(
                 "            from trellis2.pipelines.trellis2_image_to_3d import Trellis2ImageTo3DPipeline as _P")
          << QStringLiteral("            ok = ok and ('geometry_only' in inspect.signature(_P.run).parameters)")
          << QStringLiteral("    sys.exit(0 if ok else 3)") << QStringLiteral("except Exception as exc:")
          << QStringLiteral("    sys.stderr.write(repr(exc)); sys.exit(4)");
    return lines.join(u'\n');
}

std::optional<QString> EngineInstaller::selfTestPack(const QString& pythonPath, const QStringList& capabilities,
                                                     std::chrono::milliseconds timeout,
                                                     const storage::CancelToken& cancel)
{
    const QFileInfo python(pythonPath);
    if (!python.isFile() || !python.isExecutable())
        return QStringLiteral("engine python not found or not executable");

    // The pack's stamp names the engine's modules and its runner; a pack without a readable
    // stamp is tested on the capabilities given alone.
    const QString packRoot = QFileInfo(python.path()).path();
    const std::optional<PackStamp> stamp = PackStamp::read(packRoot);
    const QStringList modules = stamp ? stamp->engineModules : QStringList();

    const ProbeRun probe =
        runPackPython(pythonPath, {QStringLiteral("-c"), selfTestProgram(capabilities, modules)}, timeout, cancel);
    if (probe.failedToRun)
        return probe.failedToRun;
    if (probe.exitCode != 0) {
        QString answer = QStringLiteral("exit ") + QString::number(probe.exitCode);
        if (!probe.errorText.isEmpty())
            answer += QStringLiteral(": ") + probe.errorText;
        return answer;
    }

    // The runner's own check: the engine's pipeline loads the way a run loads it.
    if (!stamp || stamp->runner.isEmpty())
        return std::nullopt;
    const QString runner = QDir(packRoot).filePath(QStringLiteral("engine/runners/") + stamp->runner);
    if (!QFileInfo(runner).isFile())
        return QStringLiteral("the pack lacks its runner script (engine/runners/%1)").arg(stamp->runner);
    const ProbeRun check = runPackPython(pythonPath, {runner, QStringLiteral("--check")}, timeout, cancel);
    if (check.failedToRun)
        return check.failedToRun;
    if (check.exitCode == 0)
        return std::nullopt;
    // The runner names the failure in one sentence: its last line.
    const QString sentence = check.errorText.section(u'\n', -1).trimmed();
    return sentence.isEmpty() ? QStringLiteral("%1 --check: exit %2").arg(stamp->runner).arg(check.exitCode) : sentence;
}

void EngineInstaller::checkInstalledPack(std::function<void(std::optional<QString>)> done)
{
    const std::optional<QString> python = installedPackPython();
    if (!python || m_packCheck.kind == EnginePackCheck::Kind::checking) {
        if (done)
            done(std::nullopt);
        return;
    }
    const QString versionFolder = QFileInfo(QFileInfo(*python).path()).path();
    const QString packFolder = QFileInfo(versionFolder).path();
    const QString version = QFileInfo(versionFolder).fileName();
    QStringList capabilities;
    if (const std::optional<QString> newest = newestPackPython(packFolder)) {
        if (const std::optional<PackStamp> stamp = PackStamp::read(QFileInfo(QFileInfo(*newest).path()).path()))
            capabilities = stamp->capabilities;
    }
    setPackCheck(EnginePackCheck::checking());
    const storage::CancelToken cancel = m_cancel;
    m_checkWork = detail::runOffThread<std::optional<QString>>(
        this,
        [python = *python, versionFolder, packFolder, version, capabilities, cancel]() {
            stripAppleDoubles(versionFolder);
            std::optional<QString> failure = selfTestPack(python, capabilities, kSelfTestTimeout, cancel);
            // A check the installer stopped (it is going away) says nothing about the pack.
            if (!cancel.isCancelled())
                writeCheckRecord(packFolder, version,
                                 failure ? EnginePackCheck::failed(*failure) : EnginePackCheck::passed());
            return failure;
        },
        [this, done = std::move(done)](std::optional<QString> failure) {
            m_packCheck = EnginePackCheck::unchecked(); // let the refresh read the answer
            refreshState();
            if (done)
                done(failure);
        });
}

void EngineInstaller::checkPackIfUnchecked()
{
    if (m_busy || m_packCheck.kind != EnginePackCheck::Kind::unchecked || !installedVersion())
        return;
    checkInstalledPack({});
}

namespace {

constexpr const char* kCheckRecordName = ".selftest.json";
// The probe that gave an answer. Revision 2 also imports the engine's own modules and runs its
// runner's check; a pass of an earlier probe proves neither, so that pack is checked again.
// A failure stays a failure whichever probe found it.
constexpr int kProbeRevision = 2;

} // namespace

std::optional<EnginePackCheck> EngineInstaller::readCheckRecord(const QString& packFolder, const QString& version)
{
    QFile file(QDir(packFolder).filePath(QString::fromLatin1(kCheckRecordName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object() || json.value("version", "") != version.toStdString())
        return std::nullopt;
    const auto passed = json.find("passed");
    if (passed == json.end() || !passed->is_boolean())
        return std::nullopt;
    if (passed->get<bool>()) {
        const auto probe = json.find("probe");
        if (probe == json.end() || !probe->is_number_integer() || probe->get<int>() < kProbeRevision)
            return std::nullopt;
        return EnginePackCheck::passed();
    }
    return EnginePackCheck::failed(core::fromStd(json.value("detail", "")));
}

void EngineInstaller::writeCheckRecord(const QString& packFolder, const QString& version, const EnginePackCheck& check)
{
    const nlohmann::json json{{"version", version.toStdString()},
                              {"passed", check.kind == EnginePackCheck::Kind::passed},
                              {"detail", check.detail.toStdString()},
                              {"probe", kProbeRevision},
                              {"checkedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
    // A record that cannot be written only means the pack is checked again next time.
    core::AtomicFile::write(QDir(packFolder).filePath(QString::fromLatin1(kCheckRecordName)),
                            QByteArray::fromStdString(json.dump(2)));
}

void EngineInstaller::stripAppleDoubles(const QString& folder)
{
    // Resource-fork shadows and folder settings that archives made on a Mac can carry.
    // Links are not followed, so nothing outside the folder is ever touched.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList folders;
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        const QString name = entry.fileName();
        if (!name.startsWith(QStringLiteral("._")) && name != QStringLiteral(".DS_Store"))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            folders.append(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    // Like the files, such folders go only when they are empty.
    for (auto folderPath = folders.crbegin(); folderPath != folders.crend(); ++folderPath)
        QDir().rmdir(*folderPath);
}

} // namespace sculptory::engines
