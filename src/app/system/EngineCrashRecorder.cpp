/*
 * Turns the fault text in an engine's output into a report file that CrashReportScanner will later
 * pick up. recordFromJobLog() supplies the output from a job's log and passes it to record(),
 * which cuts out the dump and writes the file. The file name, suffix and marker must keep matching
 * what the scanner looks for.
 */
#include "app/system/EngineCrashRecorder.h"

#include "app/system/ContainedFiles.h"
#include "app/system/CrashReportScanner.h"
#include "core/AtomicFile.h"
#include "core/PathSafety.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::app::EngineCrashRecorder {

namespace {
constexpr qsizetype kMaxDump = 32 * 1024;
constexpr qsizetype kLogTail = 256 * 1024;
} // namespace

std::optional<QString> faultDump(const QString& engineOutput)
{
    // The last occurrence wins, so output holding several faults yields the latest one.
    const qsizetype start = engineOutput.lastIndexOf(QLatin1String("Fatal Python error"));
    if (start < 0)
        return std::nullopt;
    return engineOutput.mid(start, kMaxDump);
}

std::optional<QString> record(const QString& crashFolder, const QString& jobID, const QString& engineOutput,
                              const QDateTime& when)
{
    if (!core::PathSafety::isSingleComponent(jobID))
        return std::nullopt;
    const std::optional<QString> dump = faultDump(engineOutput);
    if (!dump)
        return std::nullopt;
    const QString path = QDir(crashFolder).filePath(QStringLiteral("Python-") + jobID + CrashReportScanner::kReportSuffix);
    // exists() follows links and is false for a dangling one, hence the second test. A job that
    // already has a report keeps it.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return std::nullopt;
    // The marker starts at byte 37, well inside the window the scanner reads.
    const QString report = QStringLiteral("Process: Engine (Python)\nIdentifier: %1\nJob: %2\nDate: %3\n\n%4\n")
                               .arg(CrashReportScanner::kApplicationMarker, jobID, when.toString(Qt::ISODate), *dump);
    if (!core::AtomicFile::write(path, report.toUtf8()))
        return std::nullopt;
    return path;
}

std::optional<QString> recordFromJobLog(const QString& crashFolder, const QString& jobID, const QString& jobFolder,
                                        const QDateTime& when)
{
    const auto log = ContainedFiles::readInside(jobFolder, QDir(jobFolder).filePath(QStringLiteral("logs.txt")));
    if (!log)
        return std::nullopt;
    // The cut counts bytes and may split a character; fromUtf8() then puts in replacement
    // characters and carries on.
    return record(crashFolder, jobID, QString::fromUtf8(log->right(kLogTail)), when);
}

} // namespace sculptory::app::EngineCrashRecorder
