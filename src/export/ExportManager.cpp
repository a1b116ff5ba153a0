/*
 * Turns a job into files or clipboard content: it picks a destination, has a writer or renderer
 * produce the result and keeps the newest recorded export in m_lastExport. Slow work goes through
 * runInBackground, which runs one function on the worker pool and posts its outcome to a second
 * one on the GUI thread; results pass between the two in shared_ptr values that the first fills
 * before the second reads them. Model files and clips choose their target before the work, stills
 * after rendering. A clip also has a stop flag, kept in m_stopVideo, which doubles as its identity
 * when queued progress arrives.
 */
#include "export/ExportManager.h"

#include "export/ExportCaption.h"
#include "export/ExportChooser.h"
#include "export/ExportDestinations.h"
#include "export/ExportError.h"
#include "export/ModelExport.h"
#include "export/ModelSnapshotRenderer.h"
#include "export/PrintPlacement.h"
#include "export/TurntableVideoExporter.h"
#include "export/Watermark.h"
#include "export/detail/MovieFrame.h"

#include "core/ExportDestination.h"
#include "core/Formatting.h"
#include "core/ImageIOUtils.h"
#include "core/LongWorkPool.h"
#include "mesh/ModelVersions.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

namespace sculptory::exporting {

namespace {

constexpr int kStillSide = 2048;
constexpr int kBadgeSide = 512;
// Where in a movie the thumbnail frame is read, in seconds from the start.
constexpr double kFirstFrameSeconds = 0.1;
// Longest side, in pixels, of the live preview frames sent to the GUI thread during a clip render.
constexpr int kLiveFrameSide = 360;

QString missingModelText() { return QStringLiteral("The model file for this job is missing. Is the workspace drive connected?"); }

// Shared by exportStill and copyStill, so the saved and the copied picture differ only in the view
// direction. A null image means the render failed; both callers test for that before decorating.
QImage renderJobStill(const QString& model, std::optional<QVector3D> viewDirection)
{
    ModelSnapshotRenderer::StillOptions options;
    options.size = QSizeF(kStillSide, kStillSide);
    options.angle = RenderAngle::threeQuarter;
    options.background = RenderBackground::transparent;
    options.viewDirection = viewDirection;
    return ModelSnapshotRenderer::renderStill(model, options);
}

// The badge goes on before the watermark, and SourceBadge is told whether a watermark will follow.
// With no sources and no watermark the picture comes back unchanged.
QImage decorate(QImage still, const QList<QImage>& sources, bool watermark)
{
    if (!sources.isEmpty())
        still = SourceBadge::apply(still, sources, watermark);
    if (watermark)
        still = Watermark::apply(still);
    return still;
}

// The exporter's options for a motion clip or GIF; reads the badge photos, so it runs on the
// worker.
VideoOptions clipOptions(const core::GenerationJob& job, const VideoExportSettings& settings)
{
    // The photos are read from disk only when the badge is wanted. A job without caption text
    // passes an empty string on.
    return settings.exporterOptions(settings.sourceBadge ? ExportManager::sourceBadgeImages(job) : QList<QImage>(),
                                    ExportCaption::text(job, settings.caption).value_or(QString()));
}

} // namespace

// Extrapolates from the average time per finished frame. With 30 of 120 frames done after 15
// seconds, a frame costs 0.5 seconds and the other 90 need 45 seconds.
std::optional<double> VideoRenderProgress::secondsLeft() const
{
    // Without a finished frame there is no pace to go by, and the division below would be by zero.
    if (done <= 0 || total <= 0)
        return std::nullopt;
    // The clamp to zero keeps the estimate from turning negative should done ever exceed total.
    return elapsedSeconds / double(done) * double(std::max(total - done, 0));
}

QString VideoRenderProgress::text() const
{
    if (done <= 0)
        return QStringLiteral("Preparing the model\u2026");
    QString text = QStringLiteral("Frame %1 of %2").arg(done).arg(total);
    // The estimate is rounded to whole seconds and shown as at least 1, so 0.3 seconds left reads
    // as one second. On the last frame it is dropped altogether.
    if (const std::optional<double> left = secondsLeft(); left && done < total)
        text += QStringLiteral(" \u00B7 about %1 left").arg(core::formatDuration(std::max(1.0, std::round(*left))));
    return text;
}

ExportManager::ExportManager(QObject* parent) : QObject(parent)
{
    // Quitting never waits for a render: the worker stops after its frame and removes its file.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ExportManager::cancelVideoRender);
}

// Only raises the flag and does not wait. The worker shares ownership of the flag and reaches the
// manager through a QPointer, so it can still read the flag and notice that the manager is gone.
ExportManager::~ExportManager()
{
    cancelVideoRender();
}

// Asks for a stop without changing any visible state: the name and progress stay set until
// exportClip's finishing step clears them. The flag is atomic because the worker reads it while
// the GUI thread writes it. Calling this again, or with no clip, has no effect.
void ExportManager::cancelVideoRender()
{
    if (m_stopVideo)
        m_stopVideo->store(true);
}

void ExportManager::setVideoProgress(const std::optional<VideoRenderProgress>& progress)
{
    if (progress == m_videoProgress)
        return;
    m_videoProgress = progress;
    emit videoProgressChanged();
}

void ExportManager::setChooser(std::shared_ptr<ExportChooser> chooser) { m_chooser = std::move(chooser); }

void ExportManager::setLastExport(std::optional<ExportPreview> preview)
{
    // Previews compare by id alone, and noteExport gives each record a new id. Exporting twice to
    // the same path therefore still notifies, while dismissing when there is nothing to dismiss
    // does not.
    const bool same = (!preview && !m_lastExport) || (preview && m_lastExport && *preview == *m_lastExport);
    if (same)
        return;
    m_lastExport = std::move(preview);
    emit lastExportChanged();
}

void ExportManager::setRenderingVideo(const std::optional<QString>& name)
{
    // The two values are compared separately, so going from one clip name straight to another
    // emits the name signal but not the rendering one.
    const bool rendering = name.has_value();
    if (m_isRenderingVideo != rendering) {
        m_isRenderingVideo = rendering;
        emit isRenderingVideoChanged(rendering);
    }
    if (m_renderingVideoName != name) {
        m_renderingVideoName = name;
        emit renderingVideoNameChanged(name.value_or(QString()));
    }
}

// Returns none both for a cancelled panel and for a missing chooser; callers pass that on as a
// successful result without a path, not as an error. When the preference is not to ask, no panel
// opens and the chooser is not needed.
std::optional<QString> ExportManager::destinationURL(const QString& name)
{
    if (!core::ExportDestination::shared().askWhereToSave())
        return ExportDestinations::collisionFreeURL(ExportDestinations::folderWhenNotAsked(), name);
    if (!m_chooser)
        return std::nullopt;
    const auto chosen = m_chooser->chooseSaveFile({QStringLiteral("Export"), ExportDestinations::panelStartFolder(), name});
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    // Reached only for an accepted choice, so a cancelled panel leaves the remembered folder as it
    // was.
    ExportDestinations::setLastAskedDirectory(QFileInfo(*chosen).absolutePath());
    // The panel has asked before replacing a file; the writers replace it only once the new
    // file is complete, so nothing is deleted here.
    return chosen;
}

// Follows the same rules as destinationURL, but yields the folder itself: no file name is made up
// and no collision is checked here.
std::optional<QString> ExportManager::destinationFolder()
{
    if (!core::ExportDestination::shared().askWhereToSave())
        return ExportDestinations::folderWhenNotAsked();
    if (!m_chooser)
        return std::nullopt;
    const auto chosen = m_chooser->chooseFolder({QStringLiteral("Choose a Folder for the Export"), QString(),
                                                 QStringLiteral("Export Here"), ExportDestinations::panelStartFolder()});
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    ExportDestinations::setLastAskedDirectory(*chosen);
    return chosen;
}

// The work function runs on a pool thread and may outlive the manager, so it must not use this; it
// should own copies of what it needs. The finish function may capture this, because it is called
// only after the check below. If the manager is gone by then, finish is skipped and the caller's
// callback is not run.
void ExportManager::runInBackground(std::function<core::Status()> work, std::function<void(core::Status)> finish)
{
    // Guards the raw this captured by finish functions: the pointer turns null when the manager is
    // destroyed.
    QPointer<ExportManager> self(this);
    (void)QtConcurrent::run(core::longWorkPool(), [self, work = std::move(work), finish = std::move(finish)]() mutable {
        core::Status status = work();
        // The result is posted to the application object rather than to the manager, so posting
        // does not touch a manager that may already be gone. The test of self then happens on the
        // GUI thread, where the manager lives, and so cannot race with its destruction.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, status = std::move(status), finish = std::move(finish)]() mutable {
                if (self)
                    finish(std::move(status));
            },
            Qt::QueuedConnection);
    });
}

void ExportManager::exportModel(const core::GenerationJob& job, ExportFormat format, int printResolution,
                                bool geometryOnly, Done done)
{
    // What can be refused without writing is refused before a panel opens.
    if (format == ExportFormat::video || format == ExportFormat::image || !isAvailable(format, job)) {
        // Called with an empty target purely to obtain the matching error. This counts on write
        // failing for every case the condition above lets in, since the error is read without
        // testing the result.
        done(ModelExport::write(job, format, printResolution, geometryOnly, QString()).error());
        return;
    }
    writeModelFile(ExportDestinations::safeFileName(job.name), format, std::move(done),
                   [job, format, printResolution, geometryOnly](const QString& target) {
                       return ModelExport::write(job, format, printResolution, geometryOnly, target);
                   });
}

void ExportManager::exportVersion(const core::GenerationJob& job, const mesh::ModelVersion& version, ExportFormat format,
                                  int printResolution, Done done)
{
    // Only the two picture formats are turned away up front. Any other reason a version cannot be
    // written surfaces from the worker, after the destination has been chosen.
    if (format == ExportFormat::video || format == ExportFormat::image) {
        done(ModelExport::writeVersion(job, version.url, format, printResolution, QString()).error());
        return;
    }
    const QString stem = ExportDestinations::safeFileName(job.name) + QLatin1Char(' ')
        + ExportDestinations::safeFileName(version.title);
    // Copies the version's url rather than the reference, as the caller's version may be gone when
    // the worker runs.
    writeModelFile(stem, format, std::move(done), [job, model = version.url, format, printResolution](const QString& target) {
        return ModelExport::writeVersion(job, model, format, printResolution, target);
    });
}

// Common path of exportModel and exportVersion. The target is settled first, so a cancelled panel
// costs no work; the write function then runs on the worker and must not touch GUI state.
void ExportManager::writeModelFile(const QString& stem, ExportFormat format, Done done,
                                   std::function<core::Result<PrintReport>(const QString& target)> write)
{
    const QString name = QStringLiteral("%1 %2.%3").arg(stem, ExportDestinations::timestampSuffix(), fileExtension(format));
    const auto target = destinationURL(name);
    if (!target) {
        done(std::optional<QString>());
        return;
    }
    // Carries the number of dropped pieces from the worker to the finishing step, since a Status
    // has no room for it. The worker stores it before the finish is posted, so the two do not
    // access it at the same time.
    auto dropped = std::make_shared<std::size_t>(0);
    runInBackground(
        [target = *target, write = std::move(write), dropped]() -> core::Status {
            auto written = write(target);
            if (!written)
                return written.error();
            *dropped = written->droppedPieces;
            return core::Done{};
        },
        [this, target = *target, done, dropped](core::Status status) {
            if (!status) {
                done(status.error());
                return;
            }
            // No picture is passed, so noteExport tries to read the written file as an image and
            // settles for the logo if that fails.
            noteExport(target, false, {}, looseSpecksText(*dropped));
            done(std::optional<QString>(target));
        });
}

void ExportManager::exportBulk(const QList<core::GenerationJob>& jobs, ExportFormat format, int printResolution, Done done)
{
    // A clip goes through the one-at-a-time render state in exportClip, which this batch path does
    // not use.
    if (format == ExportFormat::video) {
        done(exportFailed(QStringLiteral("Video export is per model. Select a single card for it.")));
        return;
    }
    const auto folder = m_chooser ? m_chooser->chooseFolder({QStringLiteral("Export %1 %2 files").arg(jobs.size()).arg(displayName(format)),
                                                             QStringLiteral("Choose a folder for the exported models"),
                                                             QStringLiteral("Export"), QString()})
                                  : std::nullopt;
    // A missing chooser, a cancelled panel and an empty path all end as a cancelled export.
    if (!folder || folder->isEmpty()) {
        done(std::optional<QString>());
        return;
    }
    // The job list and the folder are copied into the work function, so the caller's list may
    // change meanwhile. A finished batch reports its folder and, unlike the single exports, leaves
    // m_lastExport alone.
    runInBackground(
        [=]() -> core::Status {
            auto written = ModelExport::writeBulk(jobs, format, printResolution, *folder);
            if (!written)
                return written.error();
            return core::Done{};
        },
        [folder = *folder, done](core::Status status) {
            if (!status)
                done(status.error());
            else
                done(std::optional<QString>(folder));
        });
}

void ExportManager::exportStill(const core::GenerationJob& job, bool watermark, bool sourceBadge, Done done)
{
    // The path is looked up before any work is queued, so a missing model is reported at once.
    const auto model = job.displayModelURL();
    if (!model) {
        done(exportFailed(missingModelText()));
        return;
    }
    const QString name = QStringLiteral("%1 %2.png").arg(ExportDestinations::safeFileName(job.name), ExportDestinations::timestampSuffix());
    struct Encoded {
        QImage still;
        QByteArray png;
    };
    // Keeps the decorated picture beside its PNG bytes, so that saveSnapshot can use it as the
    // thumbnail without decoding the file it just wrote.
    auto encoded = std::make_shared<Encoded>();
    // Rendering and PNG encoding (seconds for 2048 × 2048) run on the worker; only the
    // destination and the write of the finished bytes happen here.
    runInBackground(
        [=]() -> core::Status {
            const QImage picture = renderJobStill(*model, std::nullopt);
            if (picture.isNull())
                return exportFailed(QStringLiteral("Could not render this model."));
            encoded->still = decorate(picture, sourceBadge ? sourceBadgeImages(job) : QList<QImage>(), watermark);
            const auto png = core::ImageIOUtils::pngData(encoded->still);
            if (!png)
                return exportFailed(QStringLiteral("Couldn\u2019t encode the snapshot as PNG."));
            encoded->png = *png;
            return core::Done{};
        },
        [this, encoded, name, done](core::Status status) {
            if (!status) {
                done(status.error());
                return;
            }
            // The destination is asked for only now, so a failed render or encoding opens no
            // panel.
            done(saveSnapshot(encoded->png, encoded->still, name));
        });
}

// Shares the rendering steps with exportStill but chooses no destination, writes no file and
// records no export. A viewDirection of none gives the standard angle.
void ExportManager::copyStill(const core::GenerationJob& job, bool watermark, bool sourceBadge,
                              std::optional<QVector3D> viewDirection, Copied done)
{
    const auto model = job.displayModelURL();
    if (!model) {
        done(exportFailed(missingModelText()));
        return;
    }
    auto png = std::make_shared<QByteArray>();
    runInBackground(
        [=]() -> core::Status {
            const QImage picture = renderJobStill(*model, viewDirection);
            if (picture.isNull())
                return exportFailed(QStringLiteral("Could not render this model."));
            const auto bytes = core::ImageIOUtils::pngData(decorate(picture, sourceBadge ? sourceBadgeImages(job) : QList<QImage>(), watermark));
            if (!bytes)
                return exportFailed(QStringLiteral("Couldn\u2019t encode the image as PNG."));
            *png = *bytes;
            return core::Done{};
        },
        [png, done](core::Status status) {
            // The clipboard may only be used on the GUI thread, which is why this waits for the
            // finishing step. A failure leaves the previous clipboard content in place.
            if (status) {
                // Has no parent and is not deleted here, because setMimeData hands ownership to
                // the clipboard.
                auto* data = new QMimeData;
                data->setData(QStringLiteral("image/png"), *png);
                QGuiApplication::clipboard()->clear();
                QGuiApplication::clipboard()->setMimeData(data);
            }
            done(std::move(status));
        });
}

// Encodes and writes on the calling thread and returns the outcome directly instead of through a
// callback. A null image is refused before any destination is asked for.
core::Result<std::optional<QString>> ExportManager::exportSnapshot(const QImage& image, const QString& suggestedName)
{
    const auto bytes = core::ImageIOUtils::pngData(image);
    if (!bytes || image.isNull())
        return exportFailed(QStringLiteral("Couldn\u2019t encode the snapshot as PNG."));
    return saveSnapshot(*bytes, image, suggestedName);
}

// Has three outcomes: an empty optional when the panel was cancelled, an error when the write
// failed, and the path on success. The export is recorded only in the last case, so the preview
// does not point at a file that was not written.
core::Result<std::optional<QString>> ExportManager::saveSnapshot(const QByteArray& png, const QImage& image, const QString& name)
{
    const auto target = destinationURL(name);
    if (!target)
        return std::optional<QString>();
    if (auto written = writeExportFile(*target, png); !written)
        return written.error();
    noteExport(*target, false, image);
    return std::optional<QString>(*target);
}

// Runs the clip exports: the caller supplies the render step, and this method handles the
// destination, progress, stopping and reporting.
void ExportManager::exportClip(const core::GenerationJob& job, const QString& name, ClipRender render, Done done)
{
    const auto model = job.displayModelURL();
    if (!model) {
        done(exportFailed(missingModelText()));
        return;
    }
    // Asked before rendering, unlike for stills, because the render writes straight to this path.
    const auto target = destinationURL(name);
    if (!target) {
        done(std::optional<QString>());
        return;
    }
    setRenderingVideo(job.name);
    // A progress with zero frames done shows as preparing the model until the first step reports.
    setVideoProgress(VideoRenderProgress{});
    // Every clip gets a flag of its own, so an earlier cancel cannot stop a new clip. The shared
    // pointer is also compared below to tell whether a clip is still the current one.
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stopVideo = stop;
    auto thumbnail = std::make_shared<QImage>();
    QPointer<ExportManager> self(this);
    runInBackground(
        [=]() -> core::Status {
            // Lives on the worker's stack and is captured by reference, so the progress function
            // must not be kept or called after render returns.
            QElapsedTimer clock;
            clock.start();
            // After each step: the progress goes to the GUI thread, with a small copy of the
            // frame when one was drawn.
            const ClipProgress progress = [self, stop, &clock](int done, int total, const QImage& frame) {
                const VideoRenderProgress now{done, total, double(clock.elapsed()) / 1000.0};
                // Scaled on the worker to spare the GUI thread: a 1080 × 1080 frame becomes 360 ×
                // 360, while a 300 × 200 one goes as it is. A null frame has no size, so it stays
                // null and emits no preview later.
                const QImage preview = frame.width() > kLiveFrameSide || frame.height() > kLiveFrameSide
                    ? frame.scaled(kLiveFrameSide, kLiveFrameSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : frame;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, stop, now, preview] {
                        // By the time this runs the manager may be gone, the clip stopped, or
                        // another clip the current one. Late progress is dropped in those cases,
                        // or it would overwrite the state shown now.
                        if (!self || stop->load() || self->m_stopVideo != stop)
                            return;
                        self->setVideoProgress(now);
                        if (!preview.isNull())
                            emit self->videoFrameRendered(preview);
                    },
                    Qt::QueuedConnection);
                // False asks the render to stop. The flag is looked at only when the render
                // reports a step, so a cancel takes effect between frames.
                return !stop->load();
            };
            auto status = render(*model, *target, progress);
            // Fetched on the worker so that noteExport need not open the movie on the GUI thread.
            if (status)
                *thumbnail = thumbnailFor(*target, true);
            return status;
        },
        [this, target = *target, thumbnail, stop, done](core::Status status) {
            if (status)
                noteExport(target, true, *thumbnail);
            // Clears the flag and progress only while they still belong to this clip, so a newer
            // clip's progress is kept.
            if (m_stopVideo == stop) {
                m_stopVideo.reset();
                setVideoProgress(std::nullopt);
            }
            setRenderingVideo(std::nullopt);
            // Tested before the status, so that an error returned because of the stop is reported
            // as a cancel and not as a failure.
            if (stop->load())
                done(std::optional<QString>()); // stopped: nothing written, nothing to report
            else if (!status)
                done(status.error());
            else
                done(std::optional<QString>(target));
        });
}

void ExportManager::exportVideo(const core::GenerationJob& job, const VideoExportSettings& settings, Done done)
{
    if (!job.displayModelURL()) {
        done(exportFailed(missingModelText()));
        return;
    }
    const QString name = QStringLiteral("%1 turntable %2.%3")
                             .arg(ExportDestinations::safeFileName(job.name), ExportDestinations::timestampSuffix(),
                                  settings.movieExtension());
    // The job and settings are captured by value because the render runs after this method has
    // returned. The options are built inside the function, which keeps reading the badge photos
    // off the GUI thread.
    exportClip(job, name, [job, settings](const QString& model, const QString& path, const ClipProgress& progress) {
        return TurntableVideoExporter::exportMotion(model, path, clipOptions(job, settings), progress);
    }, std::move(done));
}

void ExportManager::exportGIF(const core::GenerationJob& job, const VideoExportSettings& settings, Done done)
{
    if (!job.displayModelURL()) {
        done(exportFailed(missingModelText()));
        return;
    }
    const QString name = QStringLiteral("%1 turntable %2.gif").arg(ExportDestinations::safeFileName(job.name), ExportDestinations::timestampSuffix());
    // Uses the same path as exportVideo, including the stop flag and live frames; only the file
    // extension and the exporter call differ.
    exportClip(job, name, [job, settings](const QString& model, const QString& path, const ClipProgress& progress) {
        return TurntableVideoExporter::exportGIF(model, path, clipOptions(job, settings), progress);
    }, std::move(done));
}

void ExportManager::exportCameraPathVideo(const core::GenerationJob& job, const QList<QMatrix4x4>& keyframes,
                                          double secondsPerSegment, bool watermark, bool sourceBadge, Done done)
{
    if (!job.displayModelURL()) {
        done(exportFailed(missingModelText()));
        return;
    }
    // A camera path segment needs a start and an end, so a single keyframe gives nothing to move
    // between.
    if (keyframes.size() < 2) {
        done(exportFailed(QStringLiteral("Add at least two keyframes to export a camera path.")));
        return;
    }
    // These values are fixed here and not taken from the user's clip settings; only the watermark
    // and the source badge follow the caller's choice.
    VideoOptions options;
    options.width = options.height = 1080;
    options.fps = 30;
    options.seconds = 4.0;
    options.clockwise = true;
    options.turns = 1.0;
    options.easing = VideoEasing::smooth;
    options.motion = VideoMotion::turntable;
    options.startAngle = 0.46f;
    options.background = kStudioDark;
    options.lightingIntensity = 1.0;
    options.watermark = watermark;
    options.seamlessLoop = false;
    const QString name = QStringLiteral("%1 camera path %2.mp4").arg(ExportDestinations::safeFileName(job.name), ExportDestinations::timestampSuffix());
    // Mutable because the function fills its own copy of the options with the badge photos, which
    // are loaded on the worker.
    exportClip(job, name, [=](const QString& model, const QString& path, const ClipProgress& progress) mutable {
        options.sourceImages = sourceBadge ? sourceBadgeImages(job) : QList<QImage>();
        return TurntableVideoExporter::exportPath(model, path, keyframes, secondsPerSegment, options, progress);
    }, std::move(done));
}

// Tries the sources in turn and falls through on failure. GIFs are also passed with isVideo set;
// if no movie frame can be read from one, it is loaded as a picture instead.
QImage ExportManager::thumbnailFor(const QString& url, bool isVideo)
{
    if (isVideo) {
        if (auto frame = detail::movieFrame(url, kFirstFrameSeconds))
            return *frame;
    }
    if (auto picture = core::ImageIOUtils::loadImage(url))
        return *picture;
    return Watermark::logo();
}

void ExportManager::noteExport(const QString& url, bool isVideo, const QImage& image, const QString& note)
{
    ExportPreview preview;
    preview.note = note;
    // The new id makes this record differ from the last one, even for the same path, so
    // setLastExport notifies.
    preview.id = QUuid::createUuid();
    preview.url = url;
    preview.thumbnail = image.isNull() ? thumbnailFor(url, isVideo) : image;
    preview.isVideo = isVideo;
    setLastExport(std::move(preview));
}

QList<QImage> ExportManager::sourceBadgeImages(const core::GenerationJob& job)
{
    QStringList candidates;
    // The input photo wins over the prepared one and the two are not both used. Together with the
    // views below this gives at most nine pictures.
    if (job.inputImagePath)
        candidates << *job.inputImagePath;
    else if (job.preparedImagePath)
        candidates << *job.preparedImagePath;
    const QDir folder(job.jobFolderPath);
    // Every number is tried, so a gap does not end the search: with views 1 and 3 present, both
    // are taken.
    for (int n = 1; n <= 8; ++n) {
        const QString view = folder.filePath(QString::asprintf("view_%02d.png", n));
        // An empty job folder would make QDir mean the current directory, and unrelated files
        // there could be picked up as views.
        if (!job.jobFolderPath.isEmpty() && QFileInfo(view).isFile())
            candidates << view;
    }
    QList<QImage> images;
    for (const QString& path : candidates) {
        if (auto image = core::ImageIOUtils::loadImage(path))
            images << core::ImageIOUtils::downscale(*image, kBadgeSide);
    }
    return images;
}

QImage ExportManager::contactSheet(const QList<QImage>& images, const QColor& background, int gap, std::optional<int> columns)
{
    const int n = int(images.size());
    if (n == 0)
        return {};
    // Without a column count the grid is made nearly square: five images give ⌈√5⌉ = 3 columns
    // and, rounding up below, (5 + 2) / 3 = 2 rows.
    int columnCount = columns.value_or(int(std::ceil(std::sqrt(double(n)))));
    // A requested count of zero would otherwise divide by zero in the row calculation.
    columnCount = std::max(1, columnCount);
    const int rows = (n + columnCount - 1) / columnCount;
    int cellWidth = 0;
    int cellHeight = 0;
    for (const QImage& image : images) {
        cellWidth = std::max(cellWidth, image.width());
        cellHeight = std::max(cellHeight, image.height());
    }
    // Happens when every image is null or empty, which leaves nothing to lay out.
    if (cellWidth < 1 || cellHeight < 1)
        return {};
    // There is one more gap than there are cells in each direction. Six cells of 100 × 80 in 3
    // columns and 2 rows with a gap of 10 need 340 × 190 pixels.
    QImage sheet(cellWidth * columnCount + gap * (columnCount + 1), cellHeight * rows + gap * (rows + 1),
                 QImage::Format_ARGB32_Premultiplied);
    // QImage comes out null when its size is invalid or its memory cannot be allocated, and
    // painting on it would fail.
    if (sheet.isNull())
        return {};
    sheet.fill(background.alphaF() > 0.001 ? background : QColor(Qt::transparent));
    QPainter painter(&sheet);
    for (int i = 0; i < n; ++i) {
        const QImage& image = images[i];
        // Cells fill row by row. In the example above the fourth image, with index 3, lands in
        // column 0 of row 1, at left 10 and top 100.
        const int left = gap + (i % columnCount) * (cellWidth + gap);
        const int top = gap + (i / columnCount) * (cellHeight + gap);
        // An odd remainder leaves the extra pixel to the right of and above the image.
        const int x = left + (cellWidth - image.width()) / 2;
        // For a 75-pixel-high image in an 80-pixel cell the spare 5 pixels split into 3 above and
        // 2 below.
        const int y = top + (cellHeight - image.height()) - (cellHeight - image.height()) / 2;
        painter.drawImage(x, y, image);
    }
    // Closes the painter while the sheet is still local, so that no painting is open on the image
    // when it is returned.
    painter.end();
    return sheet;
}

} // namespace sculptory::exporting

#include "moc_ExportManager.cpp"
