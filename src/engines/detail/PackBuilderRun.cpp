#include "engines/detail/PackBuilderRun.h"

#include "core/JsonFields.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace sculptory::engines::detail {

namespace {

// How often the wait for output looks at the cancel flag.
constexpr int kPollMs = 100;
// A progress line longer than this is not one the builder wrote.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// How much of the builder's standard error an unexplained failure reports.
constexpr qsizetype kReportedErrorCharacters = 400;

void signalGroup(qint64 pid, int signal)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), signal);
}

// Ends the builder and everything it started (pip, compilers): SIGTERM, then SIGKILL.
void stopGroup(QProcess& process)
{
    const qint64 pid = process.processId();
    signalGroup(pid, SIGTERM);
    if (!process.waitForFinished(kBuilderStopGraceMs)) {
        signalGroup(pid, SIGKILL);
        process.waitForFinished(-1);
    }
}

struct LineHandler {
    const std::function<void(double, const QString&)>& progress;
    PackBuilderResult result;
    std::optional<QString> reportedError;

    void handle(const QByteArray& line)
    {
        const nlohmann::json event = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
        if (!event.is_object())
            return;
        const std::string type = event.value("type", "");
        if (type == "progress") {
            const auto fraction = event.find("fraction");
            if (fraction != event.end() && fraction->is_number() && progress)
                progress(std::clamp(fraction->get<double>(), 0.0, 1.0), core::fromStd(event.value("message", "")));
        } else if (type == "finished") {
            result.archive = core::fromStd(event.value("archive", ""));
            result.sha256 = core::fromStd(event.value("sha256", ""));
        } else if (type == "error") {
            reportedError = core::fromStd(event.value("message", ""));
        }
    }
};

} // namespace

PackBuilderResult runPackBuilder(const EnginePackLocalBuild& plan, const PackBuilderFolders& folders,
                                 const storage::CancelToken& cancel,
                                 const std::function<void(double, const QString&)>& progress)
{
    QProcess builder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    builder.setProcessEnvironment(environment);
    builder.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that stopping it also stops pip and the compilers it runs.
    builder.setChildProcessModifier([] { ::setpgid(0, 0); });
    builder.start(plan.python, {plan.builderScript, QStringLiteral("build"), QStringLiteral("--lock"), plan.lockFile,
                                QStringLiteral("--runners"), plan.runnersFolder, QStringLiteral("--out"), folders.out,
                                QStringLiteral("--work"), folders.work, QStringLiteral("--cache"), folders.cache,
                                QStringLiteral("--no-compress"), QStringLiteral("--progress"), QStringLiteral("json")});
    if (!builder.waitForStarted())
        return {EnginePackError::buildFailed(QStringLiteral("the pack builder could not start (") + builder.errorString()
                                             + u')'),
                {}, {}};

    LineHandler handler{progress, {}, std::nullopt};
    QByteArray pending;
    QByteArray errorTail;
    const auto drain = [&] {
        pending += builder.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            handler.handle(pending.left(end));
            pending.remove(0, end + 1);
        }
        if (pending.size() > kMaxLineBytes)
            pending.clear();
        errorTail = (errorTail + builder.readAllStandardError()).right(8 * kReportedErrorCharacters);
    };
    while (builder.state() != QProcess::NotRunning) {
        if (cancel.isCancelled()) {
            stopGroup(builder);
            return {EnginePackError::cancelled(), {}, {}};
        }
        builder.waitForReadyRead(kPollMs);
        drain();
    }
    drain();
    if (!pending.isEmpty())
        handler.handle(pending);

    if (builder.exitStatus() == QProcess::NormalExit && builder.exitCode() == 0 && !handler.result.archive.isEmpty())
        return handler.result;
    if (handler.reportedError && !handler.reportedError->isEmpty())
        return {EnginePackError::buildFailed(*handler.reportedError), {}, {}};
    QString detail = QString::fromUtf8(errorTail).trimmed().right(kReportedErrorCharacters);
    if (detail.isEmpty())
        detail = builder.exitStatus() == QProcess::CrashExit ? QStringLiteral("the pack builder stopped unexpectedly")
                                                             : QStringLiteral("the pack builder ended with exit %1")
                                                                   .arg(builder.exitCode());
    return {EnginePackError::buildFailed(detail), {}, {}};
}

} // namespace sculptory::engines::detail
