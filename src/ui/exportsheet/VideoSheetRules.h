#pragma once

#include "core/GenerationJob.h"
#include "export/VideoExportSettings.h"

#include <QColor>
#include <QString>

#include <array>

// The pure rules of the turntable video sheet: its summary line, what makes the preview
// render again, which preview frame shows when, and the caption preview line.
namespace sculptory::ui::VideoSheetRules {

// "MP4 · 1080×1080 · 4s · 30 fps" (MOV on a transparent background).
QString summary(const exporting::VideoExportSettings& settings);
QString resolutionTitle(exporting::VideoResolution resolution);
// The settings that change the rendered frames, as one text; equal texts, equal frames.
QString previewSignature(const exporting::VideoExportSettings& settings);
// The frame to show `elapsed` seconds after the frames arrived: n × turns / seconds frames a
// second (turns at least 0.05, seconds at least 1), wrapping; 0 for anything not finite.
int previewFrameIndex(double elapsed, int frameCount, double turns, double seconds);
// The length slider's value as stored: whole seconds, halves away from zero, 2 … 20.
double wholeSeconds(double value);
// "Along the top: …", or the sentence saying nothing is stamped.
QString captionPreview(const core::GenerationJob& job, const exporting::ExportCaptionOptions& caption);

// The caption chips in order: title and the flag each one turns.
struct CaptionChip {
    const char* title;
    bool exporting::ExportCaptionOptions::*flag;
};
const std::array<CaptionChip, 8>& captionChips();

// The twelve colours the custom background offers.
const std::array<QColor, 12>& backgroundPresets();

} // namespace sculptory::ui::VideoSheetRules
