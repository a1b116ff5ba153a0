/*
 * Finds and loads the picture for a sidebar row without reading files during the paint. image()
 * builds a key from the selection and, if the loader doesn't know that key, hands it a decode job
 * over the candidate files. Until the picture is there the caller gets a null image; the loader's
 * signal is passed on as ready() with the key, so the row can be asked for again.
 */
#include "ui/shell/SidebarThumbnails.h"

#include "app/AppModel.h"
#include "generation/DraftStore.h"
#include "generation/GenerationHistoryStore.h"

namespace sculptory::ui {

SidebarThumbnails::SidebarThumbnails(app::AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
    connect(&m_loader, &ImageLoader::loaded, this, &SidebarThumbnails::ready);
}

// A draft that is no longer in the store gets 0 as its save time; the key stays well formed, and
// pictureFiles() then finds nothing to load for it.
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

// Without a value, image() returns before it reaches the loader, so nothing is recorded under the
// key and the next paint looks again.
std::optional<QStringList> SidebarThumbnails::pictureFiles(const SidebarSelection& selection) const
{
    switch (selection.kind) {
    case SidebarSelection::Kind::job: {
        const auto job = m_model.history().job(selection.id);
        if (!job)
            return std::nullopt;
        QStringList files{m_model.history().thumbnailPath(job->id)};
        // The first path that is set is taken, whether or not its file can be read; the paths
        // after it are not tried.
        if (const auto photo = job->previewImagePath ? job->previewImagePath
                               : job->preparedImagePath ? job->preparedImagePath
                                                        : job->inputImagePath)
            files << *photo;
        return files;
    }
    case SidebarSelection::Kind::draft:
        for (const auto& draft : m_model.drafts().drafts()) {
            if (draft.id == selection.id)
                return m_model.drafts().thumbnailFiles(draft);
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
    std::function<QImage()> decode;
    if (!m_loader.has(k)) {
        // Asked for the first time, while the row is drawn: where the picture may be is
        // looked up here, the files are read by the loader's workers once the paint is over
        // (a draft's photo may be many megapixels, a drive slow to answer).
        std::optional<QStringList> files = pictureFiles(selection);
        if (!files)
            return {};
        // The job owns its list of files and touches neither this object nor the model, so it can
        // run on a worker thread. The first file that decodes wins; if none does, the result is a
        // null image.
        decode = [files = std::move(*files)] {
            for (const QString& file : files) {
                if (QImage decoded = ImageLoader::readScaled(file, kMaxSide); !decoded.isNull())
                    return decoded;
            }
            return QImage();
        };
    }
    // A picture still loading and one that could not be decoded both come back as a null image,
    // for which the row delegate draws its placeholder symbol.
    return m_loader.image(k, std::move(decode)).value_or(QImage());
}

} // namespace sculptory::ui

#include "moc_SidebarThumbnails.cpp"
