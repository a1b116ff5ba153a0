// The pack self-test: the pack's own Python imports what its engine needs.

#include "engines/EngineInstaller.h"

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

} // namespace

QString EngineInstaller::selfTestProgram(const QStringList& capabilities)
{
    const QString importLine = capabilities.contains(QStringLiteral("torch_core"))
        ? QStringLiteral("import torch, numpy, trimesh")
        : QStringLiteral("import mlx.core, numpy, trimesh");
    const bool geometry = capabilities.contains(QStringLiteral("geometry_only"))
        || capabilities.contains(QStringLiteral("geometry_high")) || capabilities.contains(QStringLiteral("proj_geometry"));
    const bool geometryOnly = capabilities.contains(QStringLiteral("geometry_only"));
    auto flag = [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); };

    const QStringList lines{
        QStringLiteral("import sys, inspect"),
        QStringLiteral("try:"),
        QStringLiteral("    ") + importLine,
        QStringLiteral("    ok = True"),
        QStringLiteral("    if ") + flag(geometry) + u':',
        QStringLiteral("        import xatlas"),
        QStringLiteral("        import o_voxel.postprocess as _pp"),
        QStringLiteral("        if ") + flag(geometryOnly) + u':',
        QStringLiteral("            ok = ok and ('geometry_only' in inspect.signature(_pp.to_glb).parameters)"),
        QStringLiteral("            from trellis2.pipelines.trellis2_image_to_3d import Trellis2ImageTo3DPipeline as _P"),
        QStringLiteral("            ok = ok and ('geometry_only' in inspect.signature(_P.run).parameters)"),
        QStringLiteral("    sys.exit(0 if ok else 3)"),
        QStringLiteral("except Exception as exc:"),
        QStringLiteral("    sys.stderr.write(repr(exc)); sys.exit(4)"),
    };
    return lines.join(u'\n');
}

std::optional<QString> EngineInstaller::selfTestPack(const QString& pythonPath, const QStringList& capabilities,
                                                     std::chrono::milliseconds timeout,
                                                     const storage::CancelToken& cancel)
{
    const QFileInfo python(pythonPath);
    if (!python.isFile() || !python.isExecutable())
        return QStringLiteral("engine python not found or not executable");

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HF_HUB_OFFLINE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TRANSFORMERS_OFFLINE"), QStringLiteral("1"));
    probe.setProcessEnvironment(environment);
    // Nothing reads the probe's standard output, so it must not fill a pipe and stall the
    // probe; standard error is collected by QProcess as it arrives.
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.start(pythonPath, {QStringLiteral("-c"), selfTestProgram(capabilities)});
    if (!probe.waitForStarted())
        return QStringLiteral("could not launch engine python: ") + probe.errorString();

    const QDeadlineTimer deadline(timeout);
    while (!probe.waitForFinished(kCancelPollMs)) {
        if (probe.state() == QProcess::NotRunning)
            break;
        if (cancel.isCancelled() || deadline.hasExpired()) {
            probe.kill();
            probe.waitForFinished();
            if (cancel.isCancelled())
                return QStringLiteral("the check was stopped");
            return QStringLiteral("the check did not finish within %1 seconds")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
        }
    }
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return std::nullopt;

    QStringDecoder decoder(QStringDecoder::Utf8);
    QString errorText = decoder.decode(probe.readAllStandardError());
    if (decoder.hasError())
        errorText.clear();
    errorText = errorText.trimmed().right(kReportedErrorCharacters);
    QString answer = QStringLiteral("exit ") + QString::number(probe.exitCode());
    if (!errorText.isEmpty())
        answer += QStringLiteral(": ") + errorText;
    return answer;
}

void EngineInstaller::checkInstalledPack(std::function<void(std::optional<QString>)> done)
{
    const std::optional<QString> python = installedPackPython();
    if (!python) {
        if (done)
            done(std::nullopt);
        return;
    }
    const QString versionFolder = QFileInfo(QFileInfo(*python).path()).path();
    const QString packFolder = QFileInfo(versionFolder).path();
    QStringList capabilities;
    if (const std::optional<QString> newest = newestPackPython(packFolder)) {
        if (const std::optional<PackStamp> stamp = PackStamp::read(QFileInfo(QFileInfo(*newest).path()).path()))
            capabilities = stamp->capabilities;
    }
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [watcher, done = std::move(done)]() {
        watcher->deleteLater();
        if (done)
            done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([python = *python, versionFolder, capabilities]() {
        stripAppleDoubles(versionFolder);
        return selfTestPack(python, capabilities);
    }));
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
