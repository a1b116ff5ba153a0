/*
 * Runs the Python pack builder as a child process and turns its output into progress calls and one
 * result. runPackBuilder() composes the command line and runPackTool() carries it out, blocking
 * its thread until the tool has ended or was cancelled. While the tool runs, a record file names
 * its process; endRecordedBuilder() uses such a record to end a builder that outlived the program
 * that started it. Stopping addresses the whole process group, so the builder's children go with
 * it.
 */
#include "engines/detail/PackBuilderRun.h"

#include "core/AtomicFile.h"
#include "core/ChildProcessSetup.h"
#include "core/JsonFields.h"
#include "core/ProcessTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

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

// The builder runs below this guard, which leads the process group: SIGTERM (a Stop, or the
// death of this program) makes it kill the whole group, pip and the compilers included, which
// would otherwise go on without a parent. The guard's own status is the builder's.
const QString kGroupGuard = QStringLiteral("trap 'kill -KILL 0' TERM; \"$@\" & wait $!");

void signalGroup(pid_t group, int signal)
{
    // To kill(), group 0 means the caller's own group, and QProcess gives 0 as the id of a process
    // that is not running. Without the test a late stop would hit this program.
    if (group > 0)
        ::kill(-group, signal);
}

// Ends the builder and everything it started: SIGTERM, then SIGKILL.
void stopGroup(QProcess& process)
{
    // Taken before waiting, because the id reads as 0 once the process has finished.
    const auto group = static_cast<pid_t>(process.processId());
    signalGroup(group, SIGTERM);
    if (!process.waitForFinished(kBuilderStopGraceMs)) {
        signalGroup(group, SIGKILL);
        // Waits without limit, since SIGKILL cannot be refused and the exit must be collected
        // before the caller cleans up.
        process.waitForFinished(-1);
    }
}

// Whether `process` still runs as the same process, or any process of its group does.
bool groupAlive(const core::ProcessIdentity& leader)
{
    const core::ProcessTable table = core::ProcessTable::read();
    if (const std::optional<core::ProcessInfo> info = table.find(leader.pid);
        info && info->startTime == leader.startTime && !info->hasExited())
        return true;
    // The leader can be gone while its children live on in its group. A process older than the
    // leader cannot be its child: with a leader start time of 5000, a member from 5200 counts and
    // one from 4900 does not.
    for (pid_t member : table.groupMembers(leader.pid)) {
        const std::optional<core::ProcessInfo> info = table.find(member);
        if (info && !info->hasExited() && info->startTime >= leader.startTime)
            return true;
    }
    return false;
}

bool waitForGroupEnd(const core::ProcessIdentity& leader, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    // Polls the process table because a recorded builder need not be a child of this program, so
    // there may be no exit to wait for. The group is looked at before the deadline, so even a wait
    // of 0 gets one look.
    while (groupAlive(leader)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

void writeRecord(const QString& recordFile, const core::ProcessIdentity& builder)
{
    // Without a start time the record could not tell the builder from a later process with the
    // same id, so none is written.
    if (recordFile.isEmpty() || builder.startTime == 0)
        return;
    const nlohmann::json record{{"pid", builder.pid}, {"startTime", builder.startTime}};
    core::AtomicFile::write(recordFile, QByteArray::fromStdString(record.dump()));
}

// "[ 42%] Fetching torch": the plain progress line of a step run without "--progress json".
const QRegularExpression kPlainProgress(QStringLiteral("^\\[\\s*(\\d{1,3})%\\]\\s*(.*)$"));

// Interprets the output line by line. Results and error texts are only stored here; runPackTool()
// decides from the exit status which of them counts.
struct LineHandler {
    const PackToolProgress& progress;
    PackBuilderResult result;
    bool finished = false;
    std::optional<QString> reportedError;

    void handle(const QByteArray& line)
    {
        // Parsing without exceptions yields a discarded value for bad input, which is no object
        // and so falls through to the plain form. There "[ 42%] Fetching torch" reports 0.42 with
        // "Fetching torch", "[150%]" is clamped to 1.0, and other text is dropped.
        const nlohmann::json event = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
        if (!event.is_object()) {
            const QRegularExpressionMatch plain = kPlainProgress.match(QString::fromUtf8(line).trimmed());
            if (plain.hasMatch() && progress)
                progress(std::clamp(plain.captured(1).toInt() / 100.0, 0.0, 1.0), plain.captured(2));
            return;
        }
        const std::string type = event.value("type", "");
        if (type == "progress") {
            const auto fraction = event.find("fraction");
            if (fraction != event.end() && fraction->is_number() && progress)
                progress(std::clamp(fraction->get<double>(), 0.0, 1.0), core::fromStd(event.value("message", "")));
        } else if (type == "finished") {
            finished = true;
            result.archive = core::fromStd(event.value("archive", ""));
            result.sha256 = core::fromStd(event.value("sha256", ""));
        } else if (type == "error") {
            reportedError = core::fromStd(event.value("message", ""));
        }
    }
};

} // namespace

PackBuilderResult runPackTool(const QString& python, const QStringList& arguments, const QString& recordFile,
                              const QString& scratchFolder, const storage::CancelToken& cancel,
                              const PackToolProgress& progress)
{
    // Declared before the process and therefore destroyed after it, on every return path, so the
    // folder is removed only once the process object is gone.
    struct ScratchRemoval {
        const QString& folder;
        ~ScratchRemoval()
        {
            if (!folder.isEmpty())
                QDir(folder).removeRecursively();
        }
    } scratchRemoval{scratchFolder};
    QProcess builder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Python buffers output to a pipe in blocks, which would hold progress lines back.
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    // Temporary files of the builder and its children land in the scratch folder and vanish with
    // it. If the folder can't be made, the inherited setting stays.
    if (!scratchFolder.isEmpty() && QDir().mkpath(scratchFolder))
        environment.insert(QStringLiteral("TMPDIR"), scratchFolder);
    builder.setProcessEnvironment(environment);
    // The guard leads a process group of its own and gets SIGTERM when this program dies.
    core::prepareChildProcess(builder, core::ChildPriority::normal, SIGTERM);
    // The word after the script becomes $0, so "$@" starts at the Python program, and arguments
    // need no quoting. The guard runs the builder in the background because a shell delays a trap
    // until a foreground command ends, while "wait" is interrupted at once.
    builder.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), kGroupGuard, QStringLiteral("sh"), python} + arguments);
    // Catches only a shell that can't start. A missing Python shows up later as exit 127, with the
    // shell's message on standard error.
    if (!builder.waitForStarted())
        return {EnginePackError::buildFailed(QStringLiteral("the pack builder could not start (") + builder.errorString()
                                             + u')'),
                {}, {}};
    // The recorded id is the guard's, which is also the group's id, so the record is enough to
    // signal the whole group later.
    writeRecord(recordFile, core::startedProcessIdentity(builder));
    struct RecordRemoval {
        const QString& file;
        ~RecordRemoval()
        {
            if (!file.isEmpty())
                QFile::remove(file);
        }
    } recordRemoval{recordFile};

    LineHandler handler{progress, {}, false, std::nullopt};
    QByteArray pending;
    QByteArray errorTail;
    const auto drain = [&] {
        pending += builder.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            handler.handle(pending.left(end));
            pending.remove(0, end + 1);
        }
        // Bounds the memory an output without line feeds can take.
        if (pending.size() > kMaxLineBytes)
            pending.clear();
        // Keeps 3200 bytes, enough for 400 characters at UTF-8's longest, four bytes each, with
        // room for white space trimmed later.
        errorTail = (errorTail + builder.readAllStandardError()).right(8 * kReportedErrorCharacters);
    };
    while (builder.state() != QProcess::NotRunning) {
        if (cancel.isCancelled()) {
            stopGroup(builder);
            return {EnginePackError::cancelled(), {}, {}};
        }
        // The outcome doesn't matter: data, a timeout and an exit all lead to a drain and a new
        // look at the state. A silent builder thus still notices a cancel within about 100 ms.
        builder.waitForReadyRead(kPollMs);
        drain();
    }
    // Takes output that arrived with the exit; a last line without a line feed is then handled
    // too.
    drain();
    if (!pending.isEmpty())
        handler.handle(pending);

    // The exit status has the last word: a "finished" event followed by a failing exit is still a
    // failure. The explanation is sought in the builder's own error event, then the end of
    // standard error, then the exit status.
    if (builder.exitStatus() == QProcess::NormalExit && builder.exitCode() == 0)
        return handler.result;
    if (handler.reportedError && !handler.reportedError->isEmpty())
        return {EnginePackError::buildFailed(*handler.reportedError), {}, {}};
    QString detail = QString::fromUtf8(errorTail).trimmed().right(kReportedErrorCharacters);
    if (detail.startsWith(QLatin1String("error: ")))
        detail.remove(0, 7);
    // A crash here is the guard's own. A builder killed by a signal usually arrives as the shell's
    // 128 plus the signal number, such as 137 for SIGKILL.
    if (detail.isEmpty())
        detail = builder.exitStatus() == QProcess::CrashExit ? QStringLiteral("the pack builder stopped unexpectedly")
                                                             : QStringLiteral("the pack builder ended with exit %1")
                                                                   .arg(builder.exitCode());
    return {EnginePackError::buildFailed(detail), {}, {}};
}

PackBuilderResult runPackBuilder(const EnginePackLocalBuild& plan, const PackBuilderFolders& folders,
                                 const storage::CancelToken& cancel, const PackToolProgress& progress)
{
    PackBuilderResult result =
        runPackTool(plan.python,
                    {plan.builderScript, QStringLiteral("build"), QStringLiteral("--lock"), plan.lockFile,
                     QStringLiteral("--runners"), plan.runnersFolder, QStringLiteral("--out"), folders.out,
                     QStringLiteral("--work"), folders.work, QStringLiteral("--cache"), folders.cache,
                     QStringLiteral("--no-compress"), QStringLiteral("--progress"), QStringLiteral("json")},
                    folders.record, folders.scratch, cancel, progress);
    // A clean exit alone is not enough, because the caller needs the archive's path.
    if (!result.error && result.archive.isEmpty())
        result.error = EnginePackError::buildFailed(QStringLiteral("the pack builder named no archive"));
    return result;
}

bool endRecordedBuilder(const QString& recordFile, int graceMs)
{
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(4096);
    file.close();
    const nlohmann::json record = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    core::ProcessIdentity builder;
    // A damaged record leaves the id at 0, so no process is signalled and only the file is
    // removed. Negative numbers are not unsigned and fail here too.
    if (record.is_object() && record.contains("pid") && record["pid"].is_number_unsigned()
        && record.contains("startTime") && record["startTime"].is_number_unsigned()) {
        // Limited before narrowing: 4294967297 would otherwise wrap to process 1.
        builder.pid = static_cast<pid_t>(std::min<quint64>(record["pid"].get<quint64>(), quint64(INT32_MAX)));
        builder.startTime = record["startTime"].get<quint64>();
    }
    // Only the same process, still leading its group: an id the kernel gave to another
    // process since is left alone.
    const std::optional<core::ProcessInfo> now = builder.pid > 0 ? core::readProcessInfo(builder.pid) : std::nullopt;
    const bool running = now && now->startTime == builder.startTime && now->groupId == builder.pid
                         && !now->hasExited() && builder.pid != ::getpid();
    if (running) {
        signalGroup(builder.pid, SIGTERM);
        // Waits for the group, not just its leader, and at most twice the grace time in total. The
        // record goes in either case.
        if (!waitForGroupEnd(builder, graceMs)) {
            signalGroup(builder.pid, SIGKILL);
            waitForGroupEnd(builder, graceMs);
        }
    }
    QFile::remove(recordFile);
    return running;
}

} // namespace sculptory::engines::detail
