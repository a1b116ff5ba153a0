#pragma once

#include <QImage>
#include <QString>

#include <memory>

// Decoding a video's frames (FFmpeg) lives in the video-frames plug-in
// (src/generation/plugin/), loaded the first time a video is dropped, so that no start loads
// FFmpeg and its codecs. Qt and standard types only cross between the two.
namespace sculptory::generation::detail {

// An open video stream, decoded forwards from wherever it was last asked for.
class DecodedVideo {
public:
    virtual ~DecodedVideo() = default;
    // The stream's duration, or the container's; 0 when neither is known.
    virtual double durationSeconds() const = 0;
    // The first frame from `seconds` on (where the stream has a gap there, the next frame it
    // has), turned upright by the stream's display rotation, fitted into 1280 x 1280 and then
    // scaled down to at most the working dimension on its longer side; null when none decodes.
    virtual QImage frameFrom(double seconds) = 0;
};

// What opening a video came to.
struct OpenedVideo {
    enum class Outcome { opened, noVideoTrack, noDecoder, unreadable };
    Outcome outcome = Outcome::unreadable;
    std::unique_ptr<DecodedVideo> video; // when opened
    QString failure;                     // when unreadable: FFmpeg's reason
};

using OpenVideoEntry = void (*)(const QString& path, double workingDimension, OpenedVideo* result);
inline constexpr char kOpenVideoSymbol[] = "sculptoryOpenVideo";

} // namespace sculptory::generation::detail
