/*
 * Builds the support archive in memory as a list of named entries, then writes it in one go.
 * entries() puts the summary text first, then the files of the recent jobs, then the workspace
 * logs, all under one top folder. The job and log files are read through ContainedFiles, and a
 * job's folder must first pass the workspace check. write() turns a failed archive into an error
 * status.
 */
#include "app/system/DiagnosticsReport.h"

#include "app/system/ContainedFiles.h"
#include "app/system/SupportArchive.h"
#include "app/system/SupportErrors.h"
#include "core/WorkspaceBounds.h"

#include <QDir>

namespace sculptory::app::DiagnosticsReport {

namespace {

// Moves both ends inward past blanks; a text of blanks alone makes them meet and gives an empty
// string. Line breaks stay, unlike with QString::trimmed().
QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString proposedFileName(const QDateTime& now)
{
    return QStringLiteral("Sculptory diagnostics ") + now.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"))
           + QStringLiteral(".zip");
}

QString diagnosticsText(const QString& summary, const QStringList& engines)
{
    QString text = summary + QStringLiteral("\n\nEngines installed:\n");
    if (engines.isEmpty())
        text += QStringLiteral("  none\n");
    for (const QString& engine : engines)
        text += QStringLiteral("  ") + engine + QLatin1Char('\n');
    return text;
}

QString jobFolderName(int number, const QString& name)
{
    // A slash left in the name would open another folder level inside the archive. As job 2, "
    // Chair/Oak " becomes "job 2 Chair-Oak".
    QString cleaned = trimmedOfSpacesAndTabs(QString(name).replace(QLatin1Char('/'), QLatin1Char('-')));
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("untitled");
    return QStringLiteral("job %1 %2").arg(number).arg(cleaned);
}

QList<core::ZipWriter::Entry> entries(const Contents& contents)
{
    const QString top = kTopFolder + QLatin1Char('/');
    QList<core::ZipWriter::Entry> entries{
        {top + QStringLiteral("diagnostics.txt"), diagnosticsText(contents.summary, contents.engines).toUtf8()}};

    const qsizetype jobCount = std::min<qsizetype>(kMaxJobs, contents.jobs.size());
    for (qsizetype index = 0; index < jobCount; ++index) {
        const Job& job = contents.jobs[index];
        // A skipped job still uses up its number: if the first of three is refused, the folders
        // start at "job 2". The workspace is tested before it is dereferenced.
        if (!contents.workspace || !core::WorkspaceBounds::holdsJobFolder(*contents.workspace, job.folder))
            continue;
        const QString folder = top + jobFolderName(int(index) + 1, job.name) + QLatin1Char('/');
        for (const QString& name : kJobFiles) {
            if (auto bytes = ContainedFiles::readInside(job.folder, QDir(job.folder).filePath(name)))
                entries.append({folder + name, std::move(*bytes)});
        }
    }

    if (contents.workspaceLogs) {
        const QString folder = top + QStringLiteral("workspace logs/");
        for (ContainedFiles::File& file : ContainedFiles::collect(*contents.workspaceLogs, *contents.workspaceLogs, true))
            entries.append({folder + file.relativePath, std::move(file.bytes)});
    }
    return entries;
}

core::Status write(const Contents& contents, const QString& destination)
{
    // Unreadable job files were already dropped by entries(), so a failure here concerns the
    // archive itself.
    if (!SupportArchive::write(destination, entries(contents)))
        return SupportErrors::reportNotWritten();
    return core::Done{};
}

} // namespace sculptory::app::DiagnosticsReport
