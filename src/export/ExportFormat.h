#pragma once

#include "core/GenerationJob.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::exporting {

// What a job can be exported as, in the order the export views list them.
enum class ExportFormat { glb, usdz, obj, stl, ply, threeMF, video, image };

inline constexpr std::array kAllExportFormats{ExportFormat::glb, ExportFormat::usdz,    ExportFormat::obj,
                                              ExportFormat::stl, ExportFormat::ply,     ExportFormat::threeMF,
                                              ExportFormat::video, ExportFormat::image};

QString toRaw(ExportFormat format);
std::optional<ExportFormat> exportFormatFromRaw(QStringView raw);

QString displayName(ExportFormat format);   // "GLB", "3MF", "Turntable Video (MP4)", ...
QString fileExtension(ExportFormat format); // without the dot: "glb", "3mf", "mp4", ...

// The file the job already holds in this format ("output.obj", "print-ready.stl", ... in
// its folder, its GLB or USDZ, the display model for video and image), or none.
std::optional<QString> sourceURL(ExportFormat format, const core::GenerationJob& job);

// Why what works from the job's GLB (the GLB export, simplify, optimise) cannot run, in a
// sentence a greyed action can show; empty when the GLB is there.
QString glbUnavailableReason(const core::GenerationJob& job);

// Whether the format can be exported for the job: its ready file exists, else (except GLB)
// it can be made from the job's GLB (USDZ) or display model (the others).
bool isAvailable(ExportFormat format, const core::GenerationJob& job);

} // namespace sculptory::exporting
