#pragma once

#include "export/ExportFormat.h"
#include "export/VideoExportSettings.h"

#include "core/GenerationJob.h"
#include "core/Result.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVector3D>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace sculptory::mesh {
struct ModelVersion;
}

namespace sculptory::exporting {

class ExportChooser;
struct PrintReport;

// The last export, for the main window's preview chip.
struct ExportPreview {
    QUuid id;
    QString url;
    QImage thumbnail;
    bool isVideo = false;
    // What the person should know about the written file beyond its name (the specks a
    // print export left out); empty when nothing.
    QString note;

    friend bool operator==(const ExportPreview& a, const ExportPreview& b) { return a.id == b.id; }
};

// A clip being rendered: how far it is and how long it has taken so far.
struct VideoRenderProgress {
    int done = 0;  // frames drawn and written
    int total = 0; // frames of the whole clip
    double elapsedSeconds = 0;

    // The time the rest will take at the pace so far; none before the first frame.
    std::optional<double> secondsLeft() const;
    // "Frame 34 of 120 · about 20 s left", or "Preparing the model…" before the first frame.
    QString text() const;

    friend bool operator==(const VideoRenderProgress&, const VideoRenderProgress&) = default;
};

// The one service that writes what the user exports from a finished job: model files,
// stills, clips and GIFs. It decides where each export goes (a panel, the user's export
// folder or Downloads/Sculptory), names files without overwriting earlier exports, and
// records the last export.
//
// Lives on the GUI thread. Destinations are chosen there (panels are modal); the writing,
// rendering and encoding run on worker threads, and each operation reports once through its
// `done` callback on the GUI thread: the written path, none when the user cancelled, or an
// "Export failed" error. The window never waits for an export.
class ExportManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRenderingVideo READ isRenderingVideo NOTIFY isRenderingVideoChanged)
    Q_PROPERTY(QString renderingVideoName READ renderingVideoNameText NOTIFY renderingVideoNameChanged)

    // A clip render can be stopped: by `cancelVideoRender`, and always when the application
    // quits or the manager goes, so quitting never waits for a long render. A stopped render
    // leaves no file (its unfinished copy is removed) and reports as cancelled.

public:
    using Done = std::function<void(core::Result<std::optional<QString>>)>;
    using Copied = std::function<void(core::Status)>;

    explicit ExportManager(QObject* parent = nullptr);
    ~ExportManager() override;

    // The panels; without a chooser, every panel counts as cancelled.
    void setChooser(std::shared_ptr<ExportChooser> chooser);

    bool isRenderingVideo() const { return m_isRenderingVideo; }
    const std::optional<QString>& renderingVideoName() const { return m_renderingVideoName; }
    QString renderingVideoNameText() const { return m_renderingVideoName.value_or(QString()); }
    // The clip render under way; none while no clip renders.
    const std::optional<VideoRenderProgress>& videoProgress() const { return m_videoProgress; }
    // Stops the clip render under way after the frame it is drawing; nothing when none runs.
    void cancelVideoRender();
    const std::optional<ExportPreview>& lastExport() const { return m_lastExport; }
    // The preview chip dismisses the last export with none.
    void setLastExport(std::optional<ExportPreview> preview);

    // Where a file named `name` goes: asked through the save panel when the preference says
    // so, else a free name in the export folder. None when the user cancelled.
    std::optional<QString> destinationURL(const QString& name);
    // A folder for several files, asked or not as above.
    std::optional<QString> destinationFolder();

    // Models.
    void exportModel(const core::GenerationJob& job, ExportFormat format, int printResolution, bool geometryOnly, Done done);
    // A saved version of the job (`ModelExport::writeVersion`), named after the job and the
    // version's title.
    void exportVersion(const core::GenerationJob& job, const mesh::ModelVersion& version, ExportFormat format,
                       int printResolution, Done done);
    // Asks for a folder every time and writes "name.ext" for each available job.
    void exportBulk(const QList<core::GenerationJob>& jobs, ExportFormat format, int printResolution, Done done);

    // Stills: a 2048 × 2048 render from the three-quarter angle on a clear background, with
    // the source badge and then the watermark when asked.
    void exportStill(const core::GenerationJob& job, bool watermark, bool sourceBadge, Done done);
    // The same still (optionally from the viewer's direction) onto the clipboard as PNG.
    void copyStill(const core::GenerationJob& job, bool watermark, bool sourceBadge,
                   std::optional<QVector3D> viewDirection, Copied done);
    // Saves a picture as PNG at the destination and records it; runs at once.
    core::Result<std::optional<QString>> exportSnapshot(const QImage& image, const QString& suggestedName);

    // Clips.
    void exportVideo(const core::GenerationJob& job, const VideoExportSettings& settings, Done done);
    void exportGIF(const core::GenerationJob& job, const VideoExportSettings& settings, Done done);
    void exportCameraPathVideo(const core::GenerationJob& job, const QList<QMatrix4x4>& keyframes,
                               double secondsPerSegment, bool watermark, bool sourceBadge, Done done);

    // Records a finished export; the thumbnail is `image`, else the clip's frame at 0.1 s,
    // else the file read as a picture, else the application icon.
    void noteExport(const QString& url, bool isVideo, const QImage& image = {}, const QString& note = {});

    // The job's source photo and its extra views ("view_01.png" … "view_08.png"), each no
    // larger than 512 pixels, in that order; unreadable ones are left out.
    static QList<QImage> sourceBadgeImages(const core::GenerationJob& job);
    // The images in a grid of `columns` (⌈√n⌉ when none; at least 1), each centred in a cell
    // as large as the largest image, `gap` pixels around and between the cells; the sheet
    // stays clear where `background` is (nearly) transparent. Null for no or empty images.
    static QImage contactSheet(const QList<QImage>& images, const QColor& background, int gap,
                               std::optional<int> columns = std::nullopt);
    // The still export's thumbnail of a movie when it has no picture of its own.
    static QImage thumbnailFor(const QString& url, bool isVideo);

signals:
    void isRenderingVideoChanged(bool rendering);
    void renderingVideoNameChanged(const QString& name);
    void lastExportChanged();
    void videoProgressChanged();
    // A frame of the clip under way, as written (no larger than 360 pixels), for previews
    // that show the render as it goes.
    void videoFrameRendered(const QImage& frame);

private:
    void setRenderingVideo(const std::optional<QString>& name);
    // Asks for the destination of encoded PNG bytes, writes them and records the picture.
    core::Result<std::optional<QString>> saveSnapshot(const QByteArray& png, const QImage& image, const QString& name);
    // Runs `work` on a worker thread and hands its result to `finish` on this thread.
    void runInBackground(std::function<core::Status()> work, std::function<void(core::Status)> finish);
    // Asks for the destination of "<stem> <time stamp>.<ext>", has `write` write it on a
    // worker and records the export with the specks it left out.
    void writeModelFile(const QString& stem, ExportFormat format, Done done,
                        std::function<core::Result<PrintReport>(const QString& target)> write);
    using ClipProgress = std::function<bool(int done, int total, const QImage& frame)>;
    using ClipRender = std::function<core::Status(const QString& model, const QString& path, const ClipProgress& progress)>;
    void exportClip(const core::GenerationJob& job, const QString& name, ClipRender render, Done done);
    void setVideoProgress(const std::optional<VideoRenderProgress>& progress);

    std::shared_ptr<ExportChooser> m_chooser;
    bool m_isRenderingVideo = false;
    std::optional<QString> m_renderingVideoName;
    std::optional<ExportPreview> m_lastExport;
    std::optional<VideoRenderProgress> m_videoProgress;
    std::shared_ptr<std::atomic_bool> m_stopVideo; // the running clip's stop flag
};

} // namespace sculptory::exporting
