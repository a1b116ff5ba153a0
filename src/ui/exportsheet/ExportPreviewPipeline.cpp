#include "ui/exportsheet/ExportPreviewPipeline.h"

#include "core/AtomicFile.h"
#include "core/LongWorkPool.h"
#include "export/ModelSnapshotRenderer.h"
#include "export/PlyWriter.h"
#include "export/PrintPlacement.h"
#include "mesh/BakedMesh.h"
#include "mesh/PrintReadyMesh.h"
#include "viewer/ModelPreviewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QUuid>
#include <QtConcurrent>

#include <memory>
#include <mutex>
#include <set>

namespace sculptory::ui {

namespace {

// The preview solid in plain light grey, so that the thumbnail shows the shape alone.
constexpr std::uint8_t kPreviewGrey = 209; // 0.82 of white

using Built = std::optional<ExportPreviewPipeline::BuiltPreview>;

// Reads the model, makes it print-ready when asked (leaving out specks as the export will)
// and writes it as a temporary PLY (Y up, as the model) the still renderer reads. Nothing
// when any step fails.
Built buildPreview(const QString& source, bool solidify, int resolution, mesh::MeshSolidify::LoosePieces loosePieces)
{
    core::Result<mesh::BakedMesh> loaded = mesh::BakedMesh::load(source);
    if (!loaded)
        return std::nullopt;
    mesh::BakedMesh baked = std::move(loaded).value();
    std::size_t dropped = 0;
    if (solidify) {
        mesh::MeshSolidify::PrintReadyResult ready = mesh::MeshSolidify::preparePrint(std::move(baked), resolution, loosePieces);
        baked = std::move(ready.mesh);
        dropped = ready.droppedPieces;
    }
    if (baked.indices.empty())
        return std::nullopt;
    for (auto& vertex : baked.vertices)
        vertex.r = vertex.g = vertex.b = kPreviewGrey;
    const QString path = QDir(QDir::tempPath()).filePath(QString::fromLatin1(ExportPreviewPipeline::kFilePrefix)
                                                          + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)
                                                          + QStringLiteral(".ply"));
    if (!core::AtomicFile::write(path, exporting::PlyWriter::encode(baked)))
        return std::nullopt;
    return ExportPreviewPipeline::BuiltPreview{path, std::int64_t(baked.indices.size() / 3), dropped};
}

} // namespace

// A build may finish after the pipeline is gone (the sheet closed while it ran), when no one
// is left to take its file. So each file is entered here as it is written, and taken out
// when the pipeline takes it; the pipeline, as it goes, removes what is left, and a build
// finishing after that removes its own file.
struct ExportPreviewPipeline::PendingFiles {
    std::mutex mutex;
    bool closed = false;
    std::set<QString> paths;

    // False, with the file removed, when the pipeline is gone.
    bool enter(const QString& path)
    {
        const std::lock_guard lock(mutex);
        if (closed) {
            QFile::remove(path);
            return false;
        }
        paths.insert(path);
        return true;
    }
    void take(const QString& path)
    {
        const std::lock_guard lock(mutex);
        paths.erase(path);
    }
    void close()
    {
        const std::lock_guard lock(mutex);
        closed = true;
        for (const QString& path : paths)
            QFile::remove(path);
        paths.clear();
    }
};

ExportPreviewPipeline::ExportPreviewPipeline(const core::GenerationJob& job, viewer::ModelPreviewController& controller,
                                             QObject* parent)
    : QObject(parent), m_pending(std::make_shared<PendingFiles>()), m_job(job), m_controller(controller)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMilliseconds);
    m_watch.setInterval(kWatchMilliseconds);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (m_orbit.tick(m_controller.viewDirection(), m_controller.viewDistance()))
            renderThumb();
    });
}

ExportPreviewPipeline::~ExportPreviewPipeline()
{
    setSolidPath(std::nullopt);
    m_pending->close();
}

void ExportPreviewPipeline::refresh(const Request& request)
{
    const int token = ++m_buildToken;
    m_request = request;
    const bool wanted = request.solidify || request.geometryOnly;
    std::optional<QString> source = m_job.glbPath;
    if (!source)
        source = m_job.displayModelURL();
    if (wanted && source) {
        m_building = true;
        emit changed();
        // Coalesced: only the newest request within the wait is built.
        m_debounce.disconnect(this);
        connect(&m_debounce, &QTimer::timeout, this, [this, token, request, path = *source] {
            if (token == m_buildToken)
                build(token, request, path);
        });
        m_debounce.start();
        return;
    }
    m_debounce.stop();
    m_building = false;
    m_printTriangles.reset();
    m_droppedPieces = 0;
    setSolidPath(std::nullopt);
    emit changed();
    renderThumb();
}

void ExportPreviewPipeline::build(int token, Request request, QString source)
{
    auto* watcher = new QFutureWatcher<Built>(this);
    connect(watcher, &QFutureWatcher<Built>::finished, this, [this, watcher, token, solidify = request.solidify] {
        watcher->deleteLater();
        applyBuild(token, solidify, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(
        core::longWorkPool(), [source, request, loosePieces = exporting::loosePiecesOf(m_job), pending = m_pending]() -> Built {
            Built built = buildPreview(source, request.solidify, request.resolution, loosePieces);
            if (built && !pending->enter(built->path))
                return std::nullopt;
            return built;
        }));
}

void ExportPreviewPipeline::applyBuild(int token, bool solidify, Built result)
{
    if (result)
        m_pending->take(result->path);
    if (token != m_buildToken) {
        if (result)
            QFile::remove(result->path); // superseded: its file is of no use
        return;
    }
    m_building = false;
    m_printTriangles = solidify && result ? std::optional<std::int64_t>(result->triangles) : std::nullopt;
    m_droppedPieces = solidify && result ? result->droppedPieces : 0;
    setSolidPath(result ? std::optional<QString>(result->path) : std::nullopt);
    emit changed();
    renderThumb();
}

void ExportPreviewPipeline::setSolidPath(const std::optional<QString>& path)
{
    if (m_solidPath && m_solidPath != path)
        QFile::remove(*m_solidPath);
    m_solidPath = path;
}

void ExportPreviewPipeline::renderThumb()
{
    std::optional<QString> source = m_solidPath;
    if (!source)
        source = m_job.displayModelURL();
    if (!source) {
        m_thumb = {};
        emit changed();
        return;
    }
    const int token = ++m_thumbToken;
    exporting::ModelSnapshotRenderer::StillOptions options;
    options.size = QSizeF(kThumbSide, kThumbSide);
    options.angle = exporting::RenderAngle::threeQuarter;
    options.background = exporting::RenderBackground::transparent;
    options.viewDirection = m_controller.viewDirection();
    options.viewUp = m_controller.viewUp();
    options.framedHeight = m_controller.framedWorldHeight(1, 20);
    options.framedOffset = m_controller.framedOffset(1);
    options.clay = m_request.untextured;
    options.shadow = false;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, token] {
        watcher->deleteLater();
        if (token != m_thumbToken)
            return;
        m_thumb = watcher->result();
        emit changed();
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [path = *source, options] {
        return exporting::ModelSnapshotRenderer::renderStill(path, options);
    }));
}

void ExportPreviewPipeline::startWatch()
{
    m_orbit.start(m_controller.viewDirection(), m_controller.viewDistance());
    m_watch.start();
}

void ExportPreviewPipeline::abandon()
{
    ++m_buildToken;
    m_debounce.stop();
    m_building = false;
    m_printTriangles.reset();
    m_droppedPieces = 0;
    m_watch.stop();
    emit changed();
}

} // namespace sculptory::ui

#include "moc_ExportPreviewPipeline.cpp"
