#pragma once

#include "export/VideoEncoder.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// FFmpeg's encoders and decoders live in the video plug-in (src/export/plugin/), loaded the
// first time a movie is written or read, so that no start loads FFmpeg and its codecs. Qt
// and standard types only cross between the two; failures come back as the sentence that
// follows "Video encoding failed: ".
namespace sculptory::exporting::detail {

// The encoder and container of one file being written.
class MovieWriter {
public:
    virtual ~MovieWriter() = default; // closes the file, finished or not; never removes it

    // Appends a frame of the file's size in QImage::Format_ARGB32.
    virtual QString addFrame(const QImage& frame) = 0;
    // Flushes the encoder and finishes the container; at least one frame was added.
    // `written` hears the frames in the file after each one the flush writes (a GIF writes
    // all of its frames here); when it returns false the file is left unfinished and the
    // failure is `stoppedText()`.
    virtual QString finish(const std::function<bool(int written)>& written) = 0;
    // The frames whose encoded picture is in the file so far: an encoder holds some back to
    // look ahead, and a GIF writes none before its palette is made.
    virtual int framesWritten() const = 0;

    static QString stoppedText() { return QStringLiteral("the export was stopped."); }
};

// Starts the file at `path` (`displayName` names it in failures); null with the failure when
// it cannot be started. The settings' sizes are usable (even for the movie formats).
using OpenMovieEntry = MovieWriter* (*)(const QString& path, const QString& displayName,
                                        const VideoEncoder::Settings& settings, QString* failure);
inline constexpr char kOpenMovieSymbol[] = "sculptoryOpenMovie";

// See MovieFrame.h.
using MovieFrameEntry = void (*)(const QString& path, double seconds, std::optional<QImage>* frame);
inline constexpr char kMovieFrameSymbol[] = "sculptoryMovieFrame";

} // namespace sculptory::exporting::detail
