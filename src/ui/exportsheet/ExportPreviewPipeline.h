#pragma once

#include "core/GenerationJob.h"
#include "export/ExportLeftovers.h"
#include "ui/exportsheet/ModelExportRules.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace sculptory::viewer {
class ModelPreviewController;
}

namespace sculptory::ui {

// What the model export section's preview card shows, built off the GUI thread: the
// watertight solid an STL or 3MF export will write (or the bare shape of a geometry-only
// export) with its triangle count, and a 320 × 320 thumbnail of the export from the viewer's
// camera, rendered again each time the camera comes to rest.
//
// Requests are coalesced: a preview build waits 0.45 s and only the newest request's result
// is applied; superseded preview files are removed, and the last one goes with the pipeline.
class ExportPreviewPipeline : public QObject {
    Q_OBJECT

public:
    static constexpr int kDebounceMilliseconds = 450;
    static constexpr int kWatchMilliseconds = 250;
    static constexpr int kThumbSide = 320;
    // Preview files in the temporary folder start with this.
    static constexpr const char* kFilePrefix = exporting::ExportLeftovers::kPrintPreviewPrefix;

    ExportPreviewPipeline(const core::GenerationJob& job, viewer::ModelPreviewController& controller,
                          QObject* parent = nullptr);
    ~ExportPreviewPipeline() override;

    // A preview solid written to a temporary file.
    struct BuiltPreview {
        QString path;
        std::int64_t triangles = 0;
        std::size_t droppedPieces = 0;
    };

    struct Request {
        bool solidify = false;    // STL or 3MF: made print-ready
        bool geometryOnly = false;
        bool untextured = false;  // the thumbnail in clay
        int resolution = 160;
    };
    // A new preview for the export as now set up (or none when it needs none).
    void refresh(const Request& request);
    void renderThumb();
    void startWatch();
    // The section leaves the screen: the build in flight is dropped, the watch stops.
    void abandon();

    bool isBuilding() const { return m_building; }
    const std::optional<std::int64_t>& printPreviewTriangles() const { return m_printTriangles; }
    // The specks the print-ready solid leaves out (a generated model's floating bits).
    std::size_t printPreviewDroppedPieces() const { return m_droppedPieces; }
    const std::optional<QString>& solidPreviewPath() const { return m_solidPath; }
    const QImage& thumbnail() const { return m_thumb; }
    bool isWatching() const { return m_watch.isActive(); }

signals:
    void changed();

private:
    void build(int token, Request request, QString source);
    void applyBuild(int token, bool solidify, std::optional<BuiltPreview> result);
    void setSolidPath(const std::optional<QString>& path);

    // Preview files written by builds and not yet taken by the pipeline, shared with the
    // builds (see the source).
    struct PendingFiles;
    std::shared_ptr<PendingFiles> m_pending;
    core::GenerationJob m_job;
    viewer::ModelPreviewController& m_controller;
    Request m_request;
    bool m_building = false;
    std::optional<std::int64_t> m_printTriangles;
    std::size_t m_droppedPieces = 0;
    std::optional<QString> m_solidPath;
    QImage m_thumb;
    int m_buildToken = 0;
    int m_thumbToken = 0;
    QTimer m_debounce;
    QTimer m_watch;
    ModelExportRules::OrbitWatch m_orbit;
};

} // namespace sculptory::ui
