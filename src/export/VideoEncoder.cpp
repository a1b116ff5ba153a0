/*
 * Checks and prepares frames, hands them to a movie writer loaded from the video plug-in, and puts
 * the finished file in place. The order is open, addFrame for each picture, then finish. Impl owns
 * the writer and the temporary path from open onwards, so an early return or a dropped encoder
 * cleans up through its destructor.
 */
#include "export/VideoEncoder.h"

#include "export/ExportError.h"
#include "export/ExportLeftovers.h"
#include "export/detail/MovieWriter.h"

#include "core/PluginLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sculptory::exporting {

namespace {

core::AppError encodingFailed(const QString& message)
{
    return exportFailed(QStringLiteral("Video encoding failed: %1").arg(message));
}

} // namespace

struct VideoEncoder::Impl {
    Settings settings;
    QString finalPath;
    QString temporaryPath;
    std::unique_ptr<detail::MovieWriter> writer;
    int frames = 0;
    bool finished = false;

    ~Impl()
    {
        // The writer is destroyed before its file is removed. An empty path means open stopped
        // before it had named a temporary file.
        writer.reset();
        if (!finished && !temporaryPath.isEmpty())
            QFile::remove(temporaryPath);
    }
};

VideoEncoder::VideoEncoder(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
VideoEncoder::~VideoEncoder() = default;

core::Result<std::unique_ptr<VideoEncoder>> VideoEncoder::open(const QString& path, const Settings& requested)
{
    auto impl = std::make_unique<Impl>();
    impl->settings = requested;
    Settings& settings = impl->settings;
    // An odd side loses one pixel, so 1081 becomes 1080; a GIF keeps its odd sides.
    if (settings.format != Format::gif) {
        // 4:2:0 and the movie containers want even sides.
        settings.width -= settings.width % 2;
        settings.height -= settings.height % 2;
    }
    // Tested after the rounding: a movie side of 1 has become 0 by now and is refused.
    if (settings.width < 2 || settings.height < 2 || settings.fps < 1)
        return encodingFailed(QStringLiteral("the frame size or rate is not usable."));

    std::string why;
    const auto openMovie = core::pluginFunction<detail::OpenMovieEntry>(SCULPTORY_VIDEO_PLUGIN, detail::kOpenMovieSymbol, &why);
    if (!openMovie)
        return encodingFailed(QStringLiteral("the video plug-in could not be loaded (%1).").arg(QString::fromStdString(why)));

    const QFileInfo target(path);
    impl->finalPath = target.absoluteFilePath();
    impl->temporaryPath = ExportLeftovers::partialPathFor(impl->finalPath);
    QString failure;
    // The entry point returns a raw pointer, which the unique_ptr owns from here on.
    impl->writer.reset(openMovie(impl->temporaryPath, target.fileName(), settings, &failure));
    if (!impl->writer)
        return encodingFailed(failure);
    // The constructor is private, so make_unique could not call it.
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
    // A null input picture stays null through the scaling and conversion, so this one test covers
    // it too.
    if (image.isNull())
        return encodingFailed(QStringLiteral("a frame could not be read."));
    if (const QString failure = d.writer->addFrame(image); !failure.isEmpty())
        return encodingFailed(failure);
    ++d.frames;
    return core::Done{};
}

core::Status VideoEncoder::finish(const std::function<bool(int written)>& written)
{
    Impl& d = *m_impl;
    // A repeated call after success does nothing and does not call the callback.
    if (d.finished)
        return core::Done{};
    if (d.frames == 0)
        return encodingFailed(QStringLiteral("No frames to encode."));
    if (const QString failure = d.writer->finish(written); !failure.isEmpty())
        return encodingFailed(failure);
    // The writer goes before the rename; from here writtenFrames answers with the count of
    // accepted frames.
    d.writer.reset();
    // rename(2) replaces an existing file in one step.
    if (std::rename(QFile::encodeName(d.temporaryPath).constData(), QFile::encodeName(d.finalPath).constData()) != 0)
        return encodingFailed(QStringLiteral("%1 could not be moved into place (%2).")
                                  .arg(QFileInfo(d.finalPath).fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    // Set only after the rename, so that a failed move still lets the destructor remove the
    // temporary file.
    d.finished = true;
    return core::Done{};
}

int VideoEncoder::frameCount() const { return m_impl->frames; }
int VideoEncoder::writtenFrames() const { return m_impl->writer ? m_impl->writer->framesWritten() : m_impl->frames; }
int VideoEncoder::width() const { return m_impl->settings.width; }
int VideoEncoder::height() const { return m_impl->settings.height; }

} // namespace sculptory::exporting
