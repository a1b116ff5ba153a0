#include "export/detail/MovieWriter.h"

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

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace sculptory::exporting::detail {

namespace {

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct FrameDeleter { void operator()(AVFrame* frame) const { av_frame_free(&frame); } };
struct PacketDeleter { void operator()(AVPacket* packet) const { av_packet_free(&packet); } };
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

using Format = VideoEncoder::Format;

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// An unnamed file beside the destination that holds a GIF's frames until the palette is made:
// made with O_TMPFILE, or where the file system cannot, under a name removed at once, so that
// nothing is left behind whatever becomes of the export. It is read and written with the
// system's own calls, so that a failure keeps the system's reason: Qt's files report a write
// cut short by a full drive as "Unknown error".
class FrameSpool {
public:
    FrameSpool() = default;
    FrameSpool(const FrameSpool&) = delete;
    FrameSpool& operator=(const FrameSpool&) = delete;
    ~FrameSpool()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // 0, or the error number.
    int open(const QString& folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        m_fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
        QByteArray pattern = path + "/.sculptory-gif-frames-XXXXXX";
        m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd < 0)
            return errno;
        ::unlink(pattern.constData());
        return 0;
    }

    // Appends `size` bytes; 0, or the error number.
    int append(const std::uint8_t* data, qint64 size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, std::size_t(size));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written < 0 ? errno : ENOSPC; // no progress and no error: a full drive
            data += written;
            size -= written;
        }
        return 0;
    }

    // Reads `size` bytes at `offset`; 0, or the error number.
    int read(qint64 offset, std::uint8_t* data, qint64 size) const
    {
        while (size > 0) {
            const ssize_t read = ::pread(m_fd, data, std::size_t(size), off_t(offset));
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                return read < 0 ? errno : EIO; // the file is shorter than what went in
            data += read;
            size -= read;
            offset += read;
        }
        return 0;
    }

private:
    int m_fd = -1;
};

// The encoder, the container and, for GIFs, the palette filter graphs of one file.
//
// A GIF's 256 colours are chosen for the whole clip, so no frame can be mapped onto them
// before the last has been seen. Rather than keep every frame in memory until then (a minute
// of 1080p is gigabytes), each frame goes into the palette's colour count as it comes and is
// spooled, as it stands, to an unnamed temporary file beside the destination; at the end the
// palette is made and the spooled frames are read back one at a time and mapped onto it.
// The filters and their settings are those of the one-graph form
// (split, palettegen, paletteuse), so the file comes out the same.
class FfmpegMovieWriter final : public MovieWriter {
public:
    explicit FfmpegMovieWriter(const VideoEncoder::Settings& settings) : settings(settings) {}
    ~FfmpegMovieWriter() override;

    QString open(const QString& path, const QString& displayName);
    QString addFrame(const QImage& image) override;
    QString finish(const std::function<bool(int written)>& written) override;
    int framesWritten() const override { return packetsWritten; }

private:
    VideoEncoder::Settings settings;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFilterGraph* graph = nullptr; // GIF: counts the colours, then maps the frames
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFilterGraph* mapGraph = nullptr; // GIF: maps the spooled frames onto the palette
    AVFilterContext* mapSource = nullptr;
    AVFilterContext* paletteSource = nullptr;
    AVFilterContext* mapSink = nullptr;
    std::unique_ptr<FrameSpool> spool; // GIF: the frames, BGRA rows one after another
    QString spoolFolder;
    FramePtr frame{av_frame_alloc()};
    FramePtr input{av_frame_alloc()}; // the picture in FFmpeg's padded layout
    PacketPtr packet{av_packet_alloc()};
    int frames = 0;
    int packetsWritten = 0; // one a frame, for every format written here
    std::function<bool(int written)> onWritten; // while finishing
    bool stopped = false;
    bool headerWritten = false;

    bool isGif() const { return settings.format == Format::gif; }
    // Gives `target` a picture buffer of the movie's size in `pixelFormat` that this writer
    // alone holds: the one it has when no one else refers to it, else a new one.
    int reusableBuffer(AVFrame* target, AVPixelFormat pixelFormat) const;

    QString openCodec();
    SwsContext* makeScaler(AVPixelFormat pixelFormat) const;
    QString openGifGraph();
    QString openMapGraph(const AVFrame& palette);
    QString finishGif();
    QString writePackets();
    QString encode(AVFrame* input);
    QString drainGraph(AVFilterContext* from);
    int64_t gifTimestamp(int index) const
    {
        return std::llround(double(index) * settings.gifFrameDelay * 100.0);
    }
};

QString FfmpegMovieWriter::openCodec()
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
        return QStringLiteral("this computer's FFmpeg has no encoder for the format.");
    codec = avcodec_alloc_context3(encoder);
    if (!codec)
        return QStringLiteral("out of memory.");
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
        return QStringLiteral("the encoder could not start (%1).").arg(ffmpegError(error));

    stream = avformat_new_stream(format, nullptr);
    if (!stream)
        return QStringLiteral("out of memory.");
    stream->time_base = codec->time_base;
    if (!isGif())
        stream->avg_frame_rate = AVRational{settings.fps, 1};
    if (const int error = avcodec_parameters_from_context(stream->codecpar, codec); error < 0)
        return ffmpegError(error);
    return {};
}

// The picture's conversion to the encoder's pixels, bicubic as the ffmpeg command line's.
// For H.264 it is spread over the processor's cores in bands of rows, as that command line's
// scale filter does (the bands give the same pixels as one pass): it is the one serial step
// between frames while the encoder's threads work on earlier ones, and in one thread it held
// a 1080p movie to about three cores' worth of work. The conversion to ProRes's 4:4:4 with
// alpha stays in one thread through the plain call: through the frame call that bands need
// it took 80 MiB more at 1080p, for no gain beside that encoder's own time.
bool convertsInBands(AVPixelFormat pixelFormat)
{
    return pixelFormat == AV_PIX_FMT_YUV420P;
}

SwsContext* FfmpegMovieWriter::makeScaler(AVPixelFormat pixelFormat) const
{
    const int threads = convertsInBands(pixelFormat) ? 0 : 1; // 0: as many as there are cores
    SwsContext* context = sws_alloc_context();
    if (!context)
        return nullptr;
    const bool set = av_opt_set_int(context, "srcw", settings.width, 0) >= 0
        && av_opt_set_int(context, "srch", settings.height, 0) >= 0
        && av_opt_set_pixel_fmt(context, "src_format", AV_PIX_FMT_BGRA, 0) >= 0
        && av_opt_set_int(context, "dstw", settings.width, 0) >= 0
        && av_opt_set_int(context, "dsth", settings.height, 0) >= 0
        && av_opt_set_pixel_fmt(context, "dst_format", pixelFormat, 0) >= 0
        && av_opt_set_int(context, "sws_flags", SWS_BICUBIC, 0) >= 0
        && av_opt_set_int(context, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    return context;
}

QString FfmpegMovieWriter::openGifGraph()
{
    graph = avfilter_graph_alloc();
    if (!graph)
        return QStringLiteral("out of memory.");
    // The colour count of the whole clip, made into a palette at its end.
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
        return QStringLiteral("the GIF palette could not be set up (%1).").arg(ffmpegError(error));

    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    error = avfilter_graph_parse_ptr(graph, "palettegen", &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (error >= 0)
        error = avfilter_graph_config(graph, nullptr);
    if (error < 0)
        return QStringLiteral("the GIF palette could not be set up (%1).").arg(ffmpegError(error));
    spool = std::make_unique<FrameSpool>();
    if (const int error = spool->open(spoolFolder); error != 0)
        return QStringLiteral("no room for the GIF's frames beside the file (%1).").arg(systemText(error));
    return {};
}

QString FfmpegMovieWriter::openMapGraph(const AVFrame& palette)
{
    mapGraph = avfilter_graph_alloc();
    if (!mapGraph)
        return QStringLiteral("out of memory.");
    const auto bufferArguments = [](int width, int height, int pixelFormat) {
        return QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
            .arg(width)
            .arg(height)
            .arg(pixelFormat)
            .toLatin1();
    };
    const QByteArray frames = bufferArguments(settings.width, settings.height, AV_PIX_FMT_BGRA);
    const QByteArray colours = bufferArguments(palette.width, palette.height, palette.format);
    const AVFilter* buffer = avfilter_get_by_name("buffer");
    int error = avfilter_graph_create_filter(&mapSource, buffer, "in", frames.constData(), nullptr, mapGraph);
    if (error >= 0)
        error = avfilter_graph_create_filter(&paletteSource, buffer, "palette", colours.constData(), nullptr, mapGraph);
    if (error >= 0)
        error = avfilter_graph_create_filter(&mapSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                             mapGraph);
    AVFilterContext* use = nullptr;
    if (error >= 0)
        error = avfilter_graph_create_filter(&use, avfilter_get_by_name("paletteuse"), "use", nullptr, nullptr, mapGraph);
    if (error >= 0)
        error = avfilter_link(mapSource, 0, use, 0);
    if (error >= 0)
        error = avfilter_link(paletteSource, 0, use, 1);
    if (error >= 0)
        error = avfilter_link(use, 0, mapSink, 0);
    if (error >= 0)
        error = avfilter_graph_config(mapGraph, nullptr);
    if (error < 0)
        return QStringLiteral("the GIF palette could not be set up (%1).").arg(ffmpegError(error));
    return {};
}

QString FfmpegMovieWriter::finishGif()
{
    // The palette, from every frame's colours.
    if (const int error = av_buffersrc_add_frame_flags(source, nullptr, 0); error < 0)
        return ffmpegError(error);
    FramePtr palette(av_frame_alloc());
    if (!palette)
        return QStringLiteral("out of memory.");
    if (const int error = av_buffersink_get_frame(sink, palette.get()); error < 0)
        return QStringLiteral("the GIF palette could not be made (%1).").arg(ffmpegError(error));
    if (QString failure = openMapGraph(*palette); !failure.isEmpty())
        return failure;
    if (const int error = av_buffersrc_add_frame_flags(paletteSource, palette.get(), 0); error >= 0) {
        if (const int closed = av_buffersrc_add_frame_flags(paletteSource, nullptr, 0); closed < 0)
            return ffmpegError(closed);
    } else {
        return ffmpegError(error);
    }

    // Every frame read back in turn, mapped and encoded.
    const qint64 rowBytes = qint64(settings.width) * 4;
    qint64 offset = 0;
    AVFrame* frame = this->frame.get();
    for (int index = 0; index < frames; ++index) {
        if (const int error = reusableBuffer(frame, AV_PIX_FMT_BGRA); error < 0)
            return ffmpegError(error);
        for (int row = 0; row < settings.height; ++row, offset += rowBytes) {
            if (const int error = spool->read(offset, frame->data[0] + qint64(row) * frame->linesize[0], rowBytes); error != 0)
                return QStringLiteral("the GIF's frames could not be read back (%1).").arg(systemText(error));
        }
        frame->pts = gifTimestamp(index);
        // The graph takes its own reference; the buffer is written again once it lets go.
        if (const int error = av_buffersrc_add_frame_flags(mapSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF); error < 0)
            return ffmpegError(error);
        if (QString failure = drainGraph(mapSink); !failure.isEmpty())
            return failure;
    }
    spool.reset();
    if (const int error = av_buffersrc_add_frame_flags(mapSource, nullptr, 0); error < 0)
        return ffmpegError(error);
    return drainGraph(mapSink);
}

QString FfmpegMovieWriter::writePackets()
{
    for (;;) {
        const int received = avcodec_receive_packet(codec, packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return ffmpegError(received);
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(format, packet.get());
        av_packet_unref(packet.get());
        if (written < 0)
            return QStringLiteral("the file could not be written (%1).").arg(ffmpegError(written));
        ++packetsWritten;
        if (onWritten && !onWritten(packetsWritten)) {
            stopped = true;
            return stoppedText();
        }
    }
}

QString FfmpegMovieWriter::encode(AVFrame* input)
{
    const int sent = avcodec_send_frame(codec, input);
    if (sent < 0 && sent != AVERROR_EOF)
        return ffmpegError(sent);
    return writePackets();
}

QString FfmpegMovieWriter::drainGraph(AVFilterContext* from)
{
    FramePtr filtered(av_frame_alloc());
    for (;;) {
        const int got = av_buffersink_get_frame(from, filtered.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return {};
        if (got < 0)
            return ffmpegError(got);
        filtered->pict_type = AV_PICTURE_TYPE_NONE;
        QString failure = encode(filtered.get());
        av_frame_unref(filtered.get());
        if (!failure.isEmpty())
            return failure;
    }
}

FfmpegMovieWriter::~FfmpegMovieWriter()
{
    if (format && headerWritten)
        av_write_trailer(format);
    if (format && format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&codec);
    sws_freeContext(scaler);
    avfilter_graph_free(&graph);
    avfilter_graph_free(&mapGraph);
}

QString FfmpegMovieWriter::open(const QString& path, const QString& displayName)
{
    if (!frame || !input || !packet)
        return QStringLiteral("out of memory.");
    const char* container = settings.format == Format::mp4H264 ? "mp4" : settings.format == Format::gif ? "gif" : "mov";
    const QByteArray file = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&format, nullptr, container, file.constData()) < 0 || !format)
        return QStringLiteral("the container could not be made.");
    if (QString failure = openCodec(); !failure.isEmpty())
        return failure;
    if (isGif()) {
        spoolFolder = QFileInfo(path).absolutePath();
        if (QString failure = openGifGraph(); !failure.isEmpty())
            return failure;
    } else {
        scaler = makeScaler(codec->pix_fmt);
        if (!scaler)
            return QStringLiteral("the pixel conversion could not be set up.");
    }
    if (const int error = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE); error < 0)
        return QStringLiteral("%1 could not be created (%2).").arg(displayName, ffmpegError(error));

    AVDictionary* options = nullptr;
    if (settings.format == Format::mp4H264 || settings.format == Format::movH264)
        av_dict_set(&options, "movflags", "+faststart", 0);
    if (settings.format == Format::gif)
        av_dict_set(&options, "loop", "0", 0); // loop forever
    const int header = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (header < 0)
        return QStringLiteral("couldn't start (%1).").arg(ffmpegError(header));
    headerWritten = true;
    return {};
}

int FfmpegMovieWriter::reusableBuffer(AVFrame* target, AVPixelFormat pixelFormat) const
{
    if (target->buf[0] && av_frame_is_writable(target))
        return 0;
    av_frame_unref(target); // whoever still holds it keeps it; it is written over here
    target->format = pixelFormat;
    target->width = settings.width;
    target->height = settings.height;
    return av_frame_get_buffer(target, 0);
}

QString FfmpegMovieWriter::addFrame(const QImage& image)
{
    AVFrame* frame = this->frame.get();
    if (isGif()) {
        // The colour count reads the frame and lets it go; the spool keeps its rows.
        if (const int error = reusableBuffer(frame, AV_PIX_FMT_BGRA); error < 0)
            return ffmpegError(error);
        av_image_copy_plane(frame->data[0], frame->linesize[0], image.constBits(), int(image.bytesPerLine()),
                            settings.width * 4, settings.height);
        frame->pts = gifTimestamp(frames);
        if (const int error = av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF); error < 0)
            return ffmpegError(error);
        // The rows one after another: in one piece when the picture holds them so.
        const qint64 rowBytes = qint64(settings.width) * 4;
        const bool contiguous = image.bytesPerLine() == rowBytes;
        for (int row = 0; row < settings.height; row += contiguous ? settings.height : 1) {
            const qint64 size = contiguous ? rowBytes * settings.height : rowBytes;
            if (const int error = spool->append(image.constScanLine(row), size); error != 0)
                return QStringLiteral("the GIF's frames could not be kept beside the file (%1).").arg(systemText(error));
        }
        ++frames;
        // Runs the graph: the colour count takes the frame in and lets it go (it gives
        // nothing out before the end).
        return drainGraph(sink);
    }

    // swscale's vector code reads (and writes) a little past the end of rows: both sides of
    // the conversion are FFmpeg's own padded frames, never the picture's exact buffer. Both
    // are made once and written again for every picture (a fresh 8 MB buffer a frame costs
    // as much in page clearing as the colour conversion); while an encoder still holds the
    // last frame, the next one gets a fresh buffer.
    AVFrame* input = this->input.get();
    if (const int error = reusableBuffer(input, AV_PIX_FMT_BGRA); error < 0)
        return ffmpegError(error);
    av_image_copy_plane(input->data[0], input->linesize[0], image.constBits(), int(image.bytesPerLine()),
                        settings.width * 4, settings.height);
    if (const int error = reusableBuffer(frame, codec->pix_fmt); error < 0)
        return ffmpegError(error);
    if (!convertsInBands(codec->pix_fmt))
        sws_scale(scaler, input->data, input->linesize, 0, settings.height, frame->data, frame->linesize);
    else if (const int error = sws_scale_frame(scaler, frame, input); error < 0) // the call that bands
        return ffmpegError(error);
    frame->pts = frames;
    ++frames;
    return encode(frame);
}

QString FfmpegMovieWriter::finish(const std::function<bool(int written)>& written)
{
    if (stopped)
        return stoppedText();
    onWritten = written;
    if (isGif()) {
        if (QString failure = finishGif(); !failure.isEmpty())
            return failure;
    }
    if (QString failure = encode(nullptr); !failure.isEmpty())
        return failure;
    const int trailer = av_write_trailer(format);
    headerWritten = false;
    const int closed = avio_closep(&format->pb);
    if (trailer < 0 || closed < 0)
        return QStringLiteral("the file could not be finished (%1).").arg(ffmpegError(trailer < 0 ? trailer : closed));
    return {};
}

} // namespace

} // namespace sculptory::exporting::detail

extern "C" Q_DECL_EXPORT sculptory::exporting::detail::MovieWriter*
sculptoryOpenMovie(const QString& path, const QString& displayName,
                   const sculptory::exporting::VideoEncoder::Settings& settings, QString* failure)
{
    // The encoders' progress chatter stays out of the application's output; errors come back
    // as return codes.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    auto writer = std::make_unique<sculptory::exporting::detail::FfmpegMovieWriter>(settings);
    *failure = writer->open(path, displayName);
    return failure->isEmpty() ? writer.release() : nullptr;
}
