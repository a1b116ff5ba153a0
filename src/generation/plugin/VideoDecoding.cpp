/*
 * Opens a video file with FFmpeg and hands out single frames as upright, scaled images. Opening
 * picks the first real video track, sets up its decoder and fixes the output size and rotation
 * once. Each request then positions the stream, decodes forwards to the first frame at or after
 * the wanted time, and converts that frame only. Position and decoder state carry over between
 * requests, so rising times are cheapest. The exported C function at the end is the entry point
 * through which the plug-in's caller receives the result.
 */
#include "generation/detail/VideoDecoding.h"

#include <QFile>
#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace sculptory::generation::detail {

namespace {

constexpr double kMaximumDecodedSide = 1280;

// The deleters tie FFmpeg's objects to unique_ptr. The functions that take an address free the
// object and null the pointer, here just the deleter's own parameter.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The quarter turns (clockwise) that put the stream's frames upright, from its display
// matrix; the same reading as the ffmpeg tool's automatic rotation.
int uprightQuarterTurns(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // The angle is in degrees counterclockwise and is NaN for a matrix that holds no rotation. It
    // is rounded to the nearest quarter turn: 90 gives -1 clockwise, which the modulo below turns
    // into 3.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    const int clockwise = static_cast<int>(std::lround(-counterClockwise / 90.0));
    return ((clockwise % 4) + 4) % 4;
}

// One open video stream, decoded forwards from wherever it was last positioned.
class StreamDecoder {
public:
    // The format, stream and codec are borrowed and must outlive this object. Times count from the
    // stream's own start, so a file whose first timestamp is not zero still begins at 0 seconds.
    StreamDecoder(AVFormatContext* format, AVStream* stream, AVCodecContext* codec)
        : m_format(format), m_stream(stream), m_codec(codec), m_packet(av_packet_alloc()), m_frame(av_frame_alloc())
    {
        m_startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    }

    double secondsOf(int64_t timestamp) const { return (timestamp - m_startTime) * av_q2d(m_stream->time_base); }
    int64_t timestampOf(double seconds) const
    {
        // With a time base of 1/90000 and a start time of 9000, 0.5 seconds becomes 9000 + 45000 =
        // 54000. Rounding down keeps the seek target from landing after the wanted time.
        return m_startTime + static_cast<int64_t>(std::floor(seconds / av_q2d(m_stream->time_base)));
    }

    // Moves to the key frame at or before `seconds`, unless decoding on from the current
    // position reaches it without passing a later key frame anyway (sample times rise, so
    // most samples of a long group of pictures need no seek).
    void positionBefore(double seconds)
    {
        const int64_t target = timestampOf(std::max(0.0, seconds));
        // With key frames at 0 and 10 seconds and the last frame at 4, a request for 6 decodes on,
        // while one for 12 seeks to 10. A request for 4 or earlier must seek too, because those
        // frames have already been handed out.
        if (m_positioned && m_lastTime < seconds) {
            const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(m_stream, target, AVSEEK_FLAG_BACKWARD);
            if (key && secondsOf(key->timestamp) <= m_lastTime)
                return;
        }
        av_seek_frame(m_format, m_stream->index, target, AVSEEK_FLAG_BACKWARD);
        // The decoder still holds frames from the old position, and once drained it accepts no
        // packets until it is flushed. The flags and the last time are reset with it, as they
        // describe the old position.
        avcodec_flush_buffers(m_codec);
        m_draining = false;
        m_finished = false;
        m_positioned = true;
        m_lastTime = -1e9;
    }

    // The next decoded frame and its time in seconds; null at the end of the stream.
    AVFrame* next(double* seconds)
    {
        while (!m_finished) {
            // The same frame object is reused, so the pointer returned by an earlier call loses
            // its picture here.
            av_frame_unref(m_frame.get());
            const int received = avcodec_receive_frame(m_codec, m_frame.get());
            if (received == 0) {
                int64_t timestamp = m_frame->best_effort_timestamp;
                if (timestamp == AV_NOPTS_VALUE)
                    timestamp = m_frame->pts;
                *seconds = timestamp == AV_NOPTS_VALUE ? m_lastTime : secondsOf(timestamp);
                m_lastTime = *seconds;
                return m_frame.get();
            }
            if (received == AVERROR_EOF) {
                m_finished = true;
                break;
            }
            // An error ends this call but leaves m_finished unset, so a later call asks the
            // decoder again.
            if (received != AVERROR(EAGAIN))
                return nullptr;
            // The decoder wants input, but the end of the file has already been signalled to it.
            // Stopping here keeps the loop from feeding it for ever.
            if (m_draining) {
                m_finished = true;
                break;
            }
            feed();
        }
        return nullptr;
    }

private:
    // Sends the decoder one packet of this stream, skipping those of other streams such as audio.
    // One packet may yield no frame or several, so next asks for output again after each.
    void feed()
    {
        while (true) {
            const int read = av_read_frame(m_format, m_packet.get());
            if (read < 0) {
                // A null packet starts draining: the decoder gives out the frames it was still
                // holding back for reordering. A read error is treated like the end of the file.
                avcodec_send_packet(m_codec, nullptr);
                m_draining = true;
                return;
            }
            const bool ours = m_packet->stream_index == m_stream->index;
            if (ours)
                avcodec_send_packet(m_codec, m_packet.get());
            av_packet_unref(m_packet.get());
            if (ours)
                return;
        }
    }

    AVFormatContext* m_format;
    AVStream* m_stream;
    AVCodecContext* m_codec;
    std::unique_ptr<AVPacket, PacketFreer> m_packet;
    std::unique_ptr<AVFrame, FrameFreer> m_frame;
    int64_t m_startTime = 0;
    double m_lastTime = -1e9;
    bool m_positioned = false;
    // Draining means that no more input will come though frames still may; finished means that no
    // frame is left. Only a seek clears them.
    bool m_draining = false;
    bool m_finished = false;
};

// The size a frame of `width` x `height` (already turned upright) ends up with: fitted into
// the decoder's 1280-pixel box, then reduced to the working dimension as any photo is.
QSize outputSize(double width, double height, double workingDimension)
{
    // For 3840 x 2160 and a working dimension of 1024, the fit of 1/3 gives 1280 x 720 and the
    // scale of 0.8 then gives 1024 x 576. Neither step enlarges, and the lower bound of 1 keeps a
    // very narrow picture from losing a side.
    const double fit = std::min(1.0, kMaximumDecodedSide / std::max(width, height));
    const int fittedWidth = std::max(1, static_cast<int>(std::lround(width * fit)));
    const int fittedHeight = std::max(1, static_cast<int>(std::lround(height * fit)));
    const double scale = workingDimension / std::max(fittedWidth, fittedHeight);
    if (!(scale < 1.0))
        return {fittedWidth, fittedHeight};
    return {std::max(1, static_cast<int>(fittedWidth * scale)), std::max(1, static_cast<int>(fittedHeight * scale))};
}

class FrameConverter {
public:
    // The frame as an upright RGB image of `upright` size.
    QImage convert(const AVFrame* frame, QSize upright, int quarterTurns)
    {
        // Scaling happens before turning, so an odd number of quarter turns needs the sides
        // swapped: for an upright size of 720 x 1280 the frame is scaled to 1280 x 720, then
        // rotated.
        const QSize stored = quarterTurns % 2 ? upright.transposed() : upright;
        // FFmpeg takes over the old context, returning it if size and format still match and
        // otherwise freeing it for a new one. It therefore has to be released from the pointer
        // first.
        m_scaler.reset(sws_getCachedContext(m_scaler.release(), frame->width, frame->height,
                                            static_cast<AVPixelFormat>(frame->format), stored.width(),
                                            stored.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                            nullptr));
        if (!m_scaler)
            return {};
        // Without the frame's own matrix and range, the scaler would convert with its defaults and
        // could shift the colours. The last three arguments leave brightness, contrast and
        // saturation unchanged, 1 << 16 being 1.0 in fixed point.
        if (frame->colorspace != AVCOL_SPC_UNSPECIFIED) {
            const int* coefficients = sws_getCoefficients(frame->colorspace);
            const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
            sws_setColorspaceDetails(m_scaler.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                     0, 1 << 16, 1 << 16);
        }
        QImage image(stored, QImage::Format_RGB32);
        if (image.isNull())
            return {};
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        if (sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
            return {};
        if (quarterTurns == 0)
            return image;
        return image.transformed(QTransform().rotate(90.0 * quarterTurns));
    }

private:
    std::unique_ptr<SwsContext, ScalerFreer> m_scaler;
};

const AVStream* firstVideoStream(const AVFormatContext* format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        // Cover art in an audio file is a picture, not a video track.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

double streamDuration(const AVFormatContext* format, const AVStream* stream)
{
    // A stream counts in its own time base, the container in microseconds: 450000 ticks of 1/90000
    // and 5000000 microseconds are both 5 seconds.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return stream->duration * av_q2d(stream->time_base);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return static_cast<double>(format->duration) / AV_TIME_BASE;
    return 0;
}

class Video final : public DecodedVideo {
public:
    Video(std::unique_ptr<AVFormatContext, FormatCloser> format, AVStream* stream,
          std::unique_ptr<AVCodecContext, CodecFreer> codec, QSize upright, int quarterTurns)
        : m_format(std::move(format)), m_codec(std::move(codec)), m_stream(stream), m_upright(upright),
          m_quarterTurns(quarterTurns), m_frames(m_format.get(), stream, m_codec.get())
    {
    }

    double durationSeconds() const override { return streamDuration(m_format.get(), m_stream); }

    QImage frameFrom(double seconds) override
    {
        m_frames.positionBefore(seconds);
        double frameTime = 0;
        // With frames every 0.04 seconds, a request for 0.05 skips those at 0 and 0.04 and
        // converts the one at 0.08. A time past the last frame gives a null image.
        while (AVFrame* frame = m_frames.next(&frameTime)) {
            if (frameTime >= seconds)
                return m_converter.convert(frame, m_upright, m_quarterTurns);
        }
        return {};
    }

private:
    // The order matters: m_frames borrows from the format and the codec, so it is built after them
    // and destroyed before them.
    std::unique_ptr<AVFormatContext, FormatCloser> m_format;
    std::unique_ptr<AVCodecContext, CodecFreer> m_codec;
    AVStream* m_stream;
    QSize m_upright;
    int m_quarterTurns;
    StreamDecoder m_frames;
    FrameConverter m_converter;
};

OpenedVideo unreadable(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return {OpenedVideo::Outcome::unreadable, nullptr, QString::fromUtf8(text)};
}

OpenedVideo open(const QString& path, double workingDimension)
{
    AVFormatContext* rawFormat = nullptr;
    const QByteArray encodedPath = QFile::encodeName(path);
    if (const int opened = avformat_open_input(&rawFormat, encodedPath.constData(), nullptr, nullptr); opened < 0)
        return unreadable(opened);
    // Ownership starts only here because avformat_open_input frees the context itself when it
    // fails.
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (const int found = avformat_find_stream_info(format.get(), nullptr); found < 0)
        return unreadable(found);

    const AVStream* found = firstVideoStream(format.get());
    if (!found)
        return {OpenedVideo::Outcome::noVideoTrack, nullptr, {}};
    AVStream* stream = format->streams[found->index];

    const auto noDecoder = [] { return OpenedVideo{OpenedVideo::Outcome::noDecoder, nullptr, {}}; };
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return noDecoder();
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        return noDecoder();
    codec->thread_count = 0; // as many as the machine has
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return noDecoder();

    const int quarterTurns = uprightQuarterTurns(stream);
    double displayWidth = stream->codecpar->width;
    const double displayHeight = stream->codecpar->height;
    // Pixels need not be square: 720 x 576 with an aspect of 16:15 is shown 768 wide. Only the
    // stored width is stretched, so this comes before the sides are swapped for a quarter turn.
    const AVRational aspect = av_guess_sample_aspect_ratio(format.get(), stream, nullptr);
    if (aspect.num > 0 && aspect.den > 0)
        displayWidth *= av_q2d(aspect);
    const QSize upright = quarterTurns % 2 ? outputSize(displayHeight, displayWidth, workingDimension)
                                           : outputSize(displayWidth, displayHeight, workingDimension);
    // The size comes from the stream's parameters, and every frame is scaled to it, even if frame
    // dimensions change midway.
    return {OpenedVideo::Outcome::opened,
            std::make_unique<Video>(std::move(format), stream, std::move(codec), upright, quarterTurns), {}};
}

} // namespace

} // namespace sculptory::generation::detail

// C linkage keeps the name unmangled so that it can be found by kOpenVideoSymbol. Name and
// parameters must stay in step with that constant and with OpenVideoEntry, since the compiler
// cannot check a symbol looked up at run time.
extern "C" Q_DECL_EXPORT void sculptoryOpenVideo(const QString& path, double workingDimension,
                                                 sculptory::generation::detail::OpenedVideo* result)
{
    *result = sculptory::generation::detail::open(path, workingDimension);
}
