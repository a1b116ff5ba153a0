/*
 * Decodes a movie from its start with FFmpeg until a frame reaches the requested time, and hands
 * it over as a QImage through the exported C entry point. movieFrame feeds the video stream's
 * packets to the decoder and drains the frames each one yields, keeping the latest as converted by
 * toImage, so a clip that ends early still gives its last frame.
 */
#include "export/detail/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>

#include <memory>

namespace sculptory::exporting::detail {

namespace {

// Owns what FFmpeg allocates for one decode, so that each early return in movieFrame frees it; the
// free calls accept pointers that are still null.
struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ~Decoder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

QImage toImage(const AVFrame* frame)
{
    // swscale's vector code may write a few pixels past the end of a row, so it writes into
    // a buffer with room to spare, which is then cut to the frame's size.
    constexpr int kSlack = 64;
    QImage padded(frame->width + kSlack, frame->height + 1, QImage::Format_ARGB32);
    // BGRA byte order in memory is what Format_ARGB32 holds on a little-endian machine.
    SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                        frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler || padded.isNull()) {
        sws_freeContext(scaler);
        return {};
    }
    uint8_t* planes[4] = {padded.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(padded.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    return padded.copy(0, 0, frame->width, frame->height);
}

std::optional<QImage> movieFrame(const QString& path, double seconds)
{
    Decoder d;
    if (!d.frame || !d.packet)
        return std::nullopt;
    if (avformat_open_input(&d.format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    if (avformat_find_stream_info(d.format, nullptr) < 0)
        return std::nullopt;
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return std::nullopt;
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar) < 0
        || avcodec_open2(d.codec, decoder, nullptr) < 0)
        return std::nullopt;
    const AVRational timeBase = d.format->streams[stream]->time_base;
    QImage best;
    auto take = [&]() -> bool { // true once the frame at `seconds` is reached
        while (avcodec_receive_frame(d.codec, d.frame) == 0) {
            best = toImage(d.frame);
            // Read before the unref, which resets the frame's fields.
            const int64_t pts = d.frame->best_effort_timestamp;
            av_frame_unref(d.frame);
            // The first timestamp at or past `seconds` ends the search: with a time base of 1/100
            // and 1.5 seconds, that is 150. A frame without a timestamp is kept as the latest but
            // cannot end it.
            if (pts != AV_NOPTS_VALUE && double(pts) * av_q2d(timeBase) >= seconds)
                return true;
        }
        return false;
    };
    while (av_read_frame(d.format, d.packet) >= 0) {
        const bool ours = d.packet->stream_index == stream;
        if (ours)
            avcodec_send_packet(d.codec, d.packet);
        av_packet_unref(d.packet);
        if (ours && take())
            return best.isNull() ? std::nullopt : std::optional<QImage>(best);
    }
    // A null packet tells the decoder that the input is over, so that it gives out the frames it
    // was still holding back.
    avcodec_send_packet(d.codec, nullptr);
    take();
    return best.isNull() ? std::nullopt : std::optional<QImage>(best);
}

} // namespace

} // namespace sculptory::exporting::detail

extern "C" Q_DECL_EXPORT void sculptoryMovieFrame(const QString& path, double seconds, std::optional<QImage>* frame)
{
    *frame = sculptory::exporting::detail::movieFrame(path, seconds);
}
