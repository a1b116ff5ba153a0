// Photo intake and extra views of the generator view model.

#include "generation/GeneratorViewModel.h"

#include "core/ErrorCatalog.h"
#include "core/ImageIOUtils.h"
#include "generation/PhotoIntake.h"
#include "generation/VideoFrameExtractor.h"

#include <QFileInfo>

namespace sculptory::generation {

namespace {

QStringList photosAmong(const QStringList& paths)
{
    QStringList photos;
    for (const QString& path : paths)
        if (PhotoIntake::isImageFile(path))
            photos.append(path);
    return photos;
}

} // namespace

// A single photo is imported at once, and several become a pick request. Videos are looked at only
// when there is no photo at all, and the first one found is used: one photo plus one video imports
// the photo.
void GeneratorViewModel::ingest(const QStringList& paths)
{
    const QStringList photos = photosAmong(paths);
    if (photos.size() == 1) {
        importImage(photos.first());
        return;
    }
    if (photos.size() > 1) {
        setMultiPickRequest(photos);
        return;
    }
    for (const QString& path : paths) {
        if (VideoFrameExtractor::isVideoFile(path)) {
            beginVideoExtraction(path);
            return;
        }
    }
}

// Imports the first photo and queues the others for advancePendingImports, replacing any earlier
// queue. Paths that are not photos are left out; if none remain, the error names the first path.
void GeneratorViewModel::importBatch(const QStringList& paths)
{
    QStringList photos = photosAmong(paths);
    if (photos.isEmpty()) {
        const QString name = paths.isEmpty() ? QStringLiteral("file") : QFileInfo(paths.first()).fileName();
        setPresentedError(core::ErrorCatalog::imageUnreadable(name));
        return;
    }
    const QString first = photos.takeFirst();
    assign(m_pendingImports, photos, Field::pendingImports);
    importImage(first);
}

void GeneratorViewModel::advancePendingImports()
{
    if (m_pendingImports.isEmpty())
        return;
    QStringList rest = m_pendingImports;
    const QString next = rest.takeFirst();
    // The shortened queue is stored before the import, so a photo that cannot be read is not tried
    // again on the next call.
    assign(m_pendingImports, rest, Field::pendingImports);
    importImage(next);
}

void GeneratorViewModel::dropPendingImports()
{
    assign(m_pendingImports, QStringList(), Field::pendingImports);
}

// Starts over with a new main photo. The file is read before any image state is changed, so an
// unreadable one leaves the present photo, views and cutouts in place.
void GeneratorViewModel::importImage(const QString& path)
{
    // Runs while the previous work is still held, before the setters below replace it.
    runAutosaveHook();
    std::optional<QImage> photo = PhotoIntake::readPhoto(path);
    if (!photo) {
        setPresentedError(core::ErrorCatalog::imageUnreadable(QFileInfo(path).fileName()));
        return;
    }
    setOriginal(path, makeSharedImage(std::move(*photo)));
    setPrepared(nullptr);
    setCutoutReview(nullptr);
    setPendingName(std::nullopt);
    setExtraViews({});
    setCurrentDraftID(std::nullopt);
    setShowComposer(true);
    resetAutomaticCutout();
    // Must follow resetAutomaticCutout, which lowers this same flag.
    setAutoCutoutPending(true);
    markSaved();
}

void GeneratorViewModel::addViewImages(const QStringList& paths)
{
    const int limit = maximumExtraViews();
    QList<ExtraView> views = m_extraViews;
    // Files are read a batch at a time, in parallel, and no more of them than can still
    // become views; a file that fails leaves its place to the next one.
    qsizetype next = 0;
    while (next < paths.size() && views.size() < limit) {
        // With a limit of 4, one view present and five paths, the first batch is three files. If
        // one of them fails there are three views, so the next batch is just the fourth path.
        const QStringList batch = paths.mid(next, limit - views.size());
        const QList<std::optional<QImage>> photos = PhotoIntake::readPhotos(batch);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (!photos[i]) {
                setPresentedError(core::ErrorCatalog::imageUnreadable(QFileInfo(batch[i]).fileName()));
                continue;
            }
            ExtraView view;
            view.path = batch[i];
            view.image = makeSharedImage(*photos[i]);
            views.append(view);
            setExtraViews(views);
            bumpEditStamp();
        }
        // Moves on by the whole batch, failures included, so the loop ends even when no file can
        // be read.
        next += batch.size();
    }
}

void GeneratorViewModel::removeView(const QUuid& id)
{
    QList<ExtraView> views = m_extraViews;
    views.removeIf([&](const ExtraView& view) { return view.id == id; });
    setExtraViews(views);
    bumpEditStamp();
}

// Swaps an extra view with the main photo, each taking its prepared image along. The old main
// photo goes into the same slot, so the number and order of the views stay as they were. Without a
// main photo and its path there is nothing to swap, and the call does nothing.
void GeneratorViewModel::promoteView(const QUuid& id)
{
    const auto found = std::find_if(m_extraViews.begin(), m_extraViews.end(),
                                    [&](const ExtraView& view) { return view.id == id; });
    if (found == m_extraViews.end() || !m_originalPath || !m_originalImage)
        return;
    // Position and view are copied out first, since the iterator is tied to the list that is
    // replaced below.
    const qsizetype position = found - m_extraViews.begin();
    const ExtraView chosen = *found;
    ExtraView previousMain;
    previousMain.path = *m_originalPath;
    previousMain.image = m_originalImage;
    previousMain.prepared = m_preparedImage;

    setOriginal(chosen.path, chosen.image);
    setPrepared(chosen.prepared);
    bumpEditStamp();
    QList<ExtraView> views = m_extraViews;
    views[position] = previousMain;
    setExtraViews(views);
    setCutoutReview(nullptr);
    // Ends any open view edit, so finishViewCutout cannot write its preview into the rearranged
    // list.
    assign(m_viewCutoutSession, std::shared_ptr<CutoutEdit>(), Field::viewCutoutSession);
    assign(m_editingViewID, std::optional<QUuid>(), Field::editingViewID);
    setPendingName(std::nullopt);
}

// Turns the main photo, its prepared image and the automatic cutout by a quarter, so that they
// keep matching each other. Extra views are not turned.
void GeneratorViewModel::rotateImage(bool clockwise)
{
    const auto turned = [clockwise](const SharedImage& image) -> SharedImage {
        if (!image)
            return image;
        std::optional<QImage> rotated = core::ImageIOUtils::rotated90(*image, clockwise);
        // If the rotation fails, the same image handle comes back and that image stays as it was.
        return rotated ? makeSharedImage(std::move(*rotated)) : image;
    };
    const SharedImage original = turned(m_originalImage);
    // A turned photo is a new image, so a cutout still running on the old one no longer matches
    // when it arrives.
    assign(m_originalImage, original, Field::originalImage);
    setPrepared(turned(m_preparedImage));
    if (m_automaticCutout)
        assign(m_automaticCutout, turned(m_automaticCutout), Field::automaticCutout);
    // The turned automatic cutout still belongs to the turned photo.
    if (m_automaticCutoutSource)
        m_automaticCutoutSource = m_originalImage;
    bumpEditStamp();
    // An open review was built from the unturned images and no longer fits.
    setCutoutReview(nullptr);
    setCutoutEditMode(std::nullopt);
}

} // namespace sculptory::generation
