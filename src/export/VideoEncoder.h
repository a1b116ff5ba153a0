#pragma once

#include "core/Result.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// Movies and animated GIFs written in-process through FFmpeg's libraries:
// - H.264 (libx264, yuv420p) in an MP4 whose index sits at the front, for players and the web,
//   or the same stream in a QuickTime movie when a movie is asked for;
// - ProRes 4444 with alpha in a QuickTime movie, for editors that composite the clip;
// - a looping GIF whose 256 colours come from a palette made for the whole clip.
//
// The file is written beside the destination under a hidden temporary name and renamed over
// the destination only once it is complete, so an existing file is never lost to a failed
// or abandoned export. Every failure of the encoder or the file ends the export with an
// error; nothing waits or retries.
namespace sculptory::exporting {

class VideoEncoder {
public:
    enum class Format { mp4H264, movH264, movProRes4444, gif };

    struct Settings {
        Format format = Format::mp4H264;
        int width = 0;  // made even for the movie formats
        int height = 0;
        int fps = 30;   // movie frame rate
        double gifFrameDelay = 0.1; // seconds each GIF frame shows (centiseconds in the file)
    };

    // Starts a file at `path`. Fails with "Video encoding failed: …" when the encoder, the
    // container or the temporary file cannot be made.
    static core::Result<std::unique_ptr<VideoEncoder>> open(const QString& path, const Settings& settings);

    ~VideoEncoder(); // an unfinished file's temporary copy is removed
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Appends one frame, scaled to the file's size when it differs. Alpha is kept by the
    // ProRes movie (straight, not premultiplied); the other formats ignore it, so callers
    // flatten frames onto their background first.
    core::Status addFrame(const QImage& frame);

    // Flushes the encoder, finishes the container and moves the file into place. `written`
    // hears the frames in the file after each one the flush writes: the frames the encoder
    // held back and, for a GIF, every frame, mapped onto the clip's palette. When it returns
    // false the file is abandoned (its temporary copy goes) and finish fails.
    core::Status finish(const std::function<bool(int written)>& written = {});

    int frameCount() const;
    // The frames whose encoded picture is in the file so far (see finish); all of them once
    // finished.
    int writtenFrames() const;
    int width() const;
    int height() const;

private:
    struct Impl;
    explicit VideoEncoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace sculptory::exporting
