#include "ui/shell/SidebarThumbnails.h"

#include "app/AppModel.h"
#include "generation/DraftStore.h"
#include "generation/GenerationHistoryStore.h"

#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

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
}

QString SidebarThumbnails::key(const SidebarSelection& selection) const
{
    switch (selection.kind) {
    case SidebarSelection::Kind::job:
        return QStringLiteral("job-%1-%2").arg(selection.id).arg(m_model.history().thumbnailsVersion());
    case SidebarSelection::Kind::draft: return QStringLiteral("draft-") + selection.id;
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

QImage SidebarThumbnails::image(const SidebarSelection& selection)
{
    const QString k = key(selection);
    if (const auto found = m_images.constFind(k); found != m_images.constEnd())
        return *found;
    if (m_loading.contains(k))
        return {};

    switch (selection.kind) {
    case SidebarSelection::Kind::job: {
        const auto job = m_model.history().job(selection.id);
        if (!job)
            return {};
        if (const auto cached = m_model.history().cachedThumbnail(*job)) {
            m_images.insert(k, shrink(*cached));
            return m_images.value(k);
        }
        std::optional<QString> path = job->previewImagePath;
        if (!path)
            path = job->preparedImagePath;
        if (!path)
            path = job->inputImagePath;
        if (!path) {
            m_images.insert(k, {});
            return {};
        }
        m_loading.insert(k);
        QPointer<SidebarThumbnails> self(this);
        const QString file = *path;
        auto future = QtConcurrent::run([file] { return decodeSmall(file); });
        future.then(this, [self, k](QImage decoded) {
            if (!self)
                return;
            self->m_loading.remove(k);
            self->m_images.insert(k, decoded);
            emit self->ready(k);
        });
        return {};
    }
    case SidebarSelection::Kind::draft:
        for (const auto& draft : m_model.drafts().drafts()) {
            if (draft.id != selection.id)
                continue;
            m_images.insert(k, shrink(m_model.drafts().thumbnail(draft).value_or(QImage())));
            return m_images.value(k);
        }
        return {};
    case SidebarSelection::Kind::queued:
    case SidebarSelection::Kind::composer:
    case SidebarSelection::Kind::library: return {};
    }
    return {};
}

} // namespace sculptory::ui

#include "moc_SidebarThumbnails.cpp"
