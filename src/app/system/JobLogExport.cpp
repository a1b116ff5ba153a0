/*
 * Gathers a job's files and a generated text in memory, then writes them out as one archive.
 * write() gets its contents from entries(), which checks the job folder against the workspace
 * before reading anything and adds the output of diagnosticsText() last. The archive therefore has
 * at least that text, even without a workspace or any readable job file.
 */
#include "app/system/JobLogExport.h"

#include "app/system/ContainedFiles.h"
#include "app/system/DiagnosticsReport.h"
#include "app/system/SupportArchive.h"
#include "app/system/SupportErrors.h"
#include "core/GenerationJob.h"
#include "core/WorkspaceBounds.h"

#include <QDir>

namespace sculptory::app::JobLogExport {

namespace {

QString presetLabel(core::GenerationPreset preset)
{
    switch (preset) {
    case core::GenerationPreset::fast:
        return QStringLiteral("Fast");
    case core::GenerationPreset::balanced:
        return QStringLiteral("Balanced");
    case core::GenerationPreset::quality:
        return QStringLiteral("High Quality");
    }
    // Reached only by a value outside the enumerators; the preset line then has an empty label.
    return {};
}

} // namespace

QString logBaseName(const core::GenerationJob& job)
{
    // Works on a copy, since replace() changes the string in place. " a/b " becomes "a-b" and "/"
    // becomes "-", so only an empty or all-blank name falls back to the id.
    const QString base = QString(job.name).replace(QLatin1Char('/'), QLatin1Char('-')).trimmed();
    return base.isEmpty() ? job.id : base;
}

QString proposedFileName(const core::GenerationJob& job)
{
    return QStringLiteral("Sculptory logs ") + logBaseName(job) + QStringLiteral(".zip");
}

QString diagnosticsText(const QString& summary, const core::GenerationJob& job)
{
    QString text = summary + QStringLiteral("\n\n");
    text += QStringLiteral("Job: ") + job.name + QLatin1Char('\n');
    text += QStringLiteral("Status: ") + core::toRaw(job.status) + QLatin1Char('\n');
    text += QStringLiteral("Preset: ") + presetLabel(job.preset) + QLatin1Char('\n');
    text += QStringLiteral("Model: ") + job.generatorID.value_or(QStringLiteral("unknown")) + QLatin1Char('\n');
    if (job.errorMessage)
        text += QStringLiteral("Error: ") + *job.errorMessage + QLatin1Char('\n');
    return text;
}

QList<core::ZipWriter::Entry> entries(const QString& summary, const core::GenerationJob& job,
                                      const std::optional<core::WorkspaceConfig>& workspace)
{
    QList<core::ZipWriter::Entry> entries;
    // The workspace is tested first because the bounds check dereferences it.
    const bool jobFolder = workspace && core::WorkspaceBounds::holdsJobFolder(*workspace, job.jobFolderPath);
    for (const QString& name : jobFolder ? DiagnosticsReport::kJobFiles : QStringList()) {
        // A file that cannot be read inside the folder is left out without failing the export.
        if (auto bytes = ContainedFiles::readInside(job.jobFolderPath, QDir(job.jobFolderPath).filePath(name)))
            entries.append({name, std::move(*bytes)});
    }
    entries.append({QStringLiteral("diagnostics.txt"), diagnosticsText(summary, job).toUtf8()});
    return entries;
}

core::Status write(const QString& summary, const core::GenerationJob& job,
                   const std::optional<core::WorkspaceConfig>& workspace, const QString& destination)
{
    if (!SupportArchive::write(destination, entries(summary, job, workspace)))
        return SupportErrors::logArchiveNotWritten();
    return core::Done{};
}

} // namespace sculptory::app::JobLogExport
