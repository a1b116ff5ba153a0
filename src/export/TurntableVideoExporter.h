#pragma once

#include "export/VideoExportSettings.h"

#include "core/Result.h"

#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QSize>
#include <QString>

#include <functional>

// Renders a model offscreen frame by frame and writes the frames as a movie or an animated
// GIF: the camera follows one of the motions or flies through camera keyframes, and every
// frame carries the source badge, the watermark and the caption. Also renders the small
// frame sequences the video views preview.
//
// Everything blocks the calling thread: call it from a worker, never from the GUI thread.
// The scene lock is held only while the loaded model is dressed; frames are drawn on the
// shared render thread and encoded on the calling thread, so an export never keeps other
// scene work (or the window) waiting while it encodes.
namespace sculptory::exporting::TurntableVideoExporter {

using Options = VideoOptions;

// Frames done, frames in all and the frame just drawn (with its overlays), called on the
// exporting thread after each step: each frame drawn, and each frame the encoder writes after
// the last is drawn (the frames it held back, a GIF's every frame mapped onto its palette),
// with a null frame then. A frame counts half done once drawn and done once written; `done`
// reaches `total` once, when the file is complete in its place. Returning false stops the
// export at once: it then fails with `stoppedText()` and leaves no file behind (an earlier
// file at the path stays).
using Progress = std::function<bool(int done, int total, const QImage& frame)>;

// The error texts the exporter fails with (inside "Export failed").
QString modelUnreadableText(); // "The model couldn't be loaded for video rendering."
QString stoppedText();         // "The video render was stopped."

// The motion clip: ⌊fps × seconds⌋ frames, H.264 in an MP4 (or in a QuickTime movie when
// one is asked for), or ProRes 4444 with alpha in a QuickTime movie when the background is
// transparent. Replaces `path` only when complete.
core::Status exportMotion(const QString& modelPath, const QString& path, const Options& options,
                          const Progress& progress = {});

// A clip whose camera flies through `keyframes` (camera world transforms), `secondsPerSegment`
// from one to the next at 30 frames per second. Needs at least two keyframes.
core::Status exportPath(const QString& modelPath, const QString& path, const QList<QMatrix4x4>& keyframes,
                        double secondsPerSegment, const Options& options, const Progress& progress = {});

// The motion as a looping GIF of at most 90 frames and 640 pixels.
core::Status exportGIF(const QString& modelPath, const QString& path, const Options& options,
                       const Progress& progress = {});

// Writes `frames` spread over `seconds` as a looping GIF.
core::Status encodeGIF(const QList<QImage>& frames, double seconds, const QString& path);

// `count` frames of the motion no larger than `maxDimension`, spun in the `clockwise`
// direction, with the overlays when `overlays` is on; empty when the model cannot be read.
QList<QImage> previewFrames(const QString& modelPath, const Options& options, bool clockwise, int count,
                            double maxDimension, bool overlays);

// One frame per camera world transform, no larger than `maxDimension`, without overlays.
QList<QImage> poseFrames(const QString& modelPath, const Options& options, const QList<QMatrix4x4>& transforms,
                         double maxDimension);

// The rules above, for the views and the tests.
int motionFrameCount(const Options& options);
int gifFrameCount(const Options& options);
QSize gifSize(const Options& options);
double gifFrameDelay(double seconds, int frames);
QSize previewSize(const Options& options, double maxDimension);
int pathFramesPerSegment(double secondsPerSegment);
float previewProgress(const Options& options, int index, int count);
// The camera world transform of frame `index` of a path with `framesPerSegment` per segment.
QMatrix4x4 pathCamera(const QList<QMatrix4x4>& keyframes, int index, int framesPerSegment);

// The badge, the watermark and the caption, in that order, as the options ask.
QImage applyOverlays(const QImage& frame, const Options& options);

} // namespace sculptory::exporting::TurntableVideoExporter
