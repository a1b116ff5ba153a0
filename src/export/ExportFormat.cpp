/*
 * Maps each export format to its stored name, its label, its file extension and the file a job may
 * already hold for it. Availability builds on that last mapping: a ready file on disk is enough,
 * and otherwise the answer depends on whether the job records a model to convert from. Everything
 * is computed from the job passed in, and no state is kept.
 */
#include "export/ExportFormat.h"

#include "core/RawValue.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::exporting {

namespace {

// Serves both directions, so toRaw and exportFormatFromRaw stay inverse. fileExtension also falls
// back on these names, so changing one can change the extension of exported files.
constexpr core::RawValueTable<ExportFormat, 8> kRawValues{{
    {ExportFormat::glb, "glb"},
    {ExportFormat::usdz, "usdz"},
    {ExportFormat::obj, "obj"},
    {ExportFormat::stl, "stl"},
    {ExportFormat::ply, "ply"},
    {ExportFormat::threeMF, "threeMF"},
    {ExportFormat::video, "video"},
    {ExportFormat::image, "image"},
}};

// Only builds the path; whether the file exists is left to the caller.
std::optional<QString> inJobFolder(const core::GenerationJob& job, const char* name)
{
    return QDir(job.jobFolderPath).filePath(QString::fromLatin1(name));
}

} // namespace

QString toRaw(ExportFormat format) { return core::rawValueOf(kRawValues, format); }
std::optional<ExportFormat> exportFormatFromRaw(QStringView raw) { return core::caseForRawValue(kRawValues, raw); }

QString displayName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::glb: return QStringLiteral("GLB");
    case ExportFormat::usdz: return QStringLiteral("USDZ");
    case ExportFormat::obj: return QStringLiteral("OBJ");
    case ExportFormat::stl: return QStringLiteral("STL");
    case ExportFormat::ply: return QStringLiteral("PLY");
    case ExportFormat::threeMF: return QStringLiteral("3MF");
    case ExportFormat::video: return QStringLiteral("Turntable Video (MP4)");
    case ExportFormat::image: return QStringLiteral("Image (PNG)");
    }
    return {};
}

QString fileExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::threeMF: return QStringLiteral("3mf");
    case ExportFormat::video: return QStringLiteral("mp4");
    case ExportFormat::image: return QStringLiteral("png");
    // For the remaining formats the raw name is already the extension. 3MF is listed above because
    // its raw name is "threeMF".
    default: return toRaw(format);
    }
}

std::optional<QString> sourceURL(ExportFormat format, const core::GenerationJob& job)
{
    switch (format) {
    case ExportFormat::glb: return job.glbPath;
    case ExportFormat::usdz: return job.usdzPath;
    case ExportFormat::obj: return inJobFolder(job, "output.obj");
    case ExportFormat::stl: return inJobFolder(job, "print-ready.stl");
    case ExportFormat::ply: return inJobFolder(job, "output.ply");
    case ExportFormat::threeMF: return inJobFolder(job, "output.3mf");
    // Video and image are rendered from the display model, so this is their input and not a
    // finished export.
    case ExportFormat::video:
    case ExportFormat::image: return job.displayModelURL();
    }
    return std::nullopt;
}

// The checks go from a recorded GLB that is present, through one that is recorded but gone, to
// none recorded. Only the last case looks at whether the model was imported, because the advice
// differs: open the file again, or export USDZ.
QString glbUnavailableReason(const core::GenerationJob& job)
{
    if (job.glbPath && QFileInfo(*job.glbPath).isFile())
        return {};
    if (job.glbPath)
        return QStringLiteral("This model's GLB is missing. Is the workspace drive connected?");
    if (job.imported.value_or(false))
        return QStringLiteral("This model was opened before Sculptory kept a GLB of opened models. Open its file again "
                              "to make one.");
    return QStringLiteral("This model was made without a GLB. Export USDZ for the closest equivalent.");
}

bool isAvailable(ExportFormat format, const core::GenerationJob& job)
{
    // A path alone is not enough here, since sourceURL can return one for a file that was never
    // made.
    if (const auto ready = sourceURL(format, job); ready && QFileInfo(*ready).isFile())
        return true;
    switch (format) {
    // Nothing is converted to GLB, so without the file itself the format is unavailable.
    case ExportFormat::glb: return false;
    case ExportFormat::usdz: return job.glbPath.has_value();
    default: return job.displayModelURL().has_value();
    }
}

} // namespace sculptory::exporting
