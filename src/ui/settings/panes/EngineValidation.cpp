/*
 * Splits the readiness check in two: `gather` reads the application's state into plain values, and
 * `run` works from those values alone, which lets it block a thread other than the GUI's. A
 * missing runner or Python, a failed launch, a timeout and a failed import each end `run` early
 * with their own text. A clean exit leads to `readyReport`, which joins the probe's CUDA answer to
 * the weights flag gathered beforehand.
 */
#include "ui/settings/panes/EngineValidation.h"

#include "app/AppModel.h"
#include "core/GenerationEnums.h"
#include "engines/EngineInstaller.h"
#include "engines/RunnerHost.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "ui/settings/engines/EngineCatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace sculptory::ui::settings::EngineValidation {

namespace {

// One invalid sequence discards the whole text instead of leaving replacement characters, so bad
// standard output reads as no GPU marker and bad standard error as an empty tail.
QString strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error too; a stateful decoder
    // would hold it back and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text.trimmed();
}

} // namespace

Inputs gather(const app::AppModel& model)
{
    Inputs inputs;
    for (const storage::ModelManifest& row : generators(model)) {
        // The first row of this engine kind decides the flag and ends the loop; with no such row
        // it stays false.
        if (row.engineKind != core::EngineKind::lato2)
            continue;
        inputs.weightsInstalled = model.modelDownloads().state(row).kind() == storage::ModelInstallState::Kind::installed
            || storage::ModelDownloadManager::devEngineAvailable(row);
        break;
    }
    // A variable set to an empty value still wins over the pack, and the empty path then makes
    // `run` report a missing pack.
    if (qEnvironmentVariableIsSet(kPythonOverride)) {
        inputs.pythonPath = qEnvironmentVariable(kPythonOverride);
    } else {
        // No fixed developer interpreter: without a pack the report says it is missing.
        inputs.pythonPath = engines::EngineInstaller::newestPackPython(
                                engines::EngineInstaller::enginesDirectory(QString::fromLatin1(kPackName)))
                                .value_or(QString());
    }
    inputs.runnerBundled = QFileInfo::exists(QDir(engines::RunnerHost::defaultScriptsFolder()).filePath(kRunnerScript));
    return inputs;
}

// Walks back from the end one grapheme at a time, so the cut never splits a combined character.
// With 500 graphemes the text starts at the 201st; with 20 the finder returns -1 after the
// twentieth step and all 20 are kept.
QString errorTail(const QByteArray& bytes)
{
    const QString text = strictUtf8(bytes);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    qsizetype kept = 0;
    qsizetype start = text.size();
    while (kept < kErrorTailLength) {
        const qsizetype previous = graphemes.toPreviousBoundary();
        if (previous < 0)
            break;
        start = previous;
        ++kept;
    }
    return text.mid(start);
}

// The headline needs both flags, while the lines below report each on its own: a usable GPU
// without weights gives "not ready yet" and "CUDA available."
QString readyReport(bool gpuUsable, bool weightsInstalled)
{
    return QStringList{gpuUsable && weightsInstalled ? QStringLiteral("ZOVI.2 looks ready on this computer.")
                                                     : QStringLiteral("ZOVI.2 is not ready yet."),
                       QStringLiteral("Pack Python OK (torch, numpy, trimesh import)."),
                       gpuUsable ? QStringLiteral("CUDA available.")
                                 : QStringLiteral("CUDA not available; ZOVI.2 needs an NVIDIA GPU."),
                       weightsInstalled ? QStringLiteral("Weights present in Models, LATO2.")
                                        : QStringLiteral("Weights not installed. Install ZOVI.2 in Settings, Engines.")}
        .join(u'\n');
}

QString run(const Inputs& inputs, std::chrono::milliseconds timeLimit)
{
    if (!inputs.runnerBundled)
        return QStringLiteral("ZOVI.2 runner is not bundled in this build.");
    const QFileInfo python(inputs.pythonPath);
    if (inputs.pythonPath.isEmpty() || !python.isFile() || !python.isExecutable())
        return QStringLiteral("Engine pack not installed. Install ZOVI.2 in Settings, Engines, then validate again.");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offline variables keep the Hugging Face libraries from going to the network during the
    // probe.
    environment.insert(QStringLiteral("HF_HUB_OFFLINE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TRANSFORMERS_OFFLINE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("SPARSE_BACKEND"), QStringLiteral("pytorch"));
    environment.insert(QStringLiteral("ATTN_BACKEND"), QStringLiteral("sdpa"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start(inputs.pythonPath, {QStringLiteral("-c"), QString::fromLatin1(kProbe)});
    if (!child.waitForStarted())
        return QStringLiteral("Could not launch the engine Python: ") + child.errorString();

    // Both pipes are read as data arrives (QProcess drains each into its own buffer), so a
    // child that fills one pipe while we wait on the other cannot stall.
    QByteArray out;
    QByteArray err;
    const auto deadline = QDeadlineTimer(timeLimit);
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // The wait watches standard output only, so it is cut into slices of at most 200 ms to
        // collect standard error regularly. With 50 ms left before the deadline it waits no more
        // than 50.
        child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        out += child.readAllStandardOutput();
        err += child.readAllStandardError();
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        // `kill` does not wait for the child to end; this gives it up to five seconds to go before
        // the report is returned.
        child.waitForFinished(5000);
        return QStringLiteral("Engine Python did not answer within %1 seconds and was stopped.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count());
    }
    // Collects what arrived between the last read in the loop and the child's exit, which can
    // include the end of an error message.
    out += child.readAllStandardOutput();
    err += child.readAllStandardError();
    // The exit status is tested first because the exit code means nothing after a crash.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("Engine Python import failed:\n") + errorTail(err);
    // A substring test tolerates other output printed during the imports. The marker must keep
    // matching what `kProbe` prints: "cuda False" or no such line counts as no usable GPU.
    const bool gpuUsable = strictUtf8(out).contains(QLatin1String(kGpuMarker));
    return readyReport(gpuUsable, inputs.weightsInstalled);
}

} // namespace sculptory::ui::settings::EngineValidation
