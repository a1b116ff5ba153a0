#include "export/VideoEncoder.h"

#include "export/ExportError.h"
#include "export/ExportLeftovers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sculptory::exporting {

namespace {

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

core::AppError encodingFailed(const QString& message)
{
    return exportFailed(QStringLiteral("Video encoding failed: %1").arg(message));
}

struct FrameDeleter { void operator()(AVFrame* frame) const { av_frame_free(&frame); } };
struct PacketDeleter { void operator()(AVPacket* packet) const { av_packet_free(&packet); } };
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

} // namespace

struct VideoEncoder::Impl {
    Settings settings;
    QString finalPath;
    QString temporaryPath;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFilterGraph* graph = nullptr; // GIF palette graph
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    FramePtr frame{av_frame_alloc()};
    FramePtr input{av_frame_alloc()}; // the picture in FFmpeg's padded layout
    PacketPtr packet{av_packet_alloc()};
    int frames = 0;
    bool headerWritten = false;
    bool finished = false;

    ~Impl()
    {
        if (format && headerWritten && !finished)
            av_write_trailer(format);
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        sws_freeContext(scaler);
        avfilter_graph_free(&graph);
        if (!finished && !temporaryPath.isEmpty())
            QFile::remove(temporaryPath);
    }

    bool isGif() const { return settings.format == Format::gif; }

    core::Status openCodec();
    core::Status openGifGraph();
    core::Status writePackets();
    core::Status encode(AVFrame* input);
    core::Status drainGraph();
    int64_t gifTimestamp(int index) const
    {
        return std::llround(double(index) * settings.gifFrameDelay * 100.0);
    }
};

core::Status VideoEncoder::Impl::openCodec()
{
    const AVCodec* encoder = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    switch (settings.format) {
    case Format::mp4H264:
    case Format::movH264:
        encoder = avcodec_find_encoder_by_name("libx264");
        break;
    case Format::movProRes4444:
        encoder = avcodec_find_encoder_by_name("prores_ks");
        pixelFormat = AV_PIX_FMT_YUVA444P10LE;
        break;
    case Format::gif:
        encoder = avcodec_find_encoder(AV_CODEC_ID_GIF);
        pixelFormat = AV_PIX_FMT_PAL8;
        break;
    }
    if (!encoder)
        return encodingFailed(QStringLiteral("this computer's FFmpeg has no encoder for the format."));
    codec = avcodec_alloc_context3(encoder);
    if (!codec)
        return encodingFailed(QStringLiteral("out of memory."));
    codec->width = settings.width;
    codec->height = settings.height;
    codec->pix_fmt = pixelFormat;
    codec->sample_aspect_ratio = AVRational{1, 1};
    if (isGif()) {
        codec->time_base = AVRational{1, 100}; // GIF delays are centiseconds
    } else {
        codec->time_base = AVRational{1, settings.fps};
        codec->framerate = AVRational{settings.fps, 1};
    }
    if (settings.format == Format::movProRes4444)
        av_opt_set(codec->priv_data, "profile", "4444", 0);
    // As many threads as the encoder can use, as the ffmpeg command line does (the library's
    // own default is one).
    codec->thread_count = 0;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int error = avcodec_open2(codec, encoder, nullptr); error < 0)
        return encodingFailed(QStringLiteral("the encoder could not start (%1).").arg(ffmpegError(error)));

    stream = avformat_new_stream(format, nullptr);
    if (!stream)
        return encodingFailed(QStringLiteral("out of memory."));
    stream->time_base = codec->time_base;
    if (!isGif())
        stream->avg_frame_rate = AVRational{settings.fps, 1};
    if (const int error = avcodec_parameters_from_context(stream->codecpar, codec); error < 0)
        return encodingFailed(ffmpegError(error));
    return core::Done{};
}

core::Status VideoEncoder::Impl::openGifGraph()
{
    graph = avfilter_graph_alloc();
    if (!graph)
        return encodingFailed(QStringLiteral("out of memory."));
    // One palette for the whole clip, then every frame mapped onto it.
    const QByteArray arguments = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
                                     .arg(settings.width)
                                     .arg(settings.height)
                                     .arg(int(AV_PIX_FMT_BGRA))
                                     .toLatin1();
    int error = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", arguments.constData(),
                                             nullptr, graph);
    if (error >= 0)
        error = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph);
    if (error < 0)
        return encodingFailed(QStringLiteral("the GIF palette could not be set up (%1).").arg(ffmpegError(error)));

    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    error = avfilter_graph_parse_ptr(graph, "split[a][b];[a]palettegen[p];[b][p]paletteuse", &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (error >= 0)
        error = avfilter_graph_config(graph, nullptr);
    if (error < 0)
        return encodingFailed(QStringLiteral("the GIF palette could not be set up (%1).").arg(ffmpegError(error)));
    return core::Done{};
}

core::Status VideoEncoder::Impl::writePackets()
{
    for (;;) {
        const int received = avcodec_receive_packet(codec, packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return core::Done{};
        if (received < 0)
            return encodingFailed(ffmpegError(received));
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(format, packet.get());
        av_packet_unref(packet.get());
        if (written < 0)
            return encodingFailed(QStringLiteral("the file could not be written (%1).").arg(ffmpegError(written)));
    }
}

core::Status VideoEncoder::Impl::encode(AVFrame* input)
{
    const int sent = avcodec_send_frame(codec, input);
    if (sent < 0 && sent != AVERROR_EOF)
        return encodingFailed(ffmpegError(sent));
    return writePackets();
}

core::Status VideoEncoder::Impl::drainGraph()
{
    FramePtr filtered(av_frame_alloc());
    for (;;) {
        const int got = av_buffersink_get_frame(sink, filtered.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return core::Done{};
        if (got < 0)
            return encodingFailed(ffmpegError(got));
        filtered->pict_type = AV_PICTURE_TYPE_NONE;
        auto status = encode(filtered.get());
        av_frame_unref(filtered.get());
        if (!status)
            return status;
    }
}

VideoEncoder::VideoEncoder(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
VideoEncoder::~VideoEncoder() = default;

core::Result<std::unique_ptr<VideoEncoder>> VideoEncoder::open(const QString& path, const Settings& requested)
{
    // The encoders' progress chatter stays out of the application's output; errors come back
    // as return codes.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    auto impl = std::make_unique<Impl>();
    impl->settings = requested;
    Settings& settings = impl->settings;
    if (settings.format != Format::gif) {
        // 4:2:0 and the movie containers want even sides.
        settings.width -= settings.width % 2;
        settings.height -= settings.height % 2;
    }
    if (settings.width < 2 || settings.height < 2 || settings.fps < 1)
        return encodingFailed(QStringLiteral("the frame size or rate is not usable."));
    if (!impl->frame || !impl->input || !impl->packet)
        return encodingFailed(QStringLiteral("out of memory."));

    const QFileInfo target(path);
    impl->finalPath = target.absoluteFilePath();
    impl->temporaryPath = ExportLeftovers::partialPathFor(impl->finalPath);

    const char* container = settings.format == Format::mp4H264 ? "mp4" : settings.format == Format::gif ? "gif" : "mov";
    const QByteArray temporary = QFile::encodeName(impl->temporaryPath);
    if (avformat_alloc_output_context2(&impl->format, nullptr, container, temporary.constData()) < 0 || !impl->format)
        return encodingFailed(QStringLiteral("the container could not be made."));
    if (auto status = impl->openCodec(); !status)
        return status.error();
    if (impl->isGif()) {
        if (auto status = impl->openGifGraph(); !status)
            return status.error();
    } else {
        impl->scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width, settings.height,
                                      impl->codec->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!impl->scaler)
            return encodingFailed(QStringLiteral("the pixel conversion could not be set up."));
    }
    if (const int error = avio_open(&impl->format->pb, temporary.constData(), AVIO_FLAG_WRITE); error < 0)
        return encodingFailed(QStringLiteral("%1 could not be created (%2).").arg(target.fileName(), ffmpegError(error)));

    AVDictionary* options = nullptr;
    if (settings.format == Format::mp4H264 || settings.format == Format::movH264)
        av_dict_set(&options, "movflags", "+faststart", 0);
    if (settings.format == Format::gif)
        av_dict_set(&options, "loop", "0", 0); // loop forever
    const int header = avformat_write_header(impl->format, &options);
    av_dict_free(&options);
    if (header < 0)
        return encodingFailed(QStringLiteral("couldn't start (%1).").arg(ffmpegError(header)));
    impl->headerWritten = true;
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(impl)));
}

core::Status VideoEncoder::addFrame(const QImage& picture)
{
    Impl& d = *m_impl;
    if (d.finished)
        return encodingFailed(QStringLiteral("the file is already finished."));
    QImage image = picture;
    if (image.width() != d.settings.width || image.height() != d.settings.height)
        image = image.scaled(d.settings.width, d.settings.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Straight alpha in memory order B, G, R, A on little-endian machines: FFmpeg's BGRA.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return encodingFailed(QStringLiteral("a frame could not be read."));

    AVFrame* frame = d.frame.get();
    av_frame_unref(frame);
    if (d.isGif()) {
        frame->format = AV_PIX_FMT_BGRA;
        frame->width = d.settings.width;
        frame->height = d.settings.height;
        if (const int error = av_frame_get_buffer(frame, 0); error < 0)
            return encodingFailed(ffmpegError(error));
        av_image_copy_plane(frame->data[0], frame->linesize[0], image.constBits(), int(image.bytesPerLine()),
                            d.settings.width * 4, d.settings.height);
        frame->pts = d.gifTimestamp(d.frames);
        if (const int error = av_buffersrc_add_frame_flags(d.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF); error < 0)
            return encodingFailed(ffmpegError(error));
        ++d.frames;
        return d.drainGraph();
    }

    // swscale's vector code reads (and writes) a little past the end of rows: both sides of
    // the conversion are FFmpeg's own padded frames, never the picture's exact buffer.
    AVFrame* input = d.input.get();
    av_frame_unref(input);
    input->format = AV_PIX_FMT_BGRA;
    input->width = d.settings.width;
    input->height = d.settings.height;
    if (const int error = av_frame_get_buffer(input, 0); error < 0)
        return encodingFailed(ffmpegError(error));
    av_image_copy_plane(input->data[0], input->linesize[0], image.constBits(), int(image.bytesPerLine()),
                        d.settings.width * 4, d.settings.height);
    frame->format = d.codec->pix_fmt;
    frame->width = d.settings.width;
    frame->height = d.settings.height;
    if (const int error = av_frame_get_buffer(frame, 0); error < 0)
        return encodingFailed(ffmpegError(error));
    sws_scale(d.scaler, input->data, input->linesize, 0, d.settings.height, frame->data, frame->linesize);
    frame->pts = d.frames;
    ++d.frames;
    return d.encode(frame);
}

core::Status VideoEncoder::finish()
{
    Impl& d = *m_impl;
    if (d.finished)
        return core::Done{};
    if (d.frames == 0)
        return encodingFailed(QStringLiteral("No frames to encode."));
    if (d.isGif()) {
        if (const int error = av_buffersrc_add_frame_flags(d.source, nullptr, 0); error < 0)
            return encodingFailed(ffmpegError(error));
        if (auto status = d.drainGraph(); !status)
            return status;
    }
    if (auto status = d.encode(nullptr); !status)
        return status;
    const int trailer = av_write_trailer(d.format);
    d.headerWritten = false;
    const int closed = avio_closep(&d.format->pb);
    if (trailer < 0 || closed < 0)
        return encodingFailed(QStringLiteral("the file could not be finished (%1).").arg(ffmpegError(trailer < 0 ? trailer : closed)));
    // rename(2) replaces an existing file in one step.
    if (std::rename(QFile::encodeName(d.temporaryPath).constData(), QFile::encodeName(d.finalPath).constData()) != 0)
        return encodingFailed(QStringLiteral("%1 could not be moved into place (%2).")
                                  .arg(QFileInfo(d.finalPath).fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    d.finished = true;
    return core::Done{};
}

int VideoEncoder::frameCount() const { return m_impl->frames; }
int VideoEncoder::width() const { return m_impl->settings.width; }
int VideoEncoder::height() const { return m_impl->settings.height; }

} // namespace sculptory::exporting
