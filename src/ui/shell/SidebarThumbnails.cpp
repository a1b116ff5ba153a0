#include "ui/shell/SidebarThumbnails.h"

#include "app/AppModel.h"
#include "generation/DraftStore.h"
#include "generation/GenerationHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace sculptory::ui {

namespace {

QImage shrink(const QImage& image)
{
    if (image.isNull() || qMax(image.width(), image.height()) <= SidebarThumbnails::kMaxSide)
        return image;
    return image.scaled(SidebarThumbnails::kMaxSide, SidebarThumbnails::kMaxSide, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

} // namespace

SidebarThumbnails::SidebarThumbnails(app::AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
    // Two decoders, as the library's cards have: the rows in view fill in quickly without
    // a thread for each.
    m_pool.setMaxThreadCount(2);
}

SidebarThumbnails::~SidebarThumbnails()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QString SidebarThumbnails::key(const SidebarSelection& selection) const
{
    switch (selection.kind) {
    case SidebarSelection::Kind::job:
        return QStringLiteral("job-%1-%2").arg(selection.id).arg(m_model.history().thumbnailsVersion());
    case SidebarSelection::Kind::draft: {
        // A draft saved again may have another photo: its key changes with each save.
        qint64 saved = 0;
        for (const auto& draft : m_model.drafts().drafts()) {
            if (draft.id == selection.id) {
                saved = draft.updatedAt.toMSecsSinceEpoch();
                break;
            }
        }
        return QStringLiteral("draft-%1-%2").arg(selection.id).arg(saved);
    }
    case SidebarSelection::Kind::queued: return QStringLiteral("queued-") + selection.requestID.toString(QUuid::WithoutBraces);
    case SidebarSelection::Kind::composer: return QStringLiteral("composer-0-0");
    case SidebarSelection::Kind::library: return QStringLiteral("library");
    }
    return {};
}

QImage SidebarThumbnails::decodeSmall(const QString& path)
{
    // A reader left to open a missing file itself retries it with every format's suffix,
    // loading all image plug-ins to learn them.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qMax(size.width(), size.height()) > kMaxSide)
        reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    return shrink(reader.read());
}

std::optional<QStringList> SidebarThumbnails::pictureFiles(const SidebarSelection& selection) const
{
    switch (selection.kind) {
    case SidebarSelection::Kind::job: {
        const auto job = m_model.history().job(selection.id);
        if (!job)
            return std::nullopt;
        QStringList files{QDir(m_model.history().thumbnailsDir()).filePath(job->id + QStringLiteral(".png"))};
        if (const auto photo = job->previewImagePath ? job->previewImagePath
                               : job->preparedImagePath ? job->preparedImagePath
                                                        : job->inputImagePath)
            files << *photo;
        return files;
    }
    case SidebarSelection::Kind::draft:
        for (const auto& draft : m_model.drafts().drafts()) {
            if (draft.id != selection.id)
                continue;
            // As the draft store's thumbnail: the prepared image when there is one, else the photo.
            const QDir folder(m_model.drafts().folder(draft.id));
            QStringList files;
            if (draft.hasPrepared)
                files << folder.filePath(QStringLiteral("prepared.png"));
            return files << folder.filePath(QStringLiteral("primary.png"));
        }
        return std::nullopt;
    case SidebarSelection::Kind::queued:
    case SidebarSelection::Kind::composer:
    case SidebarSelection::Kind::library: return std::nullopt;
    }
    return std::nullopt;
}

QImage SidebarThumbnails::image(const SidebarSelection& selection)
{
    const QString k = key(selection);
    if (const auto found = m_images.constFind(k); found != m_images.constEnd())
        return *found;
    if (m_loading.contains(k))
        return {};
    std::optional<QStringList> files = pictureFiles(selection);
    if (!files)
        return {};

    // Rows are asked for their pictures while they are drawn: the files are read on a worker,
    // never in a paint (a draft's photo may be many megapixels, a drive slow to answer), and
    // the workers are set going once the paint is over, so a frame is never held by them.
    m_loading.insert(k);
    m_waiting.append({k, std::move(*files)});
    if (m_waiting.size() == 1)
        QMetaObject::invokeMethod(this, &SidebarThumbnails::startWaiting, Qt::QueuedConnection);
    return {};
}

void SidebarThumbnails::startWaiting()
{
    for (auto& [k, files] : std::exchange(m_waiting, {})) {
        QPointer<SidebarThumbnails> self(this);
        auto future = QtConcurrent::run(&m_pool, [files = std::move(files)] {
            for (const QString& file : files) {
                if (QImage decoded = decodeSmall(file); !decoded.isNull())
                    return decoded;
            }
            return QImage();
        });
        future.then(this, [self, k = k](QImage decoded) {
            if (!self)
                return;
            self->m_loading.remove(k);
            self->m_images.insert(k, decoded);
            emit self->ready(k);
        });
    }
}

} // namespace sculptory::ui

#include "moc_SidebarThumbnails.cpp"
