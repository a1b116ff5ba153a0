/*
 * Writes a job's input images and settings into its folder, and reads back the view files and
 * whether the run finished. The functions share no state except the folder and its file names, so
 * writer and reader must agree on those. They do not create the folder themselves.
 */
#include "generation/detail/JobFolder.h"

#include "core/AtomicFile.h"
#include "core/GenerationProgressEvent.h"
#include "core/ImageIOUtils.h"
#include "core/IsoDateTime.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace sculptory::generation::detail::JobFolder {

namespace IO = core::ImageIOUtils;

// Index 0 gives "view_01.png". The zero padding lets the name sort in `viewFiles` return up to 99
// views in their original order.
QString viewFileName(int index) { return QStringLiteral("view_%1.png").arg(index + 1, 2, 10, QLatin1Char('0')); }

bool writeInputs(const QString& folder, const Inputs& inputs)
{
    const QDir dir(folder);
    // `writePNG` gives a true value on failure, hence the plain test. Files written before a
    // failure stay in the folder.
    if (!inputs.source || IO::writePNG(*inputs.source, dir.filePath(kInput)))
        return false;
    const QImage prepared = inputs.prepared ? IO::defringeAlpha(*inputs.prepared) : *inputs.source;
    // Without a cut-out the source itself goes through this choice. Opaque images are flattened;
    // those with real transparency are padded to a square.
    const QImage engineImage = IO::isEffectivelyOpaque(prepared) ? IO::flattenedOpaque(prepared)
                                                                 : IO::squarePadded(prepared);
    if (IO::writePNG(engineImage, dir.filePath(kPrepared)))
        return false;
    for (int i = 0; i < inputs.views.size(); ++i) {
        if (!inputs.views[i] || IO::writePNG(*inputs.views[i], dir.filePath(viewFileName(i))))
            return false;
    }
    return true;
}

void writeConfig(const QString& folder, const core::GenerationJob& job, const QString& sourceImagePath)
{
    const QString version = QCoreApplication::applicationVersion();
    const nlohmann::json config = {
        {"app_version", (version.isEmpty() ? QStringLiteral("dev") : version).toStdString()},
        {"backend", job.backendID.toStdString()},
        {"created_at", core::formatIsoDateTime(job.createdAt).toStdString()},
        {"job_id", job.id.toStdString()},
        {"name", job.name.toStdString()},
        {"preset", core::toRaw(job.preset).toStdString()},
        {"seed", job.seed},
        {"source_image", sourceImagePath.toStdString()},
    };
    const std::string text = config.dump(2);
    // Nothing is returned, so a caller cannot tell from this call whether the settings were
    // stored.
    core::AtomicFile::write(QDir(folder).filePath(kConfig), QByteArray(text.data(), qsizetype(text.size())));
}

bool hasFinalEvent(const QString& folder)
{
    QFile file(QDir(folder).filePath(kEvents));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const auto event = core::GenerationProgressEvent::fromJsonLine(line.toStdString());
        // Stops at the first finished event, wherever it stands. Lines that do not parse are
        // passed over, and a file that cannot be opened counts as not finished.
        if (event && event->as<core::GenerationProgressEvent::JobFinished>())
            return true;
    }
    return false;
}

QStringList viewFiles(const QString& folder)
{
    const QDir dir(folder);
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("view_*.png")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

void appendLine(const QString& path, const QString& line)
{
    QFile file(path);
    // Append mode creates a missing file and keeps existing lines. If opening fails, the line is
    // dropped.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((line + QLatin1Char('\n')).toUtf8());
}

} // namespace sculptory::generation::detail::JobFolder
