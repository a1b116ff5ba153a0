#pragma once

#include "core/GenerationJob.h"
#include "generation/QueuedRequest.h"

#include <QString>
#include <QStringList>

#include <optional>

// The files of one job folder that the coordinator writes and reads: the input images and
// config.json at the start, and what the recovery after a restart looks at.
namespace sculptory::generation::detail::JobFolder {

inline constexpr const char* kInput = "input.png";
inline constexpr const char* kPrepared = "prepared.png";
inline constexpr const char* kConfig = "config.json";
inline constexpr const char* kEvents = "events.jsonl";
inline constexpr const char* kLogs = "logs.txt";
inline constexpr const char* kOutputGlb = "output.glb";
inline constexpr const char* kOutputUsdz = "output.usdz";
inline constexpr const char* kPreview = "preview.png";

// "view_01.png", "view_02.png", … for the extra view at `index` (from 0).
QString viewFileName(int index);

struct Inputs {
    SharedImage source;
    SharedImage prepared;
    QList<SharedImage> views;
};

// Writes input.png, prepared.png (the cut-out, defringed, flattened when effectively
// opaque, else padded to a square; the photo when there is no cut-out) and the views.
// Blocks; call it off the GUI thread. False when any image could not be written.
bool writeInputs(const QString& folder, const Inputs& inputs);

// config.json with the eight keys, pretty-printed with sorted keys. Errors are ignored.
void writeConfig(const QString& folder, const core::GenerationJob& job, const QString& sourceImagePath);

// Whether the engine's final event ("job_finished") reached events.jsonl.
bool hasFinalEvent(const QString& folder);

// The extra views of the folder ("view_*.png", by name).
QStringList viewFiles(const QString& folder);

// Appends one line (a line feed is added) to a file, creating it; errors are ignored.
void appendLine(const QString& path, const QString& line);

} // namespace sculptory::generation::detail::JobFolder
